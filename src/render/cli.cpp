#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "kelvara/version.h"
#include "text/names.h"
#include "render/render.h"

static const char usage_text[] =
    "usage: kelvara-render FILE [--format runs|html|ansi|rtf] [--fragment] [-o PATH]\n"
    "                      [--trace PATH] [--encoding NAME]\n"
    "Colours an mIRC script and writes its colours.\n"
    "  FILE            the script; - reads it from standard input\n"
    "  --format runs   one line per run of equal format: START END TEXT BACK FX (default)\n"
    "  --format html   a standalone HTML page in UTF-8\n"
    "  --format ansi   the text with 24-bit terminal colours\n"
    "  --format rtf    an RTF document\n"
    "  --fragment      with --format html: only the <pre> block\n"
    "  -o PATH         write to PATH instead of standard output\n"
    "  --trace PATH    write the engine's trace log to PATH (default: none)\n"
    "  --encoding NAME read the text in encoding NAME (iconv's names) instead of\n"
    "                  UTF-8 with Windows-1252 for the bytes that are not UTF-8\n"
    "  --help, --version\n"
    "Exit status: 0 done, 1 usage error, 2 input or output error.\n";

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
      std::fputs("kelvara-render " KELVARA_VERSION "\n", out);
      return -1;
    } else if (std::strcmp(a, "--trace") == 0) {
      if (!(opts->trace = option_value(argc, argv, &k, err))) return RENDER_USAGE;
    } else if (std::strcmp(a, "--encoding") == 0) {
      if (!(opts->encoding = option_value(argc, argv, &k, err))) return RENDER_USAGE;
    } else if (std::strcmp(a, "-o") == 0) {
      if (!(opts->output = option_value(argc, argv, &k, err))) return RENDER_USAGE;
    } else if (std::strcmp(a, "--fragment") == 0) {
      opts->fragment = true;
    } else if (std::strcmp(a, "--format") == 0) {
      if (!(opts->format = option_value(argc, argv, &k, err))) return RENDER_USAGE;
      if (!find_output_kind(opts->format)) {
        std::fprintf(err, "kelvara-render: unknown format '%s'\n", quote_name(opts->format).c_str());
        return RENDER_USAGE;
      }
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(err, "kelvara-render: unknown option '%s'\n%s", quote_name(a).c_str(), usage_text);
      return RENDER_USAGE;
    } else if (opts->input) {
      std::fprintf(err, "kelvara-render: more than one input file ('%s')\n", quote_name(a).c_str());
      return RENDER_USAGE;
    } else {
      opts->input = a;
    }
  }
  if (!opts->input) {
    std::fprintf(err, "kelvara-render: no input file\n%s", usage_text);
    return RENDER_USAGE;
  }
  if (opts->fragment && std::strcmp(opts->format, "html") != 0) {
    std::fprintf(err, "kelvara-render: --fragment goes only with --format html\n");
    return RENDER_USAGE;
  }
  return RENDER_OK;
}

int render_main(int argc, char **argv) {
  // Past the file size limit a write fails and is reported, instead of the
  // signal ending the run with a temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  t_render_opts opts;
  int rc = parse_render_args(argc, argv, &opts, stdout, stderr);
  if (rc < 0) {  // --help or --version: a failed write is an error, as for any output
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "kelvara-render: write error: %s\n", std::strerror(errno));
      return RENDER_USAGE;
    }
    return RENDER_OK;
  }
  if (rc != RENDER_OK) return rc;
  return render(&opts, stdout, stderr);
}
