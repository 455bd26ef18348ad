// Large buffers (the loaded text, its copy in the control, the format of
// every position) backed by huge pages where the system offers them.
#pragma once

#include <cstddef>

// Asks that the whole 2 MiB pages inside [p, p + n), memory not yet touched,
// be backed by huge pages when first written. Where page faults are dear (in
// a virtual machine, a fault can cost 15 microseconds), a 100 MB buffer then
// takes some fifty faults instead of 25,000. A hint only: it does nothing
// for buffers under 4 MiB or where the system has no such hint.
void advise_huge_pages(void *p, std::size_t n);

// The size of a huge page, and of a block from alloc_huge_block.
constexpr std::size_t HUGE_BLOCK = std::size_t(2) << 20;

// A block of HUGE_BLOCK bytes, aligned to its size and advised to be backed
// by one huge page: filling it costs one page fault instead of up to 512.
// The block a thread gives back is kept for the thread's next one, which
// then costs none. Throws std::bad_alloc; given back with free_huge_block.
void *alloc_huge_block();
void free_huge_block(void *p);
