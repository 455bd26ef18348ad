/*
 * Hands both calls to the C library, whose fclose flushes and settles *buf and *size.
 */
#include "platform/memory_stream.h"

#include <stdio.h>

namespace kelvara {

std::FILE *open_memory_stream(char **buf, std::size_t *size) { return open_memstream(buf, size); }

int close_memory_stream(std::FILE *f) { return std::fclose(f); }

}  // namespace kelvara
