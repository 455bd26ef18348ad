// The Qt viewer's clipboard data and save dialog; what they hold is the
// viewers' own (viewer_core/copy_export.h).
#pragma once

#include <cstddef>
#include <string>

#include "kelvara/richedit.h"
#include "viewer_core/copy_export.h"

class QMimeData;

namespace kelvara {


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

// Tells the user why something failed; a message box unless a test hands
// in its own.
typedef void (*t_tell_user)(const std::string &text);
extern t_tell_user tell_user;

}  // namespace kelvara
