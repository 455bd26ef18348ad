// The process's standard streams below the C library's: their descriptors,
// whether one is a terminal, and reading and writing them unbuffered. This
// form is the POSIX one (standard_streams.cpp); a system of another kind
// gives these functions a form of its own.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kelvara {

// The descriptors of standard input and output, as the loader and the
// same-file checks take them.
enum { STANDARD_INPUT = 0, STANDARD_OUTPUT = 1 };

// 1 when the stream is a terminal (a console).
bool is_terminal(std::FILE *stream);
// Reads up to n bytes of standard input, waiting for at least one; the
// count, 0 at its end, or -1 on an error (errno tells which; never EINTR).
long read_standard_input(char *buf, std::size_t n);
// Writes all n bytes to standard output, unbuffered; false on an error
// (errno tells which).
bool write_standard_output(const char *p, std::size_t n);

}  // namespace kelvara
