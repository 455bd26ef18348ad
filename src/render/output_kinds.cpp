// The output kinds known by name, each with its writer, and the command
// line's options as each writer takes them.
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "render/render.h"
#include "writers/writers.h"

namespace kelvara {

// The document options that the command line gives.
static t_doc_opts doc_opts_of(const t_render_opts *opts, bool own_default) {
  t_doc_opts d;
  d.line_numbers = opts->line_numbers;
  d.title = opts->title;
  d.fragment = opts->fragment;
  d.classes = opts->classes;
  d.css_prefix = opts->css_prefix;
  d.colors = opts->colors;
  d.own_default = own_default;
  d.theme = opts->theme.get();
  d.line_ranges = opts->line_ranges;
  d.marked_lines = opts->marked_lines;
  d.line_start = opts->line_start;
  d.tab_width = opts->tab_width;
  return d;
}

static void runs_writer(const t_richedit *re, const t_render_opts *, std::FILE *out, const t_follow *follow) {
  write_runs(re, out, follow);
}

// A page's default title: the input's base name, never its folders.
static std::string input_title(const char *input) {
  if (!input || std::strcmp(input, "-") == 0) return "standard input";
  const std::string separators = path_separators;
  std::string path = input;
  while (path.size() > 1 && separators.find(path.back()) != std::string::npos) path.pop_back();
  std::size_t slash = path.find_last_of(separators);
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

static void html_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                        const t_follow *follow) {
  t_doc_opts d = doc_opts_of(opts, false);
  std::string title = opts->title ? opts->title : input_title(opts->input);
  d.title = title.c_str();
  write_html(re, &d, out, follow);
}

// Terminals get the white background unless told otherwise; IRC clients
// keep their own colours for the default format unless told otherwise.
static void ansi_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                        const t_follow *follow) {
  t_doc_opts d = doc_opts_of(opts, opts->background == BACKGROUND_NONE);
  write_ansi(re, &d, out, follow);
}

static void irc_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                       const t_follow *follow) {
  t_doc_opts d = doc_opts_of(opts, opts->background != BACKGROUND_WHITE);
  write_irc(re, &d, out, follow);
}

static void rtf_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                       const t_follow *follow) {
  t_doc_opts d = doc_opts_of(opts, false);
  write_rtf(re, &d, out, follow);
}

static void latex_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                         const t_follow *follow) {
  t_doc_opts d = doc_opts_of(opts, false);
  write_latex(re, &d, out, follow);
}

static void bbcode_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                          const t_follow *follow) {
  t_doc_opts d = doc_opts_of(opts, false);
  write_bbcode(re, &d, out, follow);
}

static const t_output_kind output_kinds[] = {
    {"runs", runs_writer, true},   {"html", html_writer, true},    {"ansi", ansi_writer, true},
    {"rtf", rtf_writer, true},     {"irc", irc_writer, true},      {"latex", latex_writer, true},
    {"bbcode", bbcode_writer, true},
};

const t_output_kind *find_output_kind(const char *name) {
  for (const auto &k : output_kinds)
    if (std::strcmp(k.name, name) == 0) return &k;
  return nullptr;
}

std::string output_kind_names() {
  std::string names;
  const std::size_t count = sizeof output_kinds / sizeof output_kinds[0];
  for (std::size_t k = 0; k < count; k++) {
    if (k) names += k + 1 == count ? " and " : ", ";
    names += output_kinds[k].name;
  }
  return names;
}

}  // namespace kelvara
