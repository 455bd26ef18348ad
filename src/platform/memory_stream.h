// A stream that writes into memory.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kelvara {

// Opens a stream whose bytes go to a buffer of its own; once it is closed
// with close_memory_stream, *buf holds them (free it with std::free) and
// *size their number. Null when there is no memory for it.
std::FILE *open_memory_stream(char **buf, std::size_t *size);
// Closes a stream of open_memory_stream (not std::fclose: on a system
// without streams into memory the bytes are gathered here); 0, or EOF
// when a write or the close failed.
int close_memory_stream(std::FILE *f);

}  // namespace kelvara
