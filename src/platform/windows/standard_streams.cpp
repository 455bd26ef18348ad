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

// A write of nothing to a pipe tells whether its reader is still there: the
// C runtime reports the failed write itself as EINVAL.
bool standard_output_reader_gone() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_PIPE) return false;
  DWORD written = 0;
  if (WriteFile(out, "", 0, &written, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

}  // namespace kelvara
