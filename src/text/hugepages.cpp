#include "text/hugepages.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void advise_huge_pages(void *p, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::uintptr_t huge = std::uintptr_t(2) << 20;
  if (n < 2 * huge) return;
  std::uintptr_t first = ((std::uintptr_t)p + huge - 1) & ~(huge - 1);
  std::uintptr_t last = ((std::uintptr_t)p + n) & ~(huge - 1);
  if (last > first) madvise((void *)first, last - first, MADV_HUGEPAGE);
#else
  (void)p, (void)n;
#endif
}

namespace {

// The block a thread gave back last, kept for its next buffer: a batch
// fills one buffer after another, and a block filled before costs no page
// fault again. Each thread has its own; it is unmapped when the thread ends.
typedef struct s_block_cache {
  void *block = nullptr;
  ~s_block_cache();
} t_block_cache;

thread_local t_block_cache block_cache;

#if defined(__linux__)
// A fresh block, cut out of a mapping of twice its size to align it.
void *map_block() {
  const std::size_t span = 2 * HUGE_BLOCK;
  void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t from = (std::uintptr_t)raw;
  const std::uintptr_t start = (from + HUGE_BLOCK - 1) & ~(HUGE_BLOCK - 1);
  if (start > from) munmap(raw, start - from);
  if (from + span > start + HUGE_BLOCK) munmap((void *)(start + HUGE_BLOCK), from + span - start - HUGE_BLOCK);
#if defined(MADV_HUGEPAGE)
  madvise((void *)start, HUGE_BLOCK, MADV_HUGEPAGE);
#endif
  return (void *)start;
}

void unmap_block(void *p) { munmap(p, HUGE_BLOCK); }
#else
void *map_block() { return ::operator new(HUGE_BLOCK, std::align_val_t(HUGE_BLOCK)); }
void unmap_block(void *p) { ::operator delete(p, std::align_val_t(HUGE_BLOCK)); }
#endif

s_block_cache::~s_block_cache() {
  if (block) unmap_block(block);
}

}  // namespace

void *alloc_huge_block() {
  if (void *p = block_cache.block) {
    block_cache.block = nullptr;
    return p;
  }
  return map_block();
}

void free_huge_block(void *p) {
  if (!block_cache.block)
    block_cache.block = p;
  else
    unmap_block(p);
}
