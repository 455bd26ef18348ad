// Memory for output buffers. A thread that writes one output after another
// (a batch's worker) can keep the block its last buffer gave back for its
// next buffer: a block that was filled before costs no page fault again,
// where a fresh one of a megabyte costs a huge page's clearing or 256
// faults. Other threads free a block when it is given back.
#pragma once

#include <cstddef>

namespace kelvara {

// From now on, the calling thread keeps the largest block given back to it
// for its next take_buffer_block; the block is freed when the thread ends.
void keep_buffer_blocks_on_this_thread();

// A block of at least *bytes bytes for a buffer that may grow to `largest`
// bytes, released with give_back_buffer_block; *bytes is set to its whole
// size. A thread that keeps its blocks is given one of `largest` bytes at
// once (it fills it at most once), or the one it kept. Throws
// std::bad_alloc when there is no memory for it.
char *take_buffer_block(std::size_t *bytes, std::size_t largest);

// Gives back a block of `bytes` bytes from take_buffer_block.
void give_back_buffer_block(char *block, std::size_t bytes);

}  // namespace kelvara
