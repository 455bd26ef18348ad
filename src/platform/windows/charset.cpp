// Encodings chosen by name, read through the Windows code pages: the
// common names of the encodings that iconv also knows (ISO-8859-7,
// KOI8-R, EUC-JP, windows-1251, ...) and CPnnn, IBMnnn or windows-nnn for
// a code page by number.
#include "platform/charset.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace kelvara {

struct s_system_charset {
  UINT code_page;
  DWORD flags;  // MB_ERR_INVALID_CHARS where the code page takes it
};

namespace {

// A name as it is compared: upper case, without '-', '_' and spaces.
std::string folded(const char *name) {
  std::string s;
  for (const char *p = name; *p; p++)
    if (*p != '-' && *p != '_' && *p != ' ') s += (char)std::toupper((unsigned char)*p);
  return s;
}

struct t_named_page {
  const char *name;  // folded
  UINT code_page;
};

const t_named_page named_pages[] = {
    {"UTF8", CP_UTF8},        {"ASCII", 20127},        {"USASCII", 20127},     {"ANSIX3.41968", 20127},
    {"ISO88591", 28591},      {"LATIN1", 28591},       {"ISO88592", 28592},    {"LATIN2", 28592},
    {"ISO88593", 28593},      {"ISO88594", 28594},     {"ISO88595", 28595},    {"CYRILLIC", 28595},
    {"ISO88596", 28596},      {"ARABIC", 28596},       {"ISO88597", 28597},    {"GREEK", 28597},
    {"ISO88598", 28598},      {"HEBREW", 28598},       {"ISO88599", 28599},    {"LATIN5", 28599},
    {"ISO885913", 28603},     {"ISO885915", 28605},    {"LATIN9", 28605},      {"KOI8R", 20866},
    {"KOI8U", 21866},         {"EUCJP", 20932},        {"SHIFTJIS", 932},      {"SJIS", 932},
    {"EUCKR", 51949},         {"GBK", 936},            {"GB2312", 936},        {"EUCCN", 936},
    {"GB18030", 54936},       {"BIG5", 950},           {"BIG5HKSCS", 950},     {"TIS620", 874},
    {"MACINTOSH", 10000},     {"MAC", 10000},          {"MACROMAN", 10000},    {"MACCYRILLIC", 10007},
};

// The code page called name; 0 when none is.
UINT code_page_named(const char *name) {
  const std::string f = folded(name);
  for (const t_named_page &p : named_pages)
    if (f == p.name) return p.code_page;
  for (const char *prefix : {"WINDOWS", "CP", "IBM", "MSCP"}) {
    const std::string pre = prefix;
    if (f.size() > pre.size() && f.compare(0, pre.size(), pre) == 0) {
      char *end = nullptr;
      const unsigned long n = std::strtoul(f.c_str() + pre.size(), &end, 10);
      if (*end == 0 && n > 0 && n < 65536) return (UINT)n;
    }
  }
  return 0;
}

}  // namespace

int system_charset_decode(t_system_charset *cs, const unsigned char *s, std::size_t len, std::uint32_t *cp) {
  wchar_t w[4];
  const int n = MultiByteToWideChar(cs->code_page, cs->flags, (const char *)s, (int)len, w, 4);
  // No character: cut short or not readable, which the code page does not
  // tell apart; no character of these encodings is longer than four bytes.
  if (n == 0) return len < 4 ? 0 : -1;
  if (n == 1 && (w[0] < 0xD800 || w[0] > 0xDFFF)) {
    *cp = w[0];
    return 1;
  }
  if (n == 2 && w[0] >= 0xD800 && w[0] <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) {
    *cp = 0x10000 + (((std::uint32_t)w[0] - 0xD800) << 10) + ((std::uint32_t)w[1] - 0xDC00);
    return 1;
  }
  return -1;  // more than one character
}

t_system_charset *system_charset_open(const char *name) {
  const UINT code_page = code_page_named(name);
  CPINFO info;
  if (code_page == 0 || !IsValidCodePage(code_page) || !GetCPInfo(code_page, &info)) return nullptr;
  t_system_charset *cs = new t_system_charset{code_page, MB_ERR_INVALID_CHARS};
  const char a = 'a';
  wchar_t w;
  if (MultiByteToWideChar(code_page, cs->flags, &a, 1, &w, 1) == 0 && GetLastError() == ERROR_INVALID_FLAGS)
    cs->flags = 0;  // the code pages that take no flags
  return cs;
}

void system_charset_close(t_system_charset *cs) { delete cs; }

}  // namespace kelvara
