#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/ending_signals.h"
#include "render/render.h"

int render_main(int argc, char **argv) {
  // Past the file size limit a write fails and is reported, instead of the
  // signal ending the run with a temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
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
  if (opts.print_css) return print_css(&opts, stdout, stderr);
  if (opts.output_dir || is_batch(&opts)) return render_batch(&opts, stdout, stderr);
  return render(&opts, stdout, stderr);
}
