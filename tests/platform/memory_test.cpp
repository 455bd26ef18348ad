// The programs' memory: large blocks in whole huge pages (their operator
// new), freed blocks kept in the process (a batch's heap settings).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/heap.h"
#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace kelvara;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool own_new = false;  // the sanitizers bring their own operator new and malloc
#else
constexpr bool own_new = true;
#endif

TEST(ProgramNew, LargeBlocksStartOnAHugePageAndOversizedOnesAreRefused) {
  if (!own_new) GTEST_SKIP() << "the sanitizers' operator new is in use";
  // From 256 KiB a block starts on a huge page, and every byte asked for is there.
  for (std::size_t n : {std::size_t(256) << 10, (std::size_t(2) << 20) + 1, std::size_t(5) << 20}) {
    std::vector<unsigned char> block(n, 0xA5);
    EXPECT_EQ((std::uintptr_t)block.data() % HUGE_PAGE, 0u) << n;
    EXPECT_EQ(block.back(), 0xA5) << n;
  }
  // Sizes whose rounding up to whole huge pages would wrap around: refused,
  // not served as a block of almost nothing.
  for (std::size_t n : {SIZE_MAX, SIZE_MAX - HUGE_PAGE + 2}) {
    volatile std::size_t asked = n;  // not a constant the compiler could warn about
    EXPECT_THROW(::operator delete(::operator new(asked)), std::bad_alloc) << n;
  }
}

// A block of a few MiB, the size of a large script's buffers, comes from
// the heap, not from a mapping of its own that is handed back to the
// system when freed and faulted in afresh for the next script.
TEST(Heap, BlocksOfAFewMegabytesAreKeptInTheHeap) {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
  if (!own_new) GTEST_SKIP() << "the sanitizers' allocator is in use";
  keep_freed_memory_for_reuse();
  const auto mapped_before = mallinfo2().hblks;
  void *block = std::malloc(std::size_t(6) << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped_before);
  std::free(block);
#else
  GTEST_SKIP() << "no heap settings with this C library";
#endif
}

}  // namespace
