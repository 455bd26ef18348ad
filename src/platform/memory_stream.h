// A stream that writes into memory.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kelvara {

// Opens a stream whose bytes go to a buffer of its own; once it is closed,
// *buf holds them (free it with std::free) and *size their number. Null
// when there is no memory for it.
std::FILE *open_memory_stream(char **buf, std::size_t *size);

}  // namespace kelvara
