// kelvara-render's command-line options: their long and short forms, their
// values' names and their help, in the order --help lists them. The native
// command line's parser and help are made from it, and the web module
// gives it to the JavaScript command line, which takes some of them.
#pragma once

#include <cstddef>
#include <string>

namespace kelvara {

// Options without a short form are numbered from here.
enum {
  OPT_INCLUDE = 256,
  OPT_COLORS,
  OPT_CSS_PREFIX,
  OPT_PRINT_CSS,
  OPT_CLASSES,
  OPT_FRAGMENT,
  OPT_TITLE,
  OPT_TRACE,
  OPT_ENCODING,
  OPT_FOLLOW_LINKS,
  OPT_NO_CONFIG,
  OPT_THEME,
  OPT_LIST_THEMES,
  OPT_PAGING,
  OPT_LINE_START,
  OPT_TAB_WIDTH,
  OPT_WRAP,
};

typedef struct s_option {
  const char *name;   // the long form, without "--"
  int id;             // the short form's letter, or an OPT_ value
  const char *value;  // the value's name in --help, null for a flag
  const char *help;
} t_option;

enum { OPTION_COUNT = 27 };
extern const t_option option_table[OPTION_COUNT];

// The option of that long form, or null.
const t_option *find_option(const char *name);

// The option's lines in --help: its forms, then its help (the table's
// unless `help` is given, KINDS in it made the kinds' names) cut at spaces
// into lines of at most 79 columns, the help's column 26.
std::string option_help_line(const t_option &o, const char *help);

}  // namespace kelvara
