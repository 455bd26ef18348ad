/*
 * Ties each output kind to its writer in one constant table, which the lookup by name and the name
 * lists for messages both scan, so a new entry reaches them all. Two small adapters fit functions
 * of other signatures to the table's pointers.
 */
#include "writers/kinds.h"

#include <cstring>
#include <vector>

#include "kelvara/categories.h"

namespace kelvara {

static void runs_document(const t_richedit *re, const t_doc_opts *, std::FILE *out, const t_follow *follow) {
  write_runs(re, out, follow);
}

// The page's style sheet for the engine's own formats.
static std::string html_sheet(const t_doc_opts *opts) {
  // Serves only to hold the format table; with a theme, html_style_sheet takes its rules from the
  // theme's categories and never reads these formats.
  t_richedit re;
  richedit_init(&re);
  add_table_formats(&re);
  return html_style_sheet(&re, re.formats.size(), opts);
}

// Entries are positional: values must keep the field order of t_doc_kind.
const t_doc_kind doc_kinds[] = {
    {"runs", ".runs", nullptr, "one line per run of equal format: START END TEXT BACK FX", runs_document, nullptr, 0, false,
     true},
    {"html", ".html", ".htm", "a standalone HTML page in UTF-8", write_html, html_sheet,
     TAKES_LINES | TAKES_THEME | TAKES_MARKS | TAKES_FRAGMENT | TAKES_PAGE | TAKES_STYLE_SHEET, false, true},
    {"ansi", ".ans", nullptr, "the text with terminal colours", write_ansi, nullptr,
     TAKES_LINES | TAKES_THEME | TAKES_MARKS | TAKES_BACKGROUND | TAKES_COLOR_DEPTH, false, true},
    {"rtf", ".rtf", nullptr, "an RTF document", write_rtf, nullptr, TAKES_LINES | TAKES_THEME, false, true},
    {"irc", ".irc", nullptr, "the text with IRC colour codes", write_irc, nullptr,
     TAKES_LINES | TAKES_THEME | TAKES_BACKGROUND, true, true},
    {"latex", ".tex", nullptr, "a LaTeX document (pdfLaTeX, XeLaTeX or LuaLaTeX)", write_latex, latex_definitions,
     TAKES_LINES | TAKES_THEME | TAKES_MARKS | TAKES_FRAGMENT | TAKES_STYLE_SHEET | TAKES_WRAP, false, true},
    {"bbcode", ".bbcode", nullptr, "the text with BBCode tags for forums", write_bbcode, nullptr,
     TAKES_LINES | TAKES_THEME | TAKES_FRAGMENT, false, true},
};
// Counted here because the header declares the array without a size.
const std::size_t doc_kind_count = sizeof doc_kinds / sizeof doc_kinds[0];

// Matches the exact name, case included, not the extension. The result points into the table, so
// nobody frees it.
const t_doc_kind *find_doc_kind(const char *name) {
  for (const t_doc_kind &k : doc_kinds)
    if (std::strcmp(k.name, name) == 0) return &k;
  return nullptr;
}

// Names joined for a message: "a, b and c".
static std::string joined(unsigned what, const char *last) {
  std::vector<const char *> names;
  // A kind needs every bit asked for: TAKES_MARKS | TAKES_FRAGMENT gives "html or latex", and 0
  // matches all kinds.
  for (const t_doc_kind &k : doc_kinds)
    if ((k.takes & what) == what) names.push_back(k.name);
  std::string s;
  for (std::size_t n = 0; n < names.size(); n++) {
    if (n) s += n + 1 == names.size() ? std::string(" ") + last + " " : ", ";
    s += names[n];
  }
  return s;
}

std::string doc_kind_names(const char *last) { return joined(0, last); }

std::string doc_kinds_taking(unsigned what) { return joined(what, "or"); }

}  // namespace kelvara
