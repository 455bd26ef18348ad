#include "viewer/colour_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kelvara/run.h"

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

// A temporary file for the trace log in the directory of target; empty when
// none can be made (the run then writes no log).
static std::string temp_log_name(const std::string &target) {
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = dir + ".kelvara-log-XXXXXX";
  int f = mkstemp(name.data());
  if (f < 0) return std::string();
  fchmod(f, 0644);  // as the log is made when written directly
  close(f);
  return name;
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

  std::string temp_log = job->log_target.empty() ? "" : temp_log_name(job->log_target);

  t_colour_run run;
  run.control = re;
  run.log_name = temp_log.empty() ? nullptr : temp_log.c_str();
  run.line_hook = report_line;
  run.line_ctx = job;
  colour_run(&run, script->data(), (int)script->size());  // the colouring gets every byte
  job->cancelled = run_stopped(&run);
  std::string().swap(job->text);  // a copy was made: give the memory back

  if (!temp_log.empty()) {
    // Only a whole log replaces the last one (not one cut short by a full disk).
    int whole = !job->cancelled && run_log_opened(&run) && run_log_error(&run) == 0;
    if (whole && std::rename(temp_log.c_str(), job->log_target.c_str()) == 0)
      job->log_written = 1;
    else
      std::remove(temp_log.c_str());
  }
  loading.join();
  if (job->cancelled) {
    view_drop_load(nullptr, &job->shown);
    return;
  }
  re->redraw = 1;  // the view takes the model below, not through on_redraw
  view_prepare_styles(re, &job->shown);
}
