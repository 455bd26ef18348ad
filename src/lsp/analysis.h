// What the server tells of a script: its colours as semantic tokens, its
// definitions, its folds and its brace and comment warnings, all from one
// colouring of the bytes the native loader would make of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lsp/colouring.h"
#include "lsp/document.h"

namespace kelvara {

// A script's text as the server knows it.
typedef struct s_source {
  const std::string *text;
  const t_lines *lines;
  // 0: UTF-8 from an editor; 1: a file's bytes as the loader read them,
  // whose characters are read as the native program shows them.
  bool file_bytes;
} t_source;

// The protocol's symbol kinds used here.
enum { KIND_MODULE = 2, KIND_CLASS = 5, KIND_METHOD = 6, KIND_FUNCTION = 12, KIND_OBJECT = 19, KIND_EVENT = 24 };

// Offsets in the bytes that were coloured (line ends CR LF).
typedef struct s_span {
  std::size_t start;
  std::size_t end;
} t_span;

typedef struct s_symbol {
  std::string name;
  std::string detail;
  int kind;
  t_span range;      // the whole definition
  t_span selection;  // its name
  std::vector<struct s_symbol> children;
} t_symbol;

typedef struct s_fold {
  std::int64_t first_line;
  std::int64_t last_line;
  bool comment;
} t_fold;

typedef struct s_diagnostic {
  t_span span;
  std::string message;
} t_diagnostic;

typedef struct s_analysis {
  std::string bytes;  // what was coloured: src's text with CR LF line ends
  std::size_t skipped = 0;  // bytes at the start of src's text the loader left out
  t_colouring colouring;
  std::vector<std::size_t> line_start;  // in the coloured bytes
  std::vector<t_symbol> symbols;        // groups hold the definitions inside them
  std::vector<t_fold> folds;
  std::vector<t_diagnostic> diagnostics;
  // The lines that open a /* */ comment by their text alone, and those
  // that close one, in order: kept across edits (lsp/editing.h), so that
  // the warnings read only the lines an edit changed.
  std::vector<std::size_t> comment_openers;
  std::vector<std::size_t> comment_closers;
} t_analysis;

// Colours src as the native program colours the file it came from, and
// finds its definitions, folds and warnings. False when stop was raised
// before the colouring was done (*out is then of no use). Throws
// std::bad_alloc.
bool analyse(const t_source &src, t_analysis *out, t_stop_flag stop);

// analyse in two steps: the colouring alone (bytes, skipped, colouring,
// line_start), then what is derived from it (symbols, folds, diagnostics,
// made anew).
bool colour_source(const t_source &src, t_analysis *out, t_stop_flag stop);
void derive_facts(const t_source &src, t_analysis *out);
// The diagnostics alone, made anew from the braces and the comment lines
// kept (less work than derive_facts: what is published after each change);
// the same as derive_facts makes.
void derive_warnings(const t_source &src, t_analysis *out);

// Whether the line [from, to) of coloured bytes opens a /* */ comment
// (it starts with "/*" and is not a whole comment of its own) and whether
// it closes one (it starts or ends with "*/"), blanks and tabs around it
// aside.
void comment_line_kind(const char *from, const char *to, bool *opens, bool *closes);

// The position of offset off of the coloured bytes in src.
t_position source_position(const t_source &src, const t_analysis &a, std::size_t off, t_units units);

typedef struct s_range {
  t_position start;
  t_position end;
} t_range;

// The positions of a span of the coloured bytes in src.
t_range source_range(const t_source &src, const t_analysis &a, t_span span, t_units units);
// The offset in the coloured bytes of a byte offset of src's text.
std::size_t coloured_offset(const t_source &src, const t_analysis &a, std::size_t text_off);

// Semantic tokens of lines [first, last] of src, encoded as the protocol
// sends them: one token per maximal run of one category within a line.
std::vector<std::uint32_t> semantic_tokens(const t_source &src, const t_analysis &a, t_units units,
                                           std::int64_t first, std::int64_t last);

// The legend: a token type per category, in category order, and its one
// modifier.
extern const char *const token_type_names[CAT_COUNT];
extern const char *const token_modifier_names[1];

// The names that the word at offset off of the coloured bytes may call (a
// command word or an identifier, without its sigils), longest first, with
// the word's span: an identifier's dotted name is tried whole, then cut at
// each dot from the right (what follows is then a property). Empty when
// there is none.
std::vector<std::string> called_names(const t_analysis &a, std::size_t off, t_span *span);

// Whether two alias names are the same name to the language (letter case
// aside).
bool same_name(const std::string &a, const std::string &b);

}  // namespace kelvara
