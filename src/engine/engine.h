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

// The end of a scan step: a re-scan of a header line is over once the state
// is back in command position or at top level.
inline void end_step(t_mse *mse) {
  if (mse->redraw == 1 && (mse->state == ST_CMD || mse->state == ST_LINE || mse->state == ST_TOP)) mse->redraw = 0;
}

// The record a run starts from, at the start of the text.
void initial_record(t_mse *mse, t_colour_run *run);

// A run of the outermost scan from the record *from (its position
// included), for an incremental colouring: no trace log is written. Returns
// 0, or -1 when str is null or len negative.
int colour_resume(t_colour_run *run, char *str, int len, const t_mse *from);

// Called by the outermost scan of a run with a resume set (in its working
// part, engine/run_work.h), at each line end with the record at the next
// line's start: 1 ends the run there. resume_reach tells it how far the scan read where it then reads
// less far: a condition look-ahead, a re-scan going back.
int resume_line(struct s_resume *resume, const t_mse *mse);
void resume_reach(struct s_resume *resume, int pos);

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
