// The Windows forms, through the C runtime's descriptors (in binary mode
// from the program's start: see program_start.cpp).
#include "platform/standard_streams.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

namespace kelvara {

bool is_terminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

long read_standard_input(char *buf, std::size_t n) {
  for (;;) {
    const int got = _read(STANDARD_INPUT, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool write_standard_output(const char *p, std::size_t n) {
  while (n > 0) {
    const int done = _write(STANDARD_OUTPUT, p, n > INT_MAX ? INT_MAX : (unsigned)n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= (std::size_t)done;
  }
  return true;
}

// The console answers no queries of its colours: nothing is asked.
std::string ask_terminal(const char *, int) { return {}; }

// The C runtime reports a write to a pipe whose reader has gone as EPIPE
// (ERROR_BROKEN_PIPE) or EINVAL (ERROR_NO_DATA, which it does not map); a
// write to a pipe fails for no other reason that those name.
bool standard_output_reader_gone(int error) {
  if (error != EPIPE && error != EINVAL) return false;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_PIPE;
}

}  // namespace kelvara
