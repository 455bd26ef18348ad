/*
 * Hands out character blocks and, on a thread that asked for it, holds one returned block for
 * reuse. The kept block is thread-local, so no locking is needed.
 */
#include "platform/buffer_blocks.h"

#include <algorithm>

namespace kelvara {

namespace {

// The block a keeping thread was given back last, freed when the thread ends.
struct t_kept_block {
  bool keeping = false;
  char *block = nullptr;
  std::size_t bytes = 0;
  ~t_kept_block() { delete[] block; }
};

thread_local t_kept_block kept;

}  // namespace

void keep_buffer_blocks_on_this_thread() { kept.keeping = true; }

char *take_buffer_block(std::size_t *bytes, std::size_t largest) {
  if (kept.block && kept.bytes >= *bytes) {
    char *block = kept.block;
    *bytes = kept.bytes;
    // The caller owns the block now; left here, it would be freed again when the thread ends.
    kept.block = nullptr;
    kept.bytes = 0;
    return block;
  }
  if (kept.keeping) *bytes = std::max(*bytes, largest);
  return new char[*bytes];
}

void give_back_buffer_block(char *block, std::size_t bytes) {
  // Only a larger block displaces the kept one; an equal or smaller one is freed.
  if (kept.keeping && bytes > kept.bytes) {
    delete[] kept.block;
    kept.block = block;
    kept.bytes = bytes;
  } else {
    delete[] block;
  }
}

}  // namespace kelvara
