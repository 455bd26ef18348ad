// kelvara-render: colours a script with the engine and writes the result.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kelvara/categories.h"
#include "kelvara/richedit.h"
#include "writers/kinds.h"
#include "writers/writers.h"

namespace kelvara {

// Exit codes.
// RENDER_READER_GONE: standard output's reader went before the end (a pager
// quit early), on a system whose writes to such a pipe fail instead of ending
// the process; 141 as a shell reports a process that the broken pipe's
// signal ended.
enum { RENDER_OK = 0, RENDER_USAGE = 1, RENDER_IO = 2, RENDER_READER_GONE = 141 };

// Background of text in the default format, in terminal and IRC output.
enum { BACKGROUND_AUTO = 0, BACKGROUND_WHITE, BACKGROUND_NONE };

// When standard output goes through a pager: when it is a terminal that
// the text would overrun, always, or never.
enum { PAGING_AUTO = 0, PAGING_ALWAYS, PAGING_NEVER };

struct s_default_source;
struct s_theme;

typedef struct s_render_opts {
  const char *input = nullptr;   // the script, or "-" for standard input
  const char *trace = nullptr;   // trace log path, or null for none
  const char *format = "runs";   // name of the output kind
  bool format_chosen = false;    // --format given, on the command line or as a default
  const char *output = nullptr;  // output path, or null (or "-") for standard output
  bool fragment = false;         // html: only the <pre> block
  bool classes = false;          // html fragment: runs name the style sheet's classes
  bool print_css = false;        // write the page's style sheet alone
  const char *css_prefix = "";   // html: put before every class name
  const char *title = nullptr;   // html: the page's title; null for the input's base name (a file's)
  bool line_numbers = false;     // a line-number gutter (not in runs)
  // Lines (not in runs): those shown (all when empty), those marked (html,
  // ansi, latex), the first line's number, tabs as spaces (0: kept).
  std::vector<t_line_span> line_ranges;
  std::vector<t_line_span> marked_lines;
  std::size_t line_start = 1;
  int tab_width = 0;
  bool wrap = true;  // latex: a long line goes on below (--wrap)
  int background = BACKGROUND_AUTO;
  int colors = COLORS_24BIT;  // ansi: COLORS_*
  bool colors_chosen = false;  // --colors given
  // The theme documents are shown in (--theme), or null for the engine's
  // colours; runs always give the engine's.
  const char *theme_name = nullptr;
  std::shared_ptr<const struct s_theme> theme;
  bool list_themes = false;  // --list-themes: show the themes instead of a run
  int paging = PAGING_AUTO;
  // Many inputs: the paths given, where each output goes, which scripts a
  // folder gives, and how many files are coloured at once (0: one per core).
  std::vector<const char *> paths;
  const char *output_dir = nullptr;
  const char *include = nullptr;  // the file names a folder gives; null: *.mrc in any case
  bool follow_links = false;      // a walk follows links to files outside the folders given
  int jobs = 0;
  // A second thread for the run of one file: the writer follows the run on
  // it, and a large script's format memory is made ready on it while the
  // script is read. Off in a batch, whose workers have the other cores.
  bool writer_thread = true;
  bool output_not_input = false;   // the caller has made sure the output is none of its inputs (a batch)
  // The encoding the text is read in, by the system converter's name for
  // it, or null (UTF-8 / Windows-1252).
  const char *encoding = nullptr;
  bool no_config = false;          // --no-config: no defaults read
  // The defaults' words, which the options taken from them point into.
  std::shared_ptr<const std::vector<struct s_default_source>> defaults;
} t_render_opts;

// The document options that the command line's give a kind: the page's
// default title (the input's base name) is kept in *title, which must
// outlive them.
t_doc_opts document_options(const t_render_opts *opts, const t_doc_kind *kind, std::string *title);

// Parses argv; on error writes a message to err and returns RENDER_USAGE.
// Returns -1 when --help or --version was answered. Defined with the option
// table in options.cpp.
int parse_render_args(int argc, char **argv, t_render_opts *opts, std::FILE *out, std::FILE *err);

// Loads, colours and writes opts->input to out, or to opts->output when it
// is set; returns an exit code.
int render(const t_render_opts *opts, std::FILE *out, std::FILE *err);

// Writes bytes whole to out, or to path when it is set (under a temporary
// name until complete); returns an exit code, with a message on failure.
int write_output(const char *path, const std::string &bytes, std::FILE *out, std::FILE *err);

// Writes the style sheet of an html page, as the page holds it, to out, or
// to opts->output when it is set; returns an exit code.
int print_css(const t_render_opts *opts, std::FILE *out, std::FILE *err);

// 1 when the paths give more than one script's output in one: several
// paths, or a folder with --format runs.
bool is_batch(const t_render_opts *opts);

// Colours every script that opts->paths name: with opts->output_dir one
// output file each, otherwise (runs only) each file's runs after a header
// line, to out or opts->output. A file that fails is reported and the
// others go on; returns RENDER_IO when any failed.
int render_batch(const t_render_opts *opts, std::FILE *out, std::FILE *err);

int render_main(int argc, char **argv);

}  // namespace kelvara
