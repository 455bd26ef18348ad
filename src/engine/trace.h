// The trace log: one line per token, per painted span and per scanner
// decision, in fixed French formats. Written as a text-mode stream: every
// line feed reaches the file as CR LF, any other byte as it is.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "kelvara/run.h"

namespace kelvara {

// A run's trace log.
typedef struct s_log {
  std::FILE *file = nullptr;
  int open = 0;         // 1 between log_open and log_close
  char *buf = nullptr;  // pending bytes, written in large blocks
  std::size_t n = 0;
  std::vector<char> room;  // the buffer, made when a log is first opened
  int error = 0;           // errno of the first write, flush or close that failed; 0 none
  // Counts for checks: how often the log was closed, and how many lines were
  // offered after it was closed (and dropped).
  int closes = 0;
  long late_writes = 0;
} t_log;

// Opens name for writing (emptied) into log, closing a log it still held,
// through opener (with ctx) when it is given; returns 1, or 0 when name is
// null or the file cannot be created (its errno in log->error). Every failed
// write, flush or close from then on is kept in log->error (the first one's
// errno). A log that was closed takes no more lines; a null log takes none
// either.
int log_open(t_log *log, const char *name, t_log_opener opener = nullptr, void *ctx = nullptr);
// Writes out what is pending and closes the file; a second call does nothing.
void log_close(t_log *log);

struct s_mse;

// Each line is written by a function of its own; the inline forms below
// test for a log first, so that a run without one pays a branch per line.
void log_tok_line(t_log *log, const char *str, const struct s_mse *mse);
void log_span_line(t_log *log, int min, int max, int color);
void log_empty_line(t_log *log, char c, int i, int j, int state, int save, int br0, int br1);
void log_comma_line(t_log *log, int ident);
void log_nest1_line(t_log *log, int br1);
void log_nest2_line(t_log *log, int i, int br1);
void log_nest3_line(t_log *log, int i, int br1);

// "str = %s - state : %d - br[0] = %d - br[1] = %d - menu : %d if : %d\n"
inline void log_tok(t_log *log, const char *str, const struct s_mse *mse) {
  if (log) log_tok_line(log, str, mse);
}
// "color de %d a %d couleur %d\n"
inline void log_span(t_log *log, int min, int max, int color) {
  if (log) log_span_line(log, min, max, color);
}
// "pas parse tok str[mse->i] = %c avec i = %d et j = %d, state : %d et save = %d, br[0] = %d et br[1] = %d\n"
inline void log_empty(t_log *log, char c, int i, int j, int state, int save, int br0, int br1) {
  if (log) log_empty_line(log, c, i, j, state, save, br0, br1);
}
// "mse->ident = %d\n"
inline void log_comma(t_log *log, int ident) {
  if (log) log_comma_line(log, ident);
}
// "line to tok avant avant br[1] = %d\n"
inline void log_nest1(t_log *log, int br1) {
  if (log) log_nest1_line(log, br1);
}
// "line to tok i avant = %d br[1] = %d\n"
inline void log_nest2(t_log *log, int i, int br1) {
  if (log) log_nest2_line(log, i, br1);
}
// "line to tok apr\xE9s i = %d br[1] = %d\n"
inline void log_nest3(t_log *log, int i, int br1) {
  if (log) log_nest3_line(log, i, br1);
}

}  // namespace kelvara
