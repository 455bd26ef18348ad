// UTF-8 inside the programs, UTF-16 at the Windows calls.
#pragma once

#include <string>

namespace kelvara {

// The UTF-16 form of UTF-8 text (an invalid byte becomes U+FFFD).
std::wstring wide_of_utf8(const char *s);
// The UTF-8 form of UTF-16 text (a lone surrogate becomes U+FFFD).
std::string utf8_of_wide(const wchar_t *s);

}  // namespace kelvara
