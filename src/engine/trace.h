// The trace log: one line per token, per painted span and per scanner
// decision, in fixed French formats. Written as a text-mode stream: every
// line feed reaches the file as CR LF, any other byte as it is.
#pragma once

#include <cstdio>

typedef struct s_log {
  std::FILE *file;
  int open;         // 1 between log_open and log_close
  char *buf;        // pending bytes, written in large blocks
  std::size_t n;
  // Counts for checks: how often the log was closed, and how many lines were
  // offered after it was closed (and dropped).
  int closes;
  long late_writes;
} t_log;

// The stream of the running (or last) colouring run; null when no log could
// be opened. After log_close it still points to the closed log, which takes
// no more lines.
extern t_log *fd;
// The file that a colouring run opens: "debug.txt" in the current directory
// unless a caller chooses another; null for no log at all.
extern const char *log_name;

// Opens name for writing (emptied); null when it cannot be created.
t_log *log_open(const char *name);
// Writes out what is pending and closes the file; a second call does nothing.
void log_close(t_log *log);

struct s_mse;

// "str = %s - state : %d - br[0] = %d - br[1] = %d - menu : %d if : %d\n"
void log_tok(t_log *log, const char *str, const struct s_mse *mse);
// "color de %d a %d couleur %d\n"
void log_span(t_log *log, int min, int max, int color);
// "pas parse tok str[mse->i] = %c avec i = %d et j = %d, state : %d et save = %d, br[0] = %d et br[1] = %d\n"
void log_empty(t_log *log, char c, int i, int j, int state, int save, int br0, int br1);
// "mse->ident = %d\n"
void log_comma(t_log *log, int ident);
// "line to tok avant avant br[1] = %d\n"
void log_nest1(t_log *log, int br1);
// "line to tok i avant = %d br[1] = %d\n"
void log_nest2(t_log *log, int i, int br1);
// "line to tok apr\xE9s i = %d br[1] = %d\n"
void log_nest3(t_log *log, int i, int br1);
