// Copying a selection with its colours, and exporting what is shown, both
// through the writers, for any viewer: the bytes each clipboard format and
// each export kind holds.
#pragma once

#include <cstddef>
#include <string>

#include "kelvara/richedit.h"

namespace kelvara {

// The kinds a script can be exported as, in the save dialog's order.
enum { EXPORT_HTML = 0, EXPORT_RTF = 1, EXPORT_ANSI = 2, EXPORT_KINDS = 3 };
// Each kind's filter label and pattern, and the suffix a name without one
// takes.
extern const char *const export_labels[EXPORT_KINDS];
extern const char *const export_patterns[EXPORT_KINDS];
extern const char *const export_suffixes[EXPORT_KINDS];

// The open dialog's filters, in their order, and the one selected first.
enum { OPEN_FILTERS = 3, OPEN_FILTER_SELECTED = 1 };
extern const char *const open_labels[OPEN_FILTERS];
extern const char *const open_patterns[OPEN_FILTERS];

// The position in the model's text of position view_pos of the view's text
// (utf8: the view shows the model's bytes as they are; otherwise the view
// holds the text as UTF-8). A position inside a character gives the
// character's start.
std::size_t model_position(const t_richedit *re, int utf8, std::size_t view_pos);

// What the clipboard takes for positions [a, b) of the model: the text as
// UTF-8 with the line ends given (CR LF on Windows, LF elsewhere), an HTML
// fragment and an RTF document, the last two written by the writers for a
// control holding just those positions with their formats.
typedef struct s_selection_formats {
  std::string text;
  std::string html;
  std::string rtf;
} t_selection_formats;
void selection_formats(const t_richedit *re, std::size_t a, std::size_t b, const char *line_end,
                       t_selection_formats *out);

// Writes re as kind to path, as the renderer writes a file: under a
// temporary name renamed into place once complete. Never over the script
// itself. Returns 1, or 0 with the reason in *why.
int export_control(const t_richedit *re, const char *script, const std::string &path, int kind,
                   std::string *why);

}  // namespace kelvara
