#include "viewer_core/colour_job.h"

#include <cstring>

#include "kelvara/colouring.h"
#include "kelvara/run.h"
#include "output/output_file.h"
#include "platform/files.h"
#include "viewer_core/open_rules.h"

namespace kelvara {

// Tells the window how far the run has got, and ends the run of a
// cancelled job at this line end.
static int report_line(void *ctx, int next) {
  t_colour_job *job = (t_colour_job *)ctx;
  job->coloured.store(next, std::memory_order_relaxed);
  return job->cancel.load(std::memory_order_relaxed);
}

void viewer_control_init(t_richedit *re) {
  richedit_init(re);
  CHARFORMAT2 cf;
  std::memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_WEIGHT;
  std::strcpy(cf.szFaceName, "verdana");
  cf.yHeight = 160;
  cf.wWeight = 40;
  em_setcharformat(re, SCF_DEFAULT, &cf);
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

void colour_job_init_path(t_colour_job *job, const std::string &path, const t_richedit *like,
                          const char *log_target, const std::string &encoding) {
  std::string none;
  colour_job_init(job, path, &none, like, log_target, encoding);
  job->read_on_worker = 1;
}

static void load_view(t_colour_job *job) {
  if (job->hooks.load) job->hooks.load(job);
}

void colour_job_run(t_colour_job *job) {
  t_richedit *re = &job->re;
  if (job->read_on_worker && !read_for_view(job->path, &job->text)) {
    job->refused = job->cancelled = 1;
    if (job->hooks.dropped) job->hooks.dropped(job);
    return;
  }
  wm_setredraw(re, 0);
  // The control shows the text before a NUL; a text without one it keeps as
  // it is, with no copy.
  std::string *script = wm_settext_take(re, &job->text) ? &re->text : &job->text;
  job->size = (long)script->size();

  // The view's text does not depend on the colours: the viewer makes it on
  // a second thread while the run colours. Both only read the control's
  // text. Joined when this scope ends, before the run's result is used.
  {
    std::jthread loading;
    if (job->hooks.load) loading = std::jthread(load_view, job);

    // The log is written to an unnamed file that takes the log's name once
    // complete: a viewer ended by any signal leaves no log behind, and needs
    // no handler for it (see platform/files.h for systems without such
    // files). No log when it cannot be made.
    t_trace_file log;
    const bool logged = !job->log_target.empty() && trace_open(&log, job->log_target.c_str());
    if (!job->log_target.empty() && !logged) job->log_failed = 1;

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
      if (whole && trace_commit(&log, nullptr)) {
        job->log_written = 1;
      } else {
        trace_discard(&log);
        if (!job->cancelled) job->log_failed = 1;
      }
    }
  }
  if (job->cancelled) {
    if (job->hooks.dropped) job->hooks.dropped(job);
    return;
  }
  re->redraw = 1;  // the view takes the model below, not through on_redraw
  if (job->hooks.done) job->hooks.done(job);
}

const char *log_target_for(const char *log_name, const char *script) {
  if (!log_name || !*log_name) return nullptr;
  if (same_file(log_name, script)) return nullptr;
  return log_name;
}

void worker_start(t_colour_worker *w, std::shared_ptr<t_colour_job> job,
                  std::function<void(const std::shared_ptr<t_colour_job> &)> ended) {
  worker_cancel(w);
  w->job = job;
  w->thread = std::jthread([job, ended] {
    colour_job_run(job.get());
    job->ended.store(1);
    if (ended) ended(job);
  });
}

std::shared_ptr<t_colour_job> worker_cancel(t_colour_worker *w) {
  if (w->job) w->job->cancel.store(1);
  return worker_take(w);
}

std::shared_ptr<t_colour_job> worker_take(t_colour_worker *w) {
  w->thread = std::jthread();  // joins the run, if one goes on
  std::shared_ptr<t_colour_job> done;
  done.swap(w->job);
  return done;
}

}  // namespace kelvara
