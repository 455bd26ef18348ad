#include "output/runs.h"

std::vector<t_run> richedit_runs(const t_richedit *re) {
  std::vector<t_run> runs;
  const std::size_t n = re->text.size();
  std::size_t pos = 0;
  while (pos < n) {
    std::size_t end = pos + 1;
    // Positions with the same index share a format, and the table holds each
    // distinct format once, so equal indexes are exactly equal formats.
    while (end < n && re->fmt[end] == re->fmt[pos]) end++;
    runs.push_back({(int)pos, (int)end, re->formats[re->fmt[pos]]});
    pos = end;
  }
  return runs;
}

std::string colour_hex(COLORREF c) {
  static const char hex[] = "0123456789ABCDEF";
  unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  std::string s(6, '0');
  s[0] = hex[r >> 4];
  s[1] = hex[r & 15];
  s[2] = hex[g >> 4];
  s[3] = hex[g & 15];
  s[4] = hex[b >> 4];
  s[5] = hex[b & 15];
  return s;
}
