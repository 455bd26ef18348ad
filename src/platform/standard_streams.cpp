/*
 * Reads and writes the standard descriptors directly, repeating calls that a signal interrupts,
 * and holds a short exchange with the controlling terminal. For that exchange the terminal's
 * settings are saved, changed, and put back before the descriptor is closed. The answer is
 * gathered piece by piece until attributes_answer finds its end or the time runs out.
 */
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cctype>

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
    // A write of 0 bytes counts as a failure too, since repeating it might never make progress.
    if (done <= 0) return false;
    p += done;
    n -= (std::size_t)done;
  }
  return true;
}

// Where the device attributes' answer (ESC [ ? ... c) begins in got, or npos
// while it is not complete.
static std::size_t attributes_answer(const std::string &got) {
  // An answer to the query may begin with the same three bytes, so each start is tried: in ESC [ ?
  // 1 $ y ESC [ ? 6 2 c the first stops at $, and the second, at 6, is returned.
  for (std::size_t at = got.find("\033[?"); at != std::string::npos; at = got.find("\033[?", at + 1)) {
    std::size_t k = at + 3;
    while (k < got.size() && (std::isdigit((unsigned char)got[k]) || got[k] == ';')) k++;
    if (k < got.size() && got[k] == 'c') return at;
  }
  return std::string::npos;
}

std::string ask_terminal(const char *query, int timeout_ms) {
  // /dev/tty reaches the terminal even when the standard streams are redirected.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return {};
  struct termios before;
  if (tcgetattr(tty, &before) != 0) {
    close(tty);
    return {};
  }
  // The answer is read as it comes, without echo: it is no line.
  struct termios raw = before;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
  // With both at 0 a read returns at once with what is there; the waiting is left to poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  std::string got;
  if (tcsetattr(tty, TCSANOW, &raw) == 0) {
    const std::string ask = std::string(query) + "\033[c";
    if (write(tty, ask.data(), ask.size()) == (ssize_t)ask.size()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
      std::size_t end = std::string::npos;
      while (end == std::string::npos) {
        // Worked out afresh each round, so that interrupted polls and answers in pieces share one
        // time limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {tty, POLLIN, 0};
        const int ready = poll(&p, 1, (int)left.count());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[256];
        const ssize_t n = read(tty, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, (std::size_t)n);
        end = attributes_answer(got);
      }
      // Without the closing answer, whatever arrived in time is kept whole.
      got.resize(end == std::string::npos ? got.size() : end);
    }
    tcsetattr(tty, TCSANOW, &before);
  }
  close(tty);
  return got;
}

bool standard_output_reader_gone(int) { return false; }

}  // namespace kelvara
