// One colouring run of a viewer as a job that runs on a worker thread: it
// owns the loaded text, the control model the run paints, and the trace log
// it writes under a temporary name; the window takes the result once the run
// has ended. A job can be cancelled while it runs: it then stops at the next
// line end, and its colours and its trace log are thrown away. The job knows
// no toolkit: what a viewer makes of the text for its view is done through
// the job's view hooks.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kelvara/richedit.h"
#include "kelvara/textcodec.h"

namespace kelvara {

struct s_colour_job;

// Makes *re the empty control of a viewer's window, in the script view's
// default format (verdana, 8 points, weight 40); a job's control takes its
// face, height and weight from it.
void viewer_control_init(t_richedit *re);

// What a viewer makes of a job's text for its view, each called on the
// worker: load while the run colours, on a second thread (it may read
// re.text only, and should stop early once cancel is set); done after a
// whole run; dropped after a cancelled one. Any may be null.
typedef struct s_view_hooks {
  void (*load)(struct s_colour_job *job) = nullptr;
  void (*done)(struct s_colour_job *job) = nullptr;
  void (*dropped)(struct s_colour_job *job) = nullptr;
} t_view_hooks;

typedef struct s_colour_job {
  std::string path;  // the script
  std::string text;  // the loaded script; empty once the control holds it
  t_richedit re;     // the control model the run paints
  // The encoding chosen by name, the job's own (re.charset points to it).
  std::unique_ptr<t_charset, void (*)(t_charset *)> charset{nullptr, charset_close};
  t_view_hooks hooks;             // the viewer's view of the text
  void *view = nullptr;           // the viewer's data for the hooks
  std::string log_target;         // where the trace log goes; empty: no log
  std::atomic<int> cancel{0};     // set by the window: stop at the next line end
  std::atomic<long> coloured{0};  // positions the run has left for good
  long size = 0;                  // positions the run colours
  std::atomic<int> ended{0};      // set on the worker once the run is over
  int cancelled = 0;              // 1 when the run stopped early
  int read_on_worker = 0;         // 1: the job reads path itself, on the worker
  int refused = 0;                // 1 when that read refused the file (nothing coloured)
  int log_written = 0;            // 1 when the trace log was put in place
  int log_failed = 0;             // 1 when a log was asked for and could not be written
} t_colour_job;

// Prepares job for path and its loaded text (taken over): its control gets
// the default character format of like, the run's trace log goes to
// log_target (null: none), and the text is read in the encoding called
// encoding (empty: UTF-8 where well formed, Windows-1252 elsewhere; an
// encoding that cannot be opened counts as empty).
void colour_job_init(t_colour_job *job, const std::string &path, std::string *text, const t_richedit *like,
                     const char *log_target, const std::string &encoding);

// The same for a job that reads path itself when it runs, on the worker,
// so that the window's thread never waits for a large file: a file that is
// then refused ends the job with refused set, and nothing coloured.
void colour_job_init_path(t_colour_job *job, const std::string &path, const t_richedit *like,
                          const char *log_target, const std::string &encoding);

// Runs the job to its end or until it is cancelled: colours the text in
// job->re, writes the trace log to a temporary file next to its target and
// renames it into place when the run ends (removes it when cancelled), and
// calls the view's hooks. Meant for a worker thread: the job colours on a
// run of its own and shares nothing with other jobs.
void colour_job_run(t_colour_job *job);

// Where the trace log of a run on script goes: log_name, unless that is
// the script itself (the script is never written to) or none is wanted
// (null); null for no log.
const char *log_target_for(const char *log_name, const char *script);

// The worker of a window: one job at a time on a thread of its own, which
// is joined when the job is cancelled, taken or the worker goes.
typedef struct s_colour_worker {
  std::shared_ptr<t_colour_job> job;  // the running or ended job, or none
  std::jthread thread;
} t_colour_worker;

// Starts job on w's thread, cancelling the one before; ended(job) is then
// called on that thread once the run is over (whole or cancelled), where
// a window posts itself a message to show it.
void worker_start(t_colour_worker *w, std::shared_ptr<t_colour_job> job,
                  std::function<void(const std::shared_ptr<t_colour_job> &)> ended);
// Stops the running job, if any, and waits for it; returns it (null when
// there was none), its run cancelled or ended.
std::shared_ptr<t_colour_job> worker_cancel(t_colour_worker *w);
// Waits for the job to end and hands it over (null when there is none);
// the worker is then free.
std::shared_ptr<t_colour_job> worker_take(t_colour_worker *w);

}  // namespace kelvara
