// File names in messages.
#pragma once

#include <string>

namespace kelvara {

// A file name as messages show it: control characters, DEL and backslash
// escaped in C style (\n, \t, \033, \\), so that a name cannot break a
// one-line message or send a sequence to the terminal. Where the backslash
// separates folders (Windows, whose names hold no control characters) it
// stands as it is: C:\scripts\a.mrc.
std::string quote_name(const char *name);

}  // namespace kelvara
