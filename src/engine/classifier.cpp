// The token classifier: the first rule of the chain whose test holds styles
// the token and moves the state; then the post-token step follows conditions.
// Rules are numbered as in docs/engine.md, section 3.
#include "engine/predicates.h"
#include "platform/simd.h"
#include "engine/colortext.h"
#include "engine/run_work.h"
#include "engine/trace.h"
#include "engine/engine.h"

namespace kelvara {

void style(t_mse *mse, int cat) {
  t_colour_run *run = mse->run;
  if (run->category_hook) run->category_hook(run->category_ctx, mse->j, mse->i, cat);
  color_category(mse->j, mse->i, cat, run);
}

int is_comment_word(const char *str) { return (str[0] == ';' || is_word(str, "rem")) ? 1 : 0; }

// "if", "elseif", "while" open a condition; "else" is followed by a command;
// every other keyword by its arguments.
void keyword_rule(const char *str, t_mse *mse) {
  if (is_word(str, "if") || is_word(str, "elseif") || is_word(str, "while"))
    mse->state = ST_COND;
  else if (is_word(str, "else"))
    mse->state = ST_CMD;
  else
    mse->state = ST_ARGS;
}

// After a value token: the rest of a command is its arguments, except in
// headers, menus and the operand states of conditions.
static void argument_rule(t_mse *mse) {
  if (mse->menu != 0) return;
  switch (mse->state) {
    case ST_ON:
    case ST_HEAD:
    case ST_MENU:
    case ST_BARE_LHS:
    case ST_PAREN:
    case ST_BARE_OP:
    case ST_BARE_RHS:
      return;
    default:
      mse->state = ST_ARGS;
  }
}

// Rule 21: a word where a command may stand.
static void command_position_rule(const char *str, t_mse *mse) {
  if (is_keyword(str)) {
    keyword_rule(str, mse);
    style(mse, CAT_KEYWORD);
  } else if (!is_comment_word(str)) {
    style(mse, CAT_COMMAND);
    mse->state = ST_ARGS;
  }
}

// Rule 18: the first word after a menu item's ':'.
static void menu_command_rule(const char *str, t_mse *mse) {
  if (is_keyword(str)) {
    style(mse, CAT_KEYWORD);
    keyword_rule(str, mse);
  } else {
    style(mse, CAT_COMMAND);
    mse->state = ST_ARGS;
  }
  mse->menu = 3;
}

// Rule 22: during a re-scan, a token without a category loses its header colour.
static void default_colour_rule(t_mse *mse) { ColorText(mse->j, mse->i, def_color, def_bcolor, 0, mse->run); }

// The first bytes of the tokens that some rule tests for whatever the state.
struct rule_first_bytes {
  static constexpr t_byte_range ranges[] = {{'$', '$'}, {'%', '%'}, {'@', '@'}, {':', ':'},
                                            {'{', '{'}, {'|', '|'}, {'}', '}'}};
};
static constexpr const auto &rule_first_byte = byte_class_table<rule_first_bytes>;

// Rules 1 to 22 in order: value tokens (1-3), definition words at top level
// (4-9), a label (10), ':' (11), block tokens (12-13), then by state and
// menu phase (14-21), and the default colours of a re-scan (22).
static void rule_chain(const char *str, t_mse *mse) {
  int state = mse->state;
  // Most tokens are words among a command's arguments: there no rule holds
  // unless the word starts with a sigil, ':' or a block byte (rules 1-3, 10-13;
  // 4-9 and 14-21 need another state or menu phase, 22 a re-scan).
  if (state == ST_ARGS && (mse->menu | mse->redraw) == 0 && !rule_first_byte[(unsigned char)str[0]]) return;
  if (is_ident(str)) {
    style(mse, CAT_IDENT);
    if (str[1] == '&' && str[2] == 0)  // "$&"
      mse->cut = 1;
    else
      argument_rule(mse);
  } else if (is_var(str)) {
    style(mse, CAT_VAR);
    argument_rule(mse);
  } else if (is_win(str)) {
    style(mse, CAT_WINDOW);
    argument_rule(mse);
  } else if (is_raw(str, state)) {
    style(mse, CAT_RAW);
    mse->state = ST_HEAD;
  } else if (is_ctcp(str, state)) {
    style(mse, CAT_CTCP);
    mse->state = ST_HEAD;
  } else if (is_eventdef(str, state)) {
    style(mse, CAT_ON);
    mse->state = ST_ON;
  } else if (is_dialogdef(str, state)) {
    style(mse, CAT_DIALOG);
    mse->state = ST_DIALOG;
  } else if (is_aliasdef(str, state)) {
    style(mse, CAT_ALIAS);
    mse->state = ST_ALIAS;
  } else if (is_menudef(str, state)) {
    style(mse, CAT_MENU);
    mse->state = ST_MENU;
  } else if (is_goto(str, state)) {
    style(mse, CAT_LABEL);
    if (mse->menu == 0) mse->state = ST_ARGS;
  } else if (str[0] == ':' && str[1] == 0) {
    if (mse->menu == 1) mse->menu = 2;
  } else if (is_acc_g(str)) {
    block_open(mse);
  } else if (is_pipe(str)) {
    block_pipe(mse);
  } else if (is_acc_d(str)) {
    block_close(mse);
  } else if (state == ST_MENU) {
    style(mse, CAT_MENU_TARGET);
  } else if (state == ST_ALIAS && str[0] != '-') {
    style(mse, CAT_ALIAS_NAME);
    mse->state = ST_CMD;
  } else if (state == ST_DIALOG && str[0] != '-') {
    style(mse, CAT_DIALOG_NAME);
    mse->state = ST_CMD;
  } else if (mse->menu == 1) {
    style(mse, CAT_MENU_LABEL);
  } else if (mse->menu == 2) {
    menu_command_rule(str, mse);
  } else if (state == ST_ON) {
    style(mse, CAT_EVENT_NAME);
    mse->state = ST_HEAD;
  } else if (state == ST_HEAD) {
    style(mse, CAT_EVENT_HEAD);
  } else if ((state == ST_CMD && str[0] != '{' && str[0] != '}') || (state == ST_LINE && str[0] != '}')) {
    command_position_rule(str, mse);
  } else if (mse->redraw == 1) {
    default_colour_rule(mse);
  }
}

void parse_tok(char *str, t_mse *mse) {
  log_tok(mse->run->work->fd, str, mse);
  rule_chain(str, mse);
  if (mse->ident == 0) post_token(str, mse);
}

}  // namespace kelvara
