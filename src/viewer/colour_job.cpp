#include "viewer/colour_job.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kelvara/colouring.h"
#include "kelvara/run.h"
#include "output/output_file.h"

namespace kelvara {

// Tells the window how far the run has got, and ends the run of a
// cancelled job at this line end.
static int report_line(void *ctx, int next) {
  t_colour_job *job = (t_colour_job *)ctx;
  job->coloured.store(next, std::memory_order_relaxed);
  return job->cancel.load(std::memory_order_relaxed);
}

void colour_job_init(t_colour_job *job, const std::string &path, std::string *text, const t_richedit *like,
                     const char *log_target, const std::string &encoding) {
  job->path = path;
  job->text.swap(*text);
  richedit_init(&job->re);
  job->re.face = like->face;
  job->re.height = like->height;
  job->re.weight = like->weight;
  job->log_target = log_target ? log_target : "";
  if (!encoding.empty()) {
    std::string why;
    job->charset.reset(charset_open(encoding.c_str(), &why));
    job->re.charset = job->charset.get();
  }
}

// The view's text and its document, made from the control's text alone.
static void load_view_text(t_colour_job *job) {
  view_prepare_text(&job->re, &job->shown);
  if (!job->cancel.load(std::memory_order_relaxed)) view_load(&job->re, &job->shown);
}

void colour_job_run(t_colour_job *job) {
  t_richedit *re = &job->re;
  wm_setredraw(re, 0);
  // The control shows the text before a NUL; a text without one it keeps as
  // it is, with no copy.
  std::string *script = wm_settext_take(re, &job->text) ? &re->text : &job->text;
  job->size = (long)script->size();

  // The view's text does not depend on the colours: it is made and loaded
  // into the view's document on a second thread while the run colours.
  // Both only read the control's text.
  std::jthread loading(load_view_text, job);

  // The log is written to an unnamed file that takes the log's name once
  // complete: a viewer ended by any signal leaves no log behind, and needs
  // no handler for it (see platform/files.h for systems without such
  // files). No log when it cannot be made.
  t_trace_file log;
  const bool logged = !job->log_target.empty() && trace_open(&log, job->log_target.c_str());

  t_colour_run run;
  run.control = re;
  run.log_name = logged ? trace_written_file(&log) : nullptr;
  run.log_opener = trace_file_open;
  run.line_hook = report_line;
  run.line_ctx = job;
  // The colouring gets every byte; the view shows the painted formats.
  colour_script(&run, script->data(), (int)script->size(), nullptr);
  job->cancelled = run_stopped(&run);
  std::string().swap(job->text);  // a copy was made: give the memory back

  if (logged) {
    // Only a whole log replaces the last one (not one cut short by a full disk).
    int whole = !job->cancelled && run_log_opened(&run) && run_log_error(&run) == 0;
    if (whole && trace_commit(&log, nullptr))
      job->log_written = 1;
    else
      trace_discard(&log);
  }
  loading.join();
  if (job->cancelled) {
    view_drop_load(nullptr, &job->shown);
    return;
  }
  re->redraw = 1;  // the view takes the model below, not through on_redraw
  view_prepare_styles(re, &job->shown);
}

}  // namespace kelvara
