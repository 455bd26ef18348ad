// Memory tuned for the machine: large buffers backed by huge pages. Only
// the programs choose this (their operator new, program_new.cpp); the
// libraries allocate as any library does and leave their host's memory
// alone.
#pragma once

#include <cstddef>

namespace kelvara {

// The size of a huge page.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// Asks that the whole huge pages inside [p, p + n), memory not yet touched,
// be backed by huge pages when first written. Where page faults are dear (in
// a virtual machine, a fault can cost 15 microseconds), a 100 MB buffer then
// takes some fifty faults instead of 25,000. A hint only: it does nothing
// where the system has no such hint.
void advise_huge_pages(void *p, std::size_t n);

}  // namespace kelvara
