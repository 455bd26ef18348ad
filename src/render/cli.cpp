#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ending_signals.h"
#include "platform/memory_stream.h"
#include "platform/program_start.h"
#include "platform/standard_streams.h"
#include "platform/pager.h"
#include "render/render.h"
#include "render/themes.h"

namespace kelvara {

// Whether one script's output to standard output goes through a pager:
// always, or when standard output is a terminal (the text's length decides).
static bool may_page(const t_render_opts *opts) {
  if (opts->paging == PAGING_NEVER || (opts->output && std::strcmp(opts->output, "-") != 0) ||
      (opts->trace && std::strcmp(opts->trace, "-") == 0))
    return false;
  return opts->paging == PAGING_ALWAYS || is_terminal(stdout);
}

// Renders into memory, then through the pager when asked to or when the
// text is longer than the terminal, else to standard output.
static int render_paged(const t_render_opts *opts) {
  char *bytes = nullptr;
  std::size_t size = 0;
  std::FILE *held = open_memory_stream(&bytes, &size);
  if (!held) return render(opts, stdout, stderr);
  int rc = render(opts, held, stderr);
  close_memory_stream(held);
  std::string text(bytes, size);
  std::free(bytes);
  const long lines = std::count(text.begin(), text.end(), '\n');
  if (rc == RENDER_OK && (opts->paging == PAGING_ALWAYS || lines >= terminal_rows()) && page_text(text))
    return rc;
  return write_output(nullptr, text, stdout, stderr) == RENDER_OK ? rc : RENDER_IO;
}

int render_main(int argc, char **argv) {
  // Past the file size limit a write fails and is reported, instead of the
  // signal ending the run with a temporary file left behind.
  ignore_file_size_limit();
  // A signal that ends the run removes the temporary files first.
  arm_ending_signals();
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
  if (opts.list_themes) return list_themes(stdout, is_terminal(stdout), opts.colors);
  if (opts.print_css) return print_css(&opts, stdout, stderr);
  if (opts.output_dir || is_batch(&opts)) return render_batch(&opts, stdout, stderr);
  if (may_page(&opts)) return render_paged(&opts);
  return render(&opts, stdout, stderr);
}

}  // namespace kelvara
