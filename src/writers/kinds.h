// The output kinds: one entry per kind with everything that differs
// between kinds (its name, its files' extension, its help line, its writer
// and the document options it takes). Every caller that offers a choice of
// kinds (the command line, its help and completions, the WebAssembly
// module, Python) reads them from here.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "writers/writers.h"

namespace kelvara {

// Writes the control as a document of one kind; with follow, while the
// colouring run goes on (see t_follow).
typedef void (*t_doc_writer)(const t_richedit *re, const t_doc_opts *opts, std::FILE *out,
                             const t_follow *follow);

// What a kind takes of the document options beyond its text and colours.
enum {
  TAKES_LINES = 1,        // line ranges, line numbers and tab width (not runs)
  TAKES_MARKS = 2,        // marked lines
  TAKES_FRAGMENT = 4,     // only the block, without the document around it
  TAKES_PAGE = 8,         // a title, class names and their prefix (html)
  TAKES_STYLE_SHEET = 16, // its definitions written alone (--print-css)
  TAKES_BACKGROUND = 32,  // the default text's background left to the reader or not
  TAKES_COLOR_DEPTH = 64, // 24-bit, 256 or 16 colours
  TAKES_THEME = 128,      // shown in a theme (runs always give the engine's colours)
  TAKES_WRAP = 256,       // long lines go on below instead of past the page's edge
};

typedef struct s_doc_kind {
  const char *name;
  const char *extension;  // its files' extension, with the dot
  const char *also;       // another extension that names it, or null
  const char *summary;    // what it writes, for --help
  t_doc_writer write;
  // Its definitions alone, as the document holds them for the engine's
  // formats (html's style sheet, latex's preamble), or null.
  std::string (*style_sheet)(const t_doc_opts *opts);
  unsigned takes;          // TAKES_*
  bool reader_background;  // without a choice, the default colours are the reader's (irc)
  bool follows;            // can be written while the colouring run goes on
} t_doc_kind;

// The kinds in the order the help lists them, runs first.
extern const t_doc_kind doc_kinds[];
extern const std::size_t doc_kind_count;

// The kind of that name, or null.
const t_doc_kind *find_doc_kind(const char *name);

// The kinds' names for a message: "runs, html, ... and the last"; with
// `last` "or", "runs, html, ... or the last".
std::string doc_kind_names(const char *last = "and");

// The names of the kinds that take `what` (TAKES_*), for a message: "html,
// ansi or latex".
std::string doc_kinds_taking(unsigned what);

}  // namespace kelvara
