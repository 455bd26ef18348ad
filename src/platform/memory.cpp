/*
 * Narrows a buffer to the whole huge pages inside it and passes only those to madvise.
 */
#include "platform/memory.h"

#include <cstdint>

// MADV_HUGEPAGE is Linux's (KELVARA_LINUX_CALLS, set by the build).
#if KELVARA_LINUX_CALLS
#include <sys/mman.h>
#endif

namespace kelvara {

void advise_huge_pages(void *p, std::size_t n) {
#if KELVARA_LINUX_CALLS && defined(MADV_HUGEPAGE)
  const std::uintptr_t huge = HUGE_PAGE;
  // Rounds the start up and the end down: a buffer from 3 MiB to 9 MiB gives 4 MiB to 8 MiB.
  std::uintptr_t first = ((std::uintptr_t)p + huge - 1) & ~(huge - 1);
  std::uintptr_t last = ((std::uintptr_t)p + n) & ~(huge - 1);
  if (last > first) madvise((void *)first, last - first, MADV_HUGEPAGE);
#else
  (void)p, (void)n;
#endif
}

}  // namespace kelvara
