// The engine's working part of a run (t_colour_run::work): what the scan
// keeps in the run while it goes on, and what the results read after it.
#pragma once

#include <memory>

#include "engine/trace.h"
#include "kelvara/run.h"

namespace kelvara {

typedef struct s_run_work {
  std::unique_ptr<t_log> log;  // made when a log is first asked for
  t_log *fd = nullptr;         // the log while it is written or after it was; null: none opened
  int nest_depth = 0;          // argument lists being scanned on a copy of the state
  int stopped = 0;             // 1 when the line hook ended the run
  // Set by an incremental colouring for its own runs: where it keeps the
  // record at line starts. Null in other runs.
  struct s_resume *resume = nullptr;
} t_run_work;

// run's working part, made when it has none yet (throws std::bad_alloc).
t_run_work *run_work(t_colour_run *run);

// The trace log the last run opened, or null: for checks of its counts.
inline const t_log *run_trace_log(const t_colour_run *run) { return run->work ? run->work->fd : nullptr; }

}  // namespace kelvara
