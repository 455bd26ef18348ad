#include <cstddef>

#include "engine/run_work.h"
#include "engine/trace.h"
#include "engine/engine.h"
#include "kelvara/load.h"

namespace kelvara {

void initial_record(t_mse *mse, t_colour_run *run) {
  mse->i = 0;
  mse->j = 0;
  mse->j_redraw = -1;
  mse->br[0] = 0;
  mse->br[1] = 0;
  mse->br[2] = 0;
  mse->redraw = 0;
  mse->menu = 0;
  mse->nl = 1;
  mse->state = ST_TOP;
  mse->exclif = 0;
  mse->cut = 0;
  mse->var = 0;
  mse->ident = 0;
  mse->save = 0;
  mse->run = run;
}

int colour_run(t_colour_run *run, char *str, int len) {
  // A size that did not fit an int, or a text longer than the largest the
  // loaders take: nothing to colour.
  if (!str || len < 0 || (std::size_t)len > LOAD_MAX) return -1;

  t_mse mse;
  initial_record(&mse, run);

  t_run_work *work = run_work(run);
  work->nest_depth = 0;
  work->stopped = 0;
  if (run->log_name && !work->log) work->log.reset(new t_log);
  // null when it cannot be created: colour without a log
  work->fd = work->log && log_open(work->log.get(), run->log_name, run->log_opener, run->log_opener_ctx)
                 ? work->log.get()
                 : nullptr;
  line_to_tok1(str, len, &mse);
  return 0;
}

int colour_resume(t_colour_run *run, char *str, int len, const t_mse *from) {
  if (!str || len < 0) return -1;
  t_mse mse = *from;
  mse.run = run;
  end_step(&mse);  // the end of the step that left the line
  t_run_work *work = run_work(run);
  work->nest_depth = 0;
  work->stopped = 0;
  work->fd = nullptr;  // the trace log is written by whole runs only
  line_to_tok1(str, len, &mse);
  return 0;
}

t_run_work *run_work(t_colour_run *run) {
  if (!run->work) run->work.reset(new t_run_work);
  return run->work.get();
}

void s_run_work_free::operator()(s_run_work *work) const { delete work; }

int run_stopped(const t_colour_run *run) { return run->work ? run->work->stopped : 0; }

int run_log_opened(const t_colour_run *run) { return run->work && run->work->fd != nullptr; }

int run_log_error(const t_colour_run *run) { return run->work && run->work->log ? run->work->log->error : 0; }

t_colour_run *default_colour_run() {
  // One per thread, so that no state is shared between threads; made with
  // the log the entry has always written.
  thread_local t_colour_run run = [] {
    t_colour_run r;
    r.log_name = "debug.txt";
    return r;
  }();
  return &run;
}

int line_to_tok(char *str, int len) { return colour_run(default_colour_run(), str, len); }

}  // namespace kelvara
