// kelvara-render's default options: from the configuration file
// ($XDG_CONFIG_HOME/kelvara/render.conf, else ~/.config/kelvara/render.conf)
// and the environment variable KELVARA_RENDER_OPTS, in that order, both
// written as on the command line, which comes after them and so wins.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kelvara {

// The words of one place that gives defaults, and its name for messages:
// "PATH:LINE" for a line of the file, "KELVARA_RENDER_OPTS" for the
// variable.
typedef struct s_default_source {
  std::string name;
  std::vector<std::string> words;
} t_default_source;

// The configuration file's path, or "" when neither XDG_CONFIG_HOME (an
// absolute path) nor HOME is set.
std::string default_options_path();

// Reads the file's lines (one source each; blank lines and comments left
// out), then the variable, into sources. A file that cannot be seen
// (missing, or behind a folder this user may not search) gives nothing.
// Returns 0, or RENDER_USAGE for an unclosed quote or "--" and RENDER_IO
// for a file that cannot be read, with a message on err.
int read_default_sources(std::vector<t_default_source> *sources, std::FILE *err);

}  // namespace kelvara
