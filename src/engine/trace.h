// The trace log: one line per token, per painted span and per scanner
// decision, in fixed French formats. Written as a text-mode stream: every
// line feed reaches the file as CR LF, any other byte as it is.
#pragma once

#include "kelvara/run.h"  // t_log

// Opens name for writing (emptied) into log, closing a log it still held;
// returns 1, or 0 when name is null or the file cannot be created (its
// errno in log->error). Every failed write, flush or close from then on is
// kept in log->error (the first one's errno). A log that was closed takes no more lines; a null log
// takes none either.
int log_open(t_log *log, const char *name);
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
