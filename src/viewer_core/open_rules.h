// Opening a script in a viewer, whatever its toolkit: which files are
// refused and why, names given outside the dialog, the command line.
#pragma once

#include <string>

namespace kelvara {

// The longest path a viewer opens, in bytes (the dialog's buffer); a
// longer one is refused like a cancelled dialog.
enum { OPEN_PATH_MAX = 2047 };

// Reads the script at path for a viewer into *text: 1, or 0 when it is
// refused (an empty path, a path longer than OPEN_PATH_MAX, anything
// load_script refuses: missing, unreadable, a folder, a pipe or device,
// empty, too large), and then *text is as it was. Opened without blocking:
// a pipe with no writer would hold the window for good.
int read_for_view(const std::string &path, std::string *text);

// A name given outside the dialog (the command line, a drop) as a full
// path: a relative name is taken from the current directory. Empty when
// the name is empty or the current directory cannot be had.
std::string full_name(const char *name);

// Why the file name could not be opened, for a message: the system's
// reason ("No such file or directory") or a refusal ("the file is empty").
std::string open_failure_text(const char *name);

// The command line of a viewer: "kelvara [--encoding NAME] [FILE]". The
// first argument that is not an option (nor the value of --encoding) is
// the file; arguments after it are ignored.
typedef struct s_viewer_args {
  std::string file;      // empty: none
  std::string encoding;  // empty: UTF-8 where well formed, Windows-1252 elsewhere
  int encoding_given = 0;
} t_viewer_args;
void read_viewer_args(int argc, const char *const *argv, t_viewer_args *args);

}  // namespace kelvara
