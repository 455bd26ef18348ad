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

// What is known of a terminal's background.
enum t_terminal_look { TERMINAL_UNKNOWN = -1, TERMINAL_LIGHT = 0, TERMINAL_DARK = 1 };

// The background that COLORFGBG ("FG;BG", or "FG;X;BG") names: the colours
// 0 to 6 and 8 of the 16 are dark, 7 and 9 to 15 light; anything else is
// unknown.
t_terminal_look background_of_colorfgbg(const char *value);
// The background that a terminal's answer to OSC 11 gives
// ("ESC ] 11 ; rgb:RRRR/GGGG/BBBB" ended by BEL or ESC \, one to four hex
// digits a component): dark below half of the full brightness.
t_terminal_look background_of_answer(const std::string &answer);
// The terminal's background: COLORFGBG's where it says, else the
// terminal's answer to OSC 11 within timeout_ms.
t_terminal_look terminal_background(int timeout_ms);

}  // namespace kelvara
