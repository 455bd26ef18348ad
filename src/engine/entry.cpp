#include <cstddef>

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

  run->nest_depth = 0;
  run->stopped = 0;
  // null when it cannot be created: colour without a log
  if (run->log_name && !run->log) run->log.reset(new t_log);
  run->fd = run->log && log_open(run->log.get(), run->log_name, run->log_opener, run->log_opener_ctx)
                ? run->log.get()
                : nullptr;
  line_to_tok1(str, len, &mse);
  return 0;
}

int colour_resume(t_colour_run *run, char *str, int len, const t_mse *from) {
  if (!str || len < 0) return -1;
  t_mse mse = *from;
  mse.run = run;
  end_step(&mse);  // the end of the step that left the line
  run->nest_depth = 0;
  run->stopped = 0;
  run->fd = nullptr;  // the trace log is written by whole runs only
  line_to_tok1(str, len, &mse);
  return 0;
}

int run_stopped(const t_colour_run *run) { return run->stopped; }

int run_log_opened(const t_colour_run *run) { return run->fd != nullptr; }

int run_log_error(const t_colour_run *run) { return run->log ? run->log->error : 0; }

void s_log_free::operator()(s_log *log) const { delete log; }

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
