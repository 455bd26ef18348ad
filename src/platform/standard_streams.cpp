#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>

namespace kelvara {

bool is_terminal(std::FILE *stream) { return isatty(fileno(stream)) == 1; }

long read_standard_input(char *buf, std::size_t n) {
  for (;;) {
    const ssize_t got = read(STANDARD_INPUT, buf, n);
    if (got < 0 && errno == EINTR) continue;
    return (long)got;
  }
}

bool write_standard_output(const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(STANDARD_OUTPUT, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= (std::size_t)done;
  }
  return true;
}

}  // namespace kelvara
