/*
 * Converts zero-terminated text between UTF-8 and UTF-16 by calling the system twice, first to
 * measure, then to fill a string of that size.
 */
#include "platform/windows/wide.h"

#include <windows.h>

#include <cwchar>
#include <cstring>

namespace kelvara {

std::wstring wide_of_utf8(const char *s) {
  const int n = (int)std::strlen(s);
  // The conversion call rejects a length of zero, so empty text returns early.
  if (n == 0) return std::wstring();
  const int w = MultiByteToWideChar(CP_UTF8, 0, s, n, nullptr, 0);
  std::wstring out((std::size_t)w, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, n, out.data(), w);
  return out;
}

std::string utf8_of_wide(const wchar_t *s) {
  const int n = (int)std::wcslen(s);
  if (n == 0) return std::string();
  // With an explicit length no terminator is counted: "é" has n = 1 and gives b = 2.
  const int b = WideCharToMultiByte(CP_UTF8, 0, s, n, nullptr, 0, nullptr, nullptr);
  std::string out((std::size_t)b, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, n, out.data(), b, nullptr, nullptr);
  return out;
}

}  // namespace kelvara
