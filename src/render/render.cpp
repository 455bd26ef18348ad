#include "render/render.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "output/runs.h"
#include "output/trace.h"
#include "parser/load.h"
#include "parser/parser.h"

static const char usage_text[] =
    "usage: kelvara-render FILE [--format runs] [--trace PATH]\n"
    "Colours an mIRC script and writes its colours.\n"
    "  --format runs   one line per run of equal format: START END TEXT BACK FX\n"
    "  --trace PATH    write the engine's trace log to PATH (default: none)\n"
    "  --help, --version\n";

static const t_format_entry formats[] = {
    {"runs", write_runs},
};

const t_format_entry *find_format(const char *name) {
  for (const auto &f : formats)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

static void append_int(std::string &s, int v) { s += std::to_string(v); }

void write_runs(const t_richedit *re, std::FILE *out) {
  std::string buf;
  for (const t_run &r : richedit_runs(re)) {
    append_int(buf, r.start);
    buf += ' ';
    append_int(buf, r.end);
    buf += ' ';
    buf += colour_hex(r.format.text);
    buf += ' ';
    buf += colour_hex(r.format.back);
    buf += ' ';
    if (r.format.effects == 0) buf += '0';
    if (r.format.effects & FX_BOLD) buf += 'b';
    if (r.format.effects & FX_ITALIC) buf += 'i';
    if (r.format.effects & FX_UNDERLINE) buf += 'u';
    if (r.format.effects & FX_STRIKEOUT) buf += 's';
    buf += '\n';
    if (buf.size() > (1 << 16)) {
      std::fwrite(buf.data(), 1, buf.size(), out);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), out);
}

// An option's value: the next argument, which must exist.
static const char *option_value(int argc, char **argv, int *k, std::FILE *err) {
  if (*k + 1 >= argc) {
    std::fprintf(err, "kelvara-render: %s needs a value\n", argv[*k]);
    return nullptr;
  }
  return argv[++*k];
}

int parse_render_args(int argc, char **argv, t_render_opts *opts, std::FILE *out, std::FILE *err) {
  for (int k = 1; k < argc; k++) {
    const char *a = argv[k];
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(usage_text, out);
      return -1;
    } else if (std::strcmp(a, "--version") == 0) {
      std::fputs("kelvara-render 0.1.0\n", out);
      return -1;
    } else if (std::strcmp(a, "--trace") == 0) {
      if (!(opts->trace = option_value(argc, argv, &k, err))) return RENDER_USAGE;
    } else if (std::strcmp(a, "--format") == 0) {
      if (!(opts->format = option_value(argc, argv, &k, err))) return RENDER_USAGE;
      if (!find_format(opts->format)) {
        std::fprintf(err, "kelvara-render: unknown format '%s'\n", opts->format);
        return RENDER_USAGE;
      }
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(err, "kelvara-render: unknown option '%s'\n%s", a, usage_text);
      return RENDER_USAGE;
    } else if (opts->input) {
      std::fprintf(err, "kelvara-render: more than one input file ('%s')\n", a);
      return RENDER_USAGE;
    } else {
      opts->input = a;
    }
  }
  if (!opts->input) {
    std::fprintf(err, "kelvara-render: no input file\n%s", usage_text);
    return RENDER_USAGE;
  }
  return RENDER_OK;
}

// 1 when both paths name the same existing file.
static int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int render(const t_render_opts *opts, std::FILE *out, std::FILE *err) {
  if (opts->trace && same_file(opts->trace, opts->input)) {
    std::fprintf(err, "kelvara-render: %s: the trace log would overwrite the input\n", opts->input);
    return RENDER_IO;
  }
  std::string text;
  int rc = load_script(opts->input, &text);
  if (rc != LOAD_OK) {
    std::fprintf(err, "kelvara-render: %s: %s\n", opts->input, load_error_text(rc));
    return RENDER_IO;
  }

  t_richedit re;
  richedit_init(&re);
  hWndEdit = &re;
  wm_setredraw(&re, 0);
  wm_settext(&re, text.c_str());
  log_name = opts->trace;
  line_to_tok(text.data(), (int)text.size());
  if (opts->trace && !fd) {
    std::fprintf(err, "kelvara-render: %s: cannot write the trace log\n", opts->trace);
    hWndEdit = nullptr;
    return RENDER_IO;
  }
  wm_setredraw(&re, 1);

  find_format(opts->format)->write(&re, out);
  hWndEdit = nullptr;
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "kelvara-render: cannot write the output\n");
    return RENDER_IO;
  }
  return RENDER_OK;
}

int render_main(int argc, char **argv) {
  t_render_opts opts;
  int rc = parse_render_args(argc, argv, &opts, stdout, stderr);
  if (rc != RENDER_OK) return rc < 0 ? RENDER_OK : rc;
  return render(&opts, stdout, stderr);
}
