// An open document as the editor keeps it: its text in UTF-8 with the line
// ends it was sent with, its lines, and positions in the client's units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvara {

// How a position's character offset counts: UTF-16 code units (the
// protocol's default) or UTF-8 bytes.
enum t_units { UNITS_UTF16, UNITS_UTF8 };

typedef struct s_position {
  std::int64_t line;
  std::int64_t character;
} t_position;

// The lines of a text: line k is [start[k], content_end[k]) followed by its
// line end (LF, CR LF or CR; none on the last line).
typedef struct s_lines {
  std::vector<std::size_t> start;
  std::vector<std::size_t> content_end;
} t_lines;

t_lines split_lines(const std::string &text);

// The byte offset of a position in text; a character past the line's end
// means the end of the line's content, a line past the last the text's end.
std::size_t position_offset(const std::string &text, const t_lines &lines, t_position pos, t_units units);

// The units of s[from, to) (whole UTF-8 characters, as sent by the editor).
std::int64_t count_units(const std::string &s, std::size_t from, std::size_t to, t_units units);

typedef struct s_document {
  std::string uri;
  std::int64_t version = 0;
  std::string text;
  t_lines lines;
} t_document;

// Leaves the document as it was when memory runs out (std::bad_alloc). An
// edit of a range is edit_document (lsp/editing.h).
void set_text(t_document *doc, std::string text);

}  // namespace kelvara
