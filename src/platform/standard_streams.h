// The process's standard streams below the C library's: their descriptors,
// whether one is a terminal, and reading and writing them unbuffered. This
// form is the POSIX one (standard_streams.cpp); a system of another kind
// gives these functions a form of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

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

// Sends query to the controlling terminal and returns what the terminal
// answers to it, waiting at most timeout_ms. The query is followed by a
// request for the device's attributes, which every terminal answers, so
// that a terminal that does not know the query is not waited for and its
// answers do not reach the shell afterwards; that last answer is left out.
// Empty when there is no controlling terminal or it answers nothing in
// time. Keys typed meanwhile are taken as part of the answer.
std::string ask_terminal(const char *query, int timeout_ms);

// The keys that end what is typed at a terminal as a program's input.
#ifdef _WIN32
inline constexpr char end_of_input_keys[] = "Ctrl+Z then Enter";
#else
inline constexpr char end_of_input_keys[] = "Ctrl+D";
#endif

// Whether a write to standard output failed with error (an errno value)
// because it is a pipe whose reader has gone (a pager quit early), for a
// program that ends quietly then. Where the system ends a process that
// writes to such a pipe (SIGPIPE), it never gets here; false.
bool standard_output_reader_gone(int error);

}  // namespace kelvara
