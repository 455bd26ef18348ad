#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/colortext.h"
#include "kelvara/colouring.h"
#include "kelvara/run.h"
#include "output/output_file.h"
#include "render/render.h"
#include "writers/theme.h"
#include "writers/writers.h"
#include "kelvara/load.h"
#include "kelvara/textcodec.h"
#include "platform/paths.h"
#include "platform/read_file.h"
#include "platform/standard_streams.h"
#include "text/names.h"

namespace kelvara {

// Tells the writer that follows the run (ctx) of each line the run leaves
// for good.
static int report_line(void *ctx, int next) {
  static_cast<t_follow *>(ctx)->settle((std::size_t)std::max(next, 0));
  return 0;
}

// Scripts from this size on have their control's format memory made ready
// on a second core while they are read: memory touched for the first time
// costs a page fault per page, as much as reading the script itself.
enum { PREPARE_MIN_BYTES = 4 << 20 };

// Makes the control's format memory ready for a script of n bytes on
// another thread, which the caller joins before it sets the text; none for
// a smaller script, or when no thread can be had (the memory is then
// touched when the text is set).
static std::jthread prepare_formats(t_richedit *re, std::size_t n) {
  if (n < PREPARE_MIN_BYTES) return {};
  try {
    return std::jthread([re, n] {
      try {
        richedit_reserve(re, n);
      } catch (const std::bad_alloc &) {
        // setting the text asks for the memory again, and reports
      }
    });
  } catch (const std::system_error &) {
    return {};
  }
}

static int fail(std::FILE *err, const std::string &name, const std::string &reason, int code) {
  std::fprintf(err, "kelvara-render: %s: %s\n", name.c_str(), reason.c_str());
  return code;
}

// Reads the input whole: standard input, and any input that is not a regular
// file or a folder (a pipe, /dev/stdin, a device), as a stream. look: what
// the path names, none when it could not be seen.
static t_load_result load_input(const char *path, bool from_stdin, const t_path_look &look, std::string *text) {
  if (from_stdin) return load_stream(STANDARD_INPUT, text);
  if (look.kind != t_path_kind::other) return load_script(path, text);
  return load_named_stream(path, text);
}

int write_output(const char *path, const std::string &bytes, std::FILE *out, std::FILE *err) {
  t_output dest;
  std::string why;
  if (path && !output_open(&dest, path, &why)) return fail(err, quote_name(path), why, RENDER_IO);
  std::FILE *f = dest.file ? dest.file : out;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  if (dest.file ? !output_commit(&dest) : (std::fflush(f) != 0 || std::ferror(f))) {
    std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
    return fail(err, path ? quote_name(path) : "standard output", reason, RENDER_IO);
  }
  return RENDER_OK;
}

int print_css(const t_render_opts *opts, std::FILE *out, std::FILE *err) {
  t_doc_opts doc;
  doc.css_prefix = opts->css_prefix;
  doc.line_numbers = opts->line_numbers;
  doc.theme = opts->theme.get();
  doc.marked_lines = opts->marked_lines;
  doc.wrap = opts->wrap;
  const char *path = (opts->output && std::strcmp(opts->output, "-") != 0) ? opts->output : nullptr;
  return write_output(path, find_doc_kind(opts->format)->style_sheet(&doc), out, err);
}

// Refuses, before anything is opened, a run that would write over its
// input, put the output and the trace log into one file, or send both to
// standard output. 0 when the run may go on, else its exit code.
static int check_destinations(const t_render_opts *opts, std::FILE *err) {
  const bool from_stdin = std::strcmp(opts->input, "-") == 0;
  const std::string in_name = from_stdin ? "standard input" : quote_name(opts->input);
  const char *out_path = (opts->output && std::strcmp(opts->output, "-") != 0) ? opts->output : nullptr;
  const bool trace_to_stdout = opts->trace && std::strcmp(opts->trace, "-") == 0;
  const char *trace_path = trace_to_stdout ? nullptr : opts->trace;

  if (trace_to_stdout && !out_path)
    return fail(err, "--trace -", "the output and the trace log would both go to standard output",
                RENDER_USAGE);
  // Nothing that was given as input is ever written to.
  auto is_input = [&](const char *path) {
    return from_stdin ? is_open_file(path, STANDARD_INPUT) : same_file(path, opts->input);
  };
  if (trace_path && is_input(trace_path))
    return fail(err, in_name, "the trace log would overwrite the input", RENDER_IO);
  if (out_path && !opts->output_not_input && is_input(out_path))
    return fail(err, quote_name(out_path), "the output would overwrite the input", RENDER_IO);
  if (out_path && trace_path && same_output(out_path, trace_path))
    return fail(err, quote_name(out_path), "the output and the trace log would be the same file", RENDER_IO);
  // Standard output, when it is a file, is neither the input nor the log.
  if (!out_path || trace_to_stdout) {
    bool onto_input =
        from_stdin ? same_open_file(STANDARD_INPUT, STANDARD_OUTPUT) : is_open_file(opts->input, STANDARD_OUTPUT);
    if (onto_input) return fail(err, in_name, "input file is output file", RENDER_IO);
    const char *other = trace_path ? trace_path : out_path;
    if (other && is_open_file(other, STANDARD_OUTPUT))
      return fail(err, quote_name(other), "the output and the trace log would be the same file", RENDER_IO);
  }
  return RENDER_OK;
}

// What one render holds from its first step to its last.
typedef struct s_render_job {
  const t_render_opts *opts = nullptr;
  std::FILE *out = nullptr;
  std::FILE *err = nullptr;
  t_output *dest = nullptr;
  t_trace_file *trace = nullptr;
  bool from_stdin = false;
  std::string in_name;             // the input as messages name it
  const char *out_path = nullptr;  // null: standard output
  t_render_opts titled;  // opts with a title of its own, when the input needs one
  std::unique_ptr<t_charset, void (*)(t_charset *)> charset{nullptr, charset_close};
  t_richedit re;
  std::string text;
  std::string *script = nullptr;  // the text the run colours
  const t_doc_kind *kind = nullptr;
  t_doc_opts doc;         // the document options that opts give the kind
  std::string doc_title;  // the page's title that doc names
  bool themed = false;  // shown in a theme: written once the run is over
  t_follow follow;
} t_render_job;

// Opens the encoding, the output and the trace log, before anything is
// read. 0, or the exit code.
static int open_destinations(t_render_job *job) {
  const t_render_opts *opts = job->opts;
  std::string why;
  // A chosen encoding: how the document formats read the text.
  if (opts->encoding) {
    job->charset.reset(charset_open(opts->encoding, &why));
    if (!job->charset) return fail(job->err, opts->encoding, why, RENDER_USAGE);
  }
  if (job->out_path && !output_open(job->dest, job->out_path, &why))
    return fail(job->err, quote_name(job->out_path), why, RENDER_IO);
  if (opts->trace && !trace_open(job->trace, opts->trace, &why)) {
    output_discard(job->dest);
    return fail(job->err, quote_name(opts->trace), why, RENDER_IO);
  }
  return RENDER_OK;
}

// Reads the input into the control, its format memory made ready on a
// second core meanwhile. 0, or the exit code.
static int load_into_control(t_render_job *job) {
  const t_render_opts *opts = job->opts;
  t_richedit *re = &job->re;
  richedit_init(re);
  // The input looked at once, for both the load and the format memory.
  const t_path_look look = job->from_stdin ? t_path_look() : look_at_path(opts->input);
  // No second thread in a batch, where the other workers have the other cores.
  const bool prepare = look.kind == t_path_kind::file && opts->writer_thread;
  std::jthread prepared = prepare_formats(re, prepare ? (std::size_t)look.size : 0);
  // A pipe's or a device's name (/dev/fd/63 for <(...)) says nothing of
  // the script: a page from one is titled like one from standard input.
  if (!opts->title && (look.kind == t_path_kind::folder || look.kind == t_path_kind::other)) {
    job->titled = *opts;
    job->titled.title = "standard input";
    job->opts = &job->titled;
  }
  // A reader who started the program with no file (a double-click on
  // Windows opens a console) learns what it waits for.
  if (job->from_stdin && is_terminal(stdin))
    std::fprintf(job->err, "kelvara-render: reading a script from standard input; %s ends it (--help for more)\n",
                 end_of_input_keys);
  t_load_result loaded = load_input(opts->input, job->from_stdin, look, &job->text);
  const int load_errno = errno;  // the reason of a failed load, kept across the join
  if (prepared.joinable()) prepared.join();
  errno = load_errno;
  if (loaded == LOAD_EMPTY) loaded = LOAD_OK;  // an empty script gives an empty document
  if (loaded != LOAD_OK) {
    std::string reason = load_error_text(loaded, errno);
    output_discard(job->dest);
    trace_discard(job->trace);
    return fail(job->err, job->in_name, reason, RENDER_IO);
  }
  re->charset = job->charset.get();
  wm_setredraw(re, 0);
  job->script = wm_settext_take(re, &job->text) ? &re->text : &job->text;  // no copy without a NUL
  return RENDER_OK;
}

// Makes ready what a writer that follows the run needs to know of the
// whole text before the run begins.
static void prepare_follow(t_render_job *job) {
  job->kind = find_doc_kind(job->opts->format);
  job->doc = document_options(job->opts, job->kind, &job->doc_title);
  // A theme shows each position by the category that painted it last,
  // known only once the run is over: the document is written after it.
  job->themed = job->opts->theme && (job->kind->takes & TAKES_THEME);
  if (!job->kind->follows) return;
  t_richedit *re = &job->re;
  add_table_formats(re);
  job->follow.utf8 = !re->charset && is_utf8(re->text.data(), re->text.size());
  job->follow.formats = re->formats.size();
  if (job->opts->line_numbers) job->follow.lines = shown_lines(re);
}

// Colours the script and writes the output: an output kind that can follow
// the run is written by a second thread while the run goes on. With a
// trace log only when the output is a temporary file until it is complete:
// a log that cannot be created or written whole ends the render with
// nothing written. 0, or the exit code.
static int colour_and_write(t_render_job *job) {
  const t_render_opts *opts = job->opts;
  t_richedit *re = &job->re;
  std::FILE *dest_file = job->dest->file ? job->dest->file : job->out;
  std::jthread writer;
  int writer_errno = 0;
  bool writer_nomem = false;
  const bool may_follow = job->kind->follows && !job->themed && opts->writer_thread &&
                          std::thread::hardware_concurrency() >= 2 && (!opts->trace || output_is_staged(job->dest));
  if (may_follow) {
    try {
      writer = std::jthread([&] {
        try {
          job->kind->write(re, &job->doc, dest_file, &job->follow);
          writer_errno = errno;  // why a write failed, for the report below
        } catch (const std::bad_alloc &) {
          writer_nomem = true;
        }
      });
    } catch (const std::system_error &) {
      // no second thread to be had: written after the run
    }
  }
  const bool followed = writer.joinable();
  t_colour_run run;
  run.control = re;
  run.log_name = opts->trace ? trace_written_file(job->trace) : nullptr;
  run.log_opener = trace_file_open;
  if (followed) {
    run.line_hook = report_line;
    run.line_ctx = &job->follow;
  }
  bool run_nomem = false;
  try {
    // In a theme, each position shows the look of the category that
    // painted it last.
    const t_looks *looks = job->themed ? opts->theme.get() : nullptr;
    colour_in_looks(&run, job->script->data(), (int)job->script->size(), looks);
  } catch (const std::bad_alloc &) {
    run_nomem = true;  // the writer is stopped first
  }
  if (followed) {
    job->follow.end();
    writer.join();
    errno = writer_errno;
  }
  if (run_nomem || writer_nomem) throw std::bad_alloc();
  // A log that could not be created or written whole fails the render:
  // the output is not kept, and an earlier log stays.
  if (int log_errno = run_log_error(&run)) {
    output_discard(job->dest);
    trace_discard(job->trace);
    std::string reason = std::string("cannot write the trace log: ") + std::strerror(log_errno);
    return fail(job->err, job->trace->to_stdout ? "standard output" : quote_name(opts->trace), reason, RENDER_IO);
  }
  wm_setredraw(re, 1);
  if (job->themed) job->follow.formats = re->formats.size();

  if (!followed) {  // written now, as the same writer would have followed it
    job->follow.end();
    job->kind->write(re, &job->doc, dest_file, &job->follow);
  }
  return RENDER_OK;
}

// Puts the trace log and the output in place, or flushes standard output.
// 0, or the exit code.
static int put_in_place(t_render_job *job) {
  const t_render_opts *opts = job->opts;
  std::FILE *err = job->err;
  if (opts->trace && !trace_commit(job->trace, job->out)) {
    std::string reason = std::string("cannot write the trace log: ") + std::strerror(errno);
    output_discard(job->dest);
    return fail(err, job->trace->to_stdout ? "standard output" : quote_name(opts->trace), reason, RENDER_IO);
  }
  if (job->dest->file) {
    if (!output_commit(job->dest)) {
      std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
      return fail(err, quote_name(job->out_path), reason, RENDER_IO);
    }
    if (job->dest->owner_errno) {
      std::string note =
          std::string("its owner or group could not be kept: ") + std::strerror(job->dest->owner_errno);
      fail(err, quote_name(job->out_path), note, RENDER_OK);
    }
  } else if (std::fflush(job->out) != 0 || std::ferror(job->out)) {
    // A reader that quit early (a pager) ends the run quietly, as the
    // broken pipe's signal does where there is one.
    if (job->out == stdout && standard_output_reader_gone(errno)) return RENDER_READER_GONE;
    std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
    return fail(err, "standard output", reason, RENDER_IO);
  }
  return RENDER_OK;
}

// Loads, colours and writes, step by step; dest and trace are opened here
// and left for the caller to discard should an allocation fail on the way.
static int render_into(const t_render_opts *opts, std::FILE *out, std::FILE *err, t_output *dest,
                       t_trace_file *trace) {
  int rc = check_destinations(opts, err);
  if (rc != RENDER_OK) return rc;
  t_render_job job;
  job.opts = opts;
  job.out = out;
  job.err = err;
  job.dest = dest;
  job.trace = trace;
  job.from_stdin = std::strcmp(opts->input, "-") == 0;
  job.in_name = job.from_stdin ? "standard input" : quote_name(opts->input);
  job.out_path = (opts->output && std::strcmp(opts->output, "-") != 0) ? opts->output : nullptr;
  if ((rc = open_destinations(&job)) != RENDER_OK) return rc;
  if ((rc = load_into_control(&job)) != RENDER_OK) return rc;
  prepare_follow(&job);
  if ((rc = colour_and_write(&job)) != RENDER_OK) return rc;
  return put_in_place(&job);
}

int render(const t_render_opts *opts, std::FILE *out, std::FILE *err) {
  t_output dest;
  t_trace_file trace;
  try {
    return render_into(opts, out, err, &dest, &trace);
  } catch (const std::bad_alloc &) {
    output_discard(&dest);
    trace_discard(&trace);
    const bool from_stdin = std::strcmp(opts->input, "-") == 0;
    return fail(err, from_stdin ? "standard input" : quote_name(opts->input), "memory exhausted", RENDER_IO);
  }
}

}  // namespace kelvara
