// Block rules for "{", the pipe token and "}", and the post-token step that
// carries if, elseif and while conditions from their keyword to their command
// (docs/engine.md, section 4).
#include "engine/predicates.h"
#include "engine/engine.h"

namespace kelvara {

// Tells the run's brace hook of a brace the outermost scan counted.
static void report_brace(const t_mse *mse) {
  const t_colour_run *run = mse->run;
  if (mse->ident == 0 && run->brace_hook) run->brace_hook(run->brace_ctx, mse->j, mse->br[0]);
}

void block_open(t_mse *mse) {
  if (mse->state == ST_HEAD && mse->j_redraw >= 0) mse->j_redraw = -1;  // no re-scan
  if (mse->redraw == 0) {  // a re-scan does not count braces again
    mse->br[0]++;
    report_brace(mse);
  }
  if (mse->state == ST_MENU) {
    mse->menu++;
    mse->state = ST_ARGS;
    return;
  }
  if (mse->menu == 1) mse->menu = 2;
  mse->state = ST_CMD;
}

void block_pipe(t_mse *mse) {
  mse->var = 0;
  mse->state = ST_CMD;
}

void block_close(t_mse *mse) {
  if (mse->redraw == 0) {
    mse->br[0]--;
    report_brace(mse);
  }
  if (mse->br[0] == 0) mse->menu = 0;
}

// The token right after a complete condition is the condition's command.
static void condition_command(const char *str, t_mse *mse) {
  if (is_keyword(str)) {
    style(mse, CAT_KEYWORD);
    keyword_rule(str, mse);
  } else if (is_comment_word(str)) {
    // A comment in place of the command: in command position the scanner
    // colours it to the next '|' or the line end, and a command may follow
    // the '|'.
    mse->state = ST_CMD;
  } else {
    style(mse, CAT_COMMAND);
    mse->state = ST_ARGS;
  }
}

// A combinator opens the next condition, whose first operand may be negated.
static int combinator(const char *str, t_mse *mse) {
  if (!is_ifcomb(str)) return 0;
  mse->state = ST_COND;
  mse->exclif = 1;
  return 1;
}

void post_token(const char *str, t_mse *mse) {
  switch (mse->state) {
    case ST_PAREN_END:
    case ST_BARE_END:
      if (!combinator(str, mse)) condition_command(str, mse);
      break;
    case ST_BARE_LHS:
      mse->state = ST_BARE_OP;
      break;
    case ST_PAREN:
      if (!combinator(str, mse)) mse->exclif = 0;
      break;
    case ST_BARE_OP:
      if (!combinator(str, mse)) mse->state = ST_BARE_RHS;
      break;
    case ST_BARE_RHS:
      mse->state = ST_BARE_END;
      break;
  }
}

}  // namespace kelvara
