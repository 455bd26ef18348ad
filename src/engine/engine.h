// The colouring engine: entry, line scanner, token classifier, block rules
// and condition tracking.
#pragma once

#include "engine/state.h"
#include "engine/tables.h"

// Colours str[0, len) in hWndEdit and writes the trace log to log_name.
// str must hold a NUL at str[len]; it is changed one byte at a time during
// the run and is unchanged afterwards. Returns 0, or -1 without touching
// anything when str is null or len is negative.
int line_to_tok(char *str, int len);

// Called by the outermost scan each time it leaves a line for good, with
// the position where it goes on: from then on no span is painted, and no
// byte of the text is changed, before that position (it may lie past the
// end of the text). Lets a reader of the control follow the run.
typedef void (*t_line_hook)(int next);
extern t_line_hook line_hook;

// The main loop, from mse->i to the end of the text. Returns -1 at the end of
// the text (after closing the log in the outermost scan); a nested scan
// (mse->ident 1) returns the offset after the ')' that closes its list.
int line_to_tok1(char *str, int len, t_mse *mse);

// Classifies and colours one token [mse->j, mse->i), moving the state.
void parse_tok(char *str, t_mse *mse);

// Block rules for "{", the pipe token and "}", and the post-token step.
void block_open(t_mse *mse);
void block_pipe(t_mse *mse);
void block_close(t_mse *mse);
void post_token(const char *str, t_mse *mse);

// Rules shared by the classifier and the post-token step.
void keyword_rule(const char *str, t_mse *mse);
int is_comment_word(const char *str);
void style(t_mse *mse, int cat);
