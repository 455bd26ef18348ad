// The output kinds known by name, each with its writer.
#include <cstring>

#include "render/render.h"
#include "render/writers/writers.h"

static void runs_writer(const t_richedit *re, const t_render_opts *, std::FILE *out, const t_follow *) {
  write_runs(re, out);
}

static void html_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                        const t_follow *follow) {
  const char *title = std::strcmp(opts->input, "-") == 0 ? "standard input" : opts->input;
  write_html(re, title, opts->fragment, out, follow);
}

static void ansi_writer(const t_richedit *re, const t_render_opts *, std::FILE *out,
                        const t_follow *follow) {
  write_ansi(re, out, follow);
}

static void rtf_writer(const t_richedit *re, const t_render_opts *, std::FILE *out, const t_follow *) {
  write_rtf(re, out);
}

// The runs and the RTF colour table are made from the whole coloured text.
static const t_output_kind output_kinds[] = {
    {"runs", runs_writer, false},
    {"html", html_writer, true},
    {"ansi", ansi_writer, true},
    {"rtf", rtf_writer, false},
};

const t_output_kind *find_output_kind(const char *name) {
  for (const auto &k : output_kinds)
    if (std::strcmp(k.name, name) == 0) return &k;
  return nullptr;
}
