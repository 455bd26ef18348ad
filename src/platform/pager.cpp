#include "platform/pager.h"

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kelvara {

int terminal_rows() {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
  const char *lines = std::getenv("LINES");
  int n = lines ? std::atoi(lines) : 0;
  return n > 0 ? n : 24;
}

bool page_text(const std::string &text) {
  const char *pager = std::getenv("PAGER");
  std::string command = pager && *pager ? pager : "less -R";
  if (command == "less") command += " -R";
  // A reader who quits before the end closes the pipe: the writes that fail
  // then are no fault of the run.
  void (*old_pipe)(int) = std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  std::FILE *p = popen(command.c_str(), "w");
  if (!p) {
    std::signal(SIGPIPE, old_pipe);
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), p);
  int status = pclose(p);
  std::signal(SIGPIPE, old_pipe);
  // The shell's status for a command it could not find or run.
  return !(WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126));
}

}  // namespace kelvara
