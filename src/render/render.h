// kelvara-render: colours a script with the engine and writes the result.
#pragma once

#include <cstdio>
#include <string>

#include "kelvara/richedit.h"

// Exit codes.
enum { RENDER_OK = 0, RENDER_USAGE = 1, RENDER_IO = 2 };

typedef struct s_render_opts {
  const char *input = nullptr;   // the script, or "-" for standard input
  const char *trace = nullptr;   // trace log path, or null for none
  const char *format = "runs";   // name of the output kind
  const char *output = nullptr;  // output path, or null (or "-") for standard output
  bool fragment = false;         // html: only the <pre> block
  const char *encoding = nullptr;  // iconv name the text is read in, or null (UTF-8 / Windows-1252)
} t_render_opts;

struct s_follow;

// A writer: writes the coloured control to out as one output kind; with
// follow, on another thread while the colouring run goes on (see
// writers/writers.h).
typedef void (*t_writer)(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                                const struct s_follow *follow);

typedef struct s_output_kind {
  const char *name;
  t_writer write;
  bool follows;  // can be written while the run goes on
} t_output_kind;

// The output kinds known by name (--format); null when there is no such
// kind.
const t_output_kind *find_output_kind(const char *name);

// Puts in the control's table, before a run, the format that each category
// of the engine's tables paints on an unpainted position, in the order of
// the categories: a page written while the run goes on defines these in its
// style sheet, and its class names do not depend on the order in which a
// script meets them.
void add_table_formats(t_richedit *re);

// "START END RRGGBB RRGGBB FX" per maximal run of equal format.
void write_runs(const t_richedit *re, std::FILE *out);

// Parses argv; on error writes a message to err and returns RENDER_USAGE.
// Returns -1 when --help or --version was answered.
int parse_render_args(int argc, char **argv, t_render_opts *opts, std::FILE *out, std::FILE *err);

// Loads, colours and writes to out, or to opts->output when it is set;
// returns an exit code.
int render(const t_render_opts *opts, std::FILE *out, std::FILE *err);

int render_main(int argc, char **argv);
