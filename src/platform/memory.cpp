#include "platform/memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kelvara {

void advise_huge_pages(void *p, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::uintptr_t huge = HUGE_PAGE;
  std::uintptr_t first = ((std::uintptr_t)p + huge - 1) & ~(huge - 1);
  std::uintptr_t last = ((std::uintptr_t)p + n) & ~(huge - 1);
  if (last > first) madvise((void *)first, last - first, MADV_HUGEPAGE);
#else
  (void)p, (void)n;
#endif
}

}  // namespace kelvara
