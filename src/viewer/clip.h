// Copying a selection with its colours, and exporting what is shown, both
// through the renderer's writers.
#pragma once

#include <cstddef>
#include <string>

#include "kelvara/richedit.h"

class QMimeData;

namespace kelvara {


// The kinds a script can be exported as.
enum { EXPORT_HTML = 0, EXPORT_RTF = 1, EXPORT_ANSI = 2 };

// The position in the model's text of position view_pos of the view's text
// (utf8: the view shows the model's bytes as they are). A position inside
// a character gives the character's start.
std::size_t model_position(const t_richedit *re, int utf8, std::size_t view_pos);

// The clipboard's data for positions [a, b) of the model: the text with
// LF line ends, an HTML fragment (text/html) and an RTF document (text/rtf
// and application/rtf), the last two written by the renderer's writers for
// a control holding just those positions with their formats.
QMimeData *selection_mime(const t_richedit *re, std::size_t a, std::size_t b);

// Asks where to export script and as which kind: 1 with the path and the
// kind, 0 when the user cancels. choose_export is export_dialog unless a
// test hands in its own.
typedef int (*t_choose_export)(const std::string &script, std::string *path, int *kind);
extern t_choose_export choose_export;
int export_dialog(const std::string &script, std::string *path, int *kind);

// Writes re as kind to path, as the renderer writes a file: under a
// temporary name renamed into place once complete. Never over the script
// itself. Returns 1, or 0 with the reason in *why.
int export_control(const t_richedit *re, const char *script, const std::string &path, int kind,
                   std::string *why);

// Tells the user why something failed; a message box unless a test hands
// in its own.
typedef void (*t_tell_user)(const std::string &text);
extern t_tell_user tell_user;

}  // namespace kelvara
