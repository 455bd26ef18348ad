// The colouring engine: entry, line scanner, token classifier, block rules
// and condition tracking.
#pragma once

#include "engine/state.h"
#include "engine/tables.h"
#include "kelvara/run.h"

namespace kelvara {

// The main loop, from mse->i to the end of the text. Returns -1 at the end of
// the text, or where the line hook ends the run (after closing the log in
// the outermost scan); a nested scan (mse->ident 1) returns the offset
// after the ')' that closes its list.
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
// Paints the current token in category cat, telling the category hook.
void style(t_mse *mse, int cat);

}  // namespace kelvara
