// A colouring run: the value that owns everything one run of the engine
// touches (the control it paints, its trace log, its hooks, the engine's
// working part), and the entry that colours a script with it. Runs on separate
// values share nothing, so several may go on at once on separate threads.
#pragma once

#include <cstdio>
#include <memory>

#include "kelvara/categories.h"
#include "kelvara/richedit.h"

namespace kelvara {

// Called by the outermost scan each time it leaves a line for good, with
// the position where it goes on: from then on no span is painted, and no
// byte of the text is changed, before that position (it may lie past the
// end of the text). Lets a reader of the control follow the run. Returns 0
// to go on, anything else to end the run there: colour_run then closes the
// log (complete up to that line) and returns with the text as it was given;
// run_stopped tells it apart from a run that reached the end.
typedef int (*t_line_hook)(void *ctx, int next);
// Called with every span that the run paints, before it is painted, with its
// bounds as the engine passed them (before the control clamps them).
typedef void (*t_span_hook)(void *ctx, int min, int max);
// Called for every span that a category paints (a CAT_* index), before the
// span itself; spans in the default colours have no category and no call.
typedef void (*t_category_hook)(void *ctx, int min, int max, int category);
// Called each time the outermost scan counts a brace token ("{" or "}"),
// with the token's position and the brace depth after it (below zero after
// a "}" that closes nothing).
typedef void (*t_brace_hook)(void *ctx, int pos, int depth);

// Opens the trace log's file, name, for writing, emptied, as
// std::fopen(name, "wb") does; returns null with errno set when it cannot.
// Lets a program open the log as its system needs (on Windows, so that the
// file may be removed while it is open).
typedef std::FILE *(*t_log_opener)(void *ctx, const char *name);

// What the engine keeps in a run while it goes on and after it (the trace
// log and its buffer, the nesting depth, how the run ended): its own, read
// through the results below.
struct s_run_work;
struct s_run_work_free {
  void operator()(struct s_run_work *work) const;
};

typedef struct s_colour_run {
  // Set by the caller before the run.
  t_richedit *control = nullptr;      // the control painted; null paints nothing
  const char *log_name = nullptr;     // the trace log's path, emptied first; null: no log
  t_log_opener log_opener = nullptr;  // opens log_name; null: std::fopen(log_name, "wb")
  void *log_opener_ctx = nullptr;
  t_line_hook line_hook = nullptr;
  void *line_ctx = nullptr;
  t_span_hook span_hook = nullptr;
  void *span_ctx = nullptr;
  t_category_hook category_hook = nullptr;
  void *category_ctx = nullptr;
  t_brace_hook brace_hook = nullptr;
  void *brace_ctx = nullptr;

  // The engine's own, made by the first run and kept for the next (the
  // trace log's buffer is reused).
  std::unique_ptr<struct s_run_work, s_run_work_free> work;
} t_colour_run;

// Colours str[0, len) in run->control, writing the trace log to
// run->log_name (opened by run->log_opener when it is set). str must hold a
// NUL at str[len]; it is changed one byte at a time during the run and is
// unchanged afterwards. Returns 0, or -1 without touching anything when str
// is null, or len is negative or passes LOAD_MAX (kelvara/load.h, the
// largest text the loaders take). A run may be used again for another
// script; each call starts afresh.
int colour_run(t_colour_run *run, char *str, int len);

// Results of the last colour_run.
// 1 when the line hook ended it before the end of the text.
int run_stopped(const t_colour_run *run);
// 1 when a log was asked for (log_name set) and its file was created.
int run_log_opened(const t_colour_run *run);
// 0 when no log was asked for, or when it was created and every write,
// flush and close of it succeeded; otherwise the errno of what failed first
// (creating it included).
int run_log_error(const t_colour_run *run);

// This thread's default run, the one line_to_tok uses: no control, the log
// "debug.txt" in the current directory. A caller may set its fields.
t_colour_run *default_colour_run();

// colour_run on this thread's default run.
int line_to_tok(char *str, int len);

}  // namespace kelvara
