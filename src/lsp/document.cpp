#include "lsp/document.h"

#include <algorithm>

namespace kelvara {

t_lines split_lines(const std::string &text) {
  t_lines lines;
  const std::size_t n = text.size();
  // As many lines as LFs, and one: exact for LF and CR LF line ends, so
  // that a large text's lines take no spare room.
  const std::size_t count = (std::size_t)std::count(text.begin(), text.end(), '\n') + 1;
  lines.start.reserve(count);
  lines.content_end.reserve(count);
  lines.start.push_back(0);
  for (std::size_t k = 0; k < n; k++) {
    const char c = text[k];
    if (c != '\n' && c != '\r') continue;
    lines.content_end.push_back(k);
    if (c == '\r' && k + 1 < n && text[k + 1] == '\n') k++;
    lines.start.push_back(k + 1);
  }
  lines.content_end.push_back(n);
  return lines;
}

// The length of the UTF-8 sequence led by b (1 for a stray byte).
static std::size_t lead_length(unsigned char b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

std::int64_t count_units(const std::string &s, std::size_t from, std::size_t to, t_units units) {
  if (units == UNITS_UTF8) return (std::int64_t)(to - from);
  std::int64_t u = 0;
  for (std::size_t k = from; k < to;) {
    const std::size_t len = lead_length((unsigned char)s[k]);
    u += len == 4 ? 2 : 1;
    k += len;
  }
  return u;
}

std::size_t position_offset(const std::string &text, const t_lines &lines, t_position pos, t_units units) {
  if (pos.line < 0) return 0;
  if ((std::size_t)pos.line >= lines.start.size()) return text.size();
  std::size_t k = lines.start[(std::size_t)pos.line];
  const std::size_t end = lines.content_end[(std::size_t)pos.line];
  std::int64_t left = std::max<std::int64_t>(pos.character, 0);
  while (k < end && left > 0) {
    const std::size_t len = std::min(lead_length((unsigned char)text[k]), end - k);
    const std::int64_t u = units == UNITS_UTF8 ? (std::int64_t)len : (len == 4 ? 2 : 1);
    if (u > left) break;  // inside a character: its start
    left -= u;
    k += len;
  }
  return k;
}

void set_text(t_document *doc, std::string text) {
  t_lines lines = split_lines(text);
  doc->text = std::move(text);
  doc->lines = std::move(lines);
}

}  // namespace kelvara
