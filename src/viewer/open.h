// Opening a script: the file chooser, the open command, and the steps that
// load, colour and show a chosen file.
#pragma once

#include <string>

#include "viewer_core/open_rules.h"

class QFileDialog;

namespace kelvara {


// Asks for the script to open: 1 with its full path in *path, 0 when the
// user cancels. choose_file is open_dialog unless a caller (a test, a
// benchmark) hands in its own chooser.
typedef int (*t_choose_file)(std::string *path);
extern t_choose_file choose_file;

// The file chooser: the viewers' filters (viewer_core/copy_export.h),
// "Fichiers mIRC" selected, starting in "../", existing files only,
// default suffix ".mrc".
int open_dialog(std::string *path);
void setup_open_dialog(QFileDialog *dlg);

// The open command of the open button: a path from choose_file, then
// open_script.
void ouvrir();

// Loads the script at path and starts colouring it on the worker thread,
// writing the trace log "debug.txt"; once the run has ended the window shows
// it and names it under the control. Returns 1 when loaded; 0 when refused,
// and then nothing has changed: text, colours, path and the last trace log
// stay as they were. keep_line: keep the first visible line (a reload).
int open_script(const std::string &path, int keep_line = 0);

// Opens a file named outside the dialog (the command line, a drop) as if it
// had been chosen there: a relative name is taken from the current
// directory, and the same checks and the same run follow.
int open_named(const char *name);

// The command line: "kelvara FILE" opens FILE; a FILE that cannot be opened
// is named on standard error with the reason, and the window stays empty.
// With no argument nothing is opened. Arguments after the first are ignored,
// and so is "--encoding NAME", which the caller reads.
void open_arguments(int argc, char **argv);

}  // namespace kelvara
