#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "engine/colortext.h"
#include "kelvara/run.h"
#include "render/output_file.h"
#include "render/render.h"
#include "render/writers/writers.h"
#include "kelvara/load.h"
#include "kelvara/textcodec.h"

// Tells the writer that follows the run (ctx) of each line the run leaves
// for good.
static void report_line(void *ctx, int next) {
  static_cast<t_follow *>(ctx)->coloured.store((std::size_t)std::max(next, 0),
                                               std::memory_order_release);
}

void add_table_formats(t_richedit *re) {
  CHARFORMAT2 cf;
  for (int cat = 0; cat < CAT_COUNT; cat++) {
    fill_cf(&cf, (COLORREF)color_ref[cat], (COLORREF)bcolor_ref[cat], format_ref[cat]);
    richedit_add_format(re, &cf);
  }
}

static int fail(std::FILE *err, const char *name, const char *reason, int code) {
  std::fprintf(err, "kelvara-render: %s: %s\n", name, reason);
  return code;
}

int render(const t_render_opts *opts, std::FILE *out, std::FILE *err) {
  const bool from_stdin = std::strcmp(opts->input, "-") == 0;
  const char *in_name = from_stdin ? "standard input" : opts->input;
  const char *out_path = (opts->output && std::strcmp(opts->output, "-") != 0) ? opts->output : nullptr;

  // A chosen encoding: how the document formats read the text.
  std::unique_ptr<t_charset, void (*)(t_charset *)> charset(nullptr, charset_close);
  if (opts->encoding) {
    std::string why;
    charset.reset(charset_open(opts->encoding, &why));
    if (!charset) return fail(err, opts->encoding, why.c_str(), RENDER_USAGE);
  }

  // Nothing that was given as input is ever written to.
  auto is_input = [&](const char *path) {
    return from_stdin ? is_open_file(path, STDIN_FILENO) : same_file(path, opts->input);
  };
  if (opts->trace && is_input(opts->trace))
    return fail(err, in_name, "the trace log would overwrite the input", RENDER_IO);
  if (out_path && is_input(out_path))
    return fail(err, out_path, "the output would overwrite the input", RENDER_IO);
  if (out_path && opts->trace && same_output(out_path, opts->trace))
    return fail(err, out_path, "the output and the trace log would be the same file", RENDER_IO);

  t_output dest;
  if (out_path && !output_open(&dest, out_path)) {
    std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
    return fail(err, out_path, reason.c_str(), RENDER_IO);
  }

  std::string text;
  int rc = from_stdin ? load_stream(STDIN_FILENO, &text) : load_script(opts->input, &text);
  if (rc != LOAD_OK) {
    std::string reason = rc < 0 ? std::string("cannot read it: ") + std::strerror(errno)
                                : std::string(load_error_text(rc));
    output_discard(&dest);
    return fail(err, in_name, reason.c_str(), RENDER_IO);
  }

  const t_format_entry *format = find_format(opts->format);
  std::FILE *dest_file = dest.file ? dest.file : out;
  t_richedit re;
  richedit_init(&re);
  re.charset = charset.get();
  wm_setredraw(&re, 0);
  std::string *script = wm_settext_take(&re, &text) ? &re.text : &text;  // no copy without a NUL
  t_follow follow;
  if (format->follows) {
    add_table_formats(&re);
    follow.utf8 = !re.charset && is_utf8(re.text.data(), re.text.size());
    follow.formats = re.formats.size();
  }

  // A format that can follow the run is written by a second thread while
  // the run goes on. Not with a trace log: a log that cannot be created or
  // written whole ends the render before anything is written.
  std::thread writer;
  int writer_errno = 0;
  if (format->follows && !opts->trace && std::thread::hardware_concurrency() >= 2) {
    try {
      writer = std::thread([&] {
        format->write(&re, opts, dest_file, &follow);
        writer_errno = errno;  // why a write failed, for the report below
      });
    } catch (const std::system_error &) {
      // no second thread to be had: written after the run
    }
  }
  const bool followed = writer.joinable();
  t_colour_run run;
  run.control = &re;
  run.log_name = opts->trace;
  if (followed) {
    run.line_hook = report_line;
    run.line_ctx = &follow;
  }
  colour_run(&run, script->data(), (int)script->size());
  if (followed) {
    follow.ended.store(true, std::memory_order_release);
    writer.join();
    errno = writer_errno;
  }
  // A log that could not be created or written whole fails the render:
  // the output is not kept.
  if (int log_errno = run_log_error(&run)) {
    output_discard(&dest);
    std::string reason = std::string("cannot write the trace log: ") + std::strerror(log_errno);
    return fail(err, opts->trace, reason.c_str(), RENDER_IO);
  }
  wm_setredraw(&re, 1);

  if (!followed) {  // written now, as the same writer would have followed it
    follow.ended.store(true);
    format->write(&re, opts, dest_file, &follow);
  }
  if (dest.file) {
    if (!output_commit(&dest)) {
      std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
      return fail(err, out_path, reason.c_str(), RENDER_IO);
    }
  } else if (std::fflush(out) != 0 || std::ferror(out)) {
    std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
    return fail(err, "standard output", reason.c_str(), RENDER_IO);
  }
  return RENDER_OK;
}
