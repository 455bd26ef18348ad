// Standard output through a pager, as a reader at a terminal wants a long
// text.
#pragma once

#include <cstdio>
#include <string>

namespace kelvara {

// The terminal's rows, from standard output's window size, else LINES,
// else 24.
int terminal_rows();

// Shows text through $PAGER (through the shell; "less" alone gets -R so
// that colours pass), or less -R when PAGER is unset or empty. Returns
// false when no pager could be started (the caller writes the text
// itself); a reader who quits early is no error.
bool page_text(const std::string &text);

}  // namespace kelvara
