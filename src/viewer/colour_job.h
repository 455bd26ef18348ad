// One colouring run of the viewer as a job that runs on a worker thread: it
// owns the loaded text, the control model the run paints, and the trace log
// it writes under a temporary name; the window takes the result once the run
// has ended. A job can be cancelled while it runs: it then stops at the next
// line end, and its colours and its trace log are thrown away.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kelvara/richedit.h"
#include "kelvara/textcodec.h"
#include "viewer/view.h"

namespace kelvara {

typedef struct s_colour_job {
  std::string path;  // the script
  std::string text;  // the loaded script; empty once the control holds it
  t_richedit re;     // the control model the run paints
  // The encoding chosen by name, the job's own (re.charset points to it).
  std::unique_ptr<t_charset, void (*)(t_charset *)> charset{nullptr, charset_close};
  t_view_data shown;              // the view's text and styles, made after the run
  std::string log_target;         // where the trace log goes; empty: no log
  std::atomic<int> cancel{0};     // set by the window: stop at the next line end
  std::atomic<long> coloured{0};  // positions the run has left for good
  long size = 0;                  // positions the run colours
  int cancelled = 0;              // 1 when the run stopped early
  int log_written = 0;            // 1 when the trace log was put in place
} t_colour_job;

// Prepares job for path and its loaded text (taken over): its control gets
// the default character format of like, the run's trace log goes to
// log_target (null: none), and the text is read in the encoding called
// encoding (empty: UTF-8 where well formed, Windows-1252 elsewhere; an
// encoding that cannot be opened counts as empty).
void colour_job_init(t_colour_job *job, const std::string &path, std::string *text, const t_richedit *like,
                     const char *log_target, const std::string &encoding);

// Runs the job to its end or until it is cancelled: colours the text in
// job->re, writes the trace log to a temporary file next to its target and
// renames it into place when the run ends (removes it when cancelled), and
// makes the view's data. The view's text, and its document when job->shown
// has a loader (view_start_load), are made on a second thread meanwhile.
// Meant for a worker thread: the job colours on a run of its own and shares
// nothing with other jobs.
void colour_job_run(t_colour_job *job);

}  // namespace kelvara
