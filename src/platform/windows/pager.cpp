// The Windows form of platform/pager.h: the console's rows; no pager is
// started (Windows has no pager that passes terminal colours), so the
// text is written as it is.
#include "platform/pager.h"

#include <windows.h>

#include <cstdlib>

namespace kelvara {

int terminal_rows() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return info.srWindow.Bottom - info.srWindow.Top + 1;
  const char *lines = std::getenv("LINES");
  const int n = lines ? std::atoi(lines) : 0;
  return n > 0 ? n : 24;
}

bool page_text(const std::string &) { return false; }

}  // namespace kelvara
