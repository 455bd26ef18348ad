#include "platform/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvara {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // With a heap per thread, a batch of a few hundred scripts of 300 KB
  // grew to a few hundred MB; with one, it stays at what its largest
  // scripts need.
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace kelvara
