// The line scanner: cuts the text into tokens in place, hands each to the
// classifier, and does what the classifier leaves to it: comments, "var",
// identifier argument lists, the condition look-ahead, brackets and line
// ends with the re-scan of one-line header definitions. Its steps are
// numbered as in docs/engine.md, section 2 ("step 6.4" is item 4 of step 6).
#include <bit>
#include <climits>
#include <cstring>

#include "engine/byte_classes.h"
#include "engine/predicates.h"
#include "engine/colortext.h"
#include "engine/run_work.h"
#include "engine/trace.h"
#include "engine/engine.h"

namespace kelvara {

// Nested argument lists deeper than this are not scanned on a copy of the
// record: the '(' is then taken by the current scan like a bracket of its
// own, so that no input can exhaust the stack. Real scripts nest a handful.
enum { MAX_NEST = 1000 };

static int is_blank(char c) { return c == ' '; }
static int ends_token(char c) { return c == 0 || c == ' ' || c == '\r'; }

// Step 1: blanks, '.' while a menu item label is expected, one '!' while a
// condition operand may be negated.
static void skip_blanks(const char *str, t_mse *mse) {
  int i = mse->i;
  for (;;) {
    char c = str[i];
    if (is_blank(c) || (c == '.' && mse->menu == 1)) {
      i++;
    } else if (c == '!' && mse->exclif == 1) {
      mse->exclif = 0;
      i++;
    } else {
      break;
    }
  }
  mse->i = i;
}

// Step 2: after "on", pass over the level field up to and including the first
// ':' that is not the one of a "me:" prefix. Does not stop at line ends.
static int ends_level_field(const char *str, int i) {
  if (str[i - 1] != ':') return 0;
  return !(i >= 4 && str[i - 4] == ' ' && str[i - 3] == 'm' && str[i - 2] == 'e');
}

static void skip_level_field(const char *str, t_mse *mse) {
  while (str[mse->i] != 0 && !(mse->i > 0 && ends_level_field(str, mse->i))) mse->i++;
}

static constexpr const auto &token_stop = byte_class_table<token_stop_bytes>;

// The offset of the first byte of p[0, 16) in token_stop, or 16 if none is.
// Sixteen bytes are compared at once: a byte at a time, the end of every
// token is a branch that the processor mostly mispredicts.
static int first_stop_of_16(const char *p) {
  unsigned bits = v16_bits(v16_in_class<token_stop_bytes>(v16_load(p)));
  return bits ? std::countr_zero(bits) : 16;
}

// Step 4: moves i to the token's terminator. The position is kept in a local
// while bytes are passed over, and stored back once. Sixteen bytes at a time
// while they lie inside the text, then byte by byte up to its final NUL.
static void find_token_end(const char *str, int len, t_mse *mse) {
  int i = mse->i;
  for (;;) {
    // The next stop byte: found in a block of sixteen, the byte there is
    // one, and is not looked up again.
    int k = 16;
    while (k == 16 && i <= len - 16) {
      k = first_stop_of_16(str + i);
      i += k;
    }
    if (k == 16)
      while (!token_stop[(unsigned char)str[i]]) i++;
    char c = str[i];
    if (ends_token(c)) break;
    if (c == ':') {
      if (mse->state == ST_ON) break;
      if (mse->state == ST_HEAD || mse->menu == 1) {
        if (i == mse->j) i++;  // the ':' is a token of its own
        if (mse->state == ST_HEAD) mse->j_redraw = -2;
        break;
      }
    } else if (c == ',') {
      log_comma(mse->run->work->fd, mse->ident);
      if (mse->ident == 1 || mse->state == ST_HEAD || mse->state == ST_MENU ||
          (mse->var == 1 && str[i + 1] == '%'))
        break;
    } else if (c == ')') {
      break;
    } else {  // '('
      if (i == mse->j) mse->br[1]++;
      break;
    }
    i++;
  }
  mse->i = i;
}

// Step 6.4: a comment reaches the line end, or the next '|' when a token stood
// before it on the line; never past a NUL.
static void skip_comment(const char *str, t_mse *mse) {
  if (mse->nl == 1) {
    while (str[mse->i] != '\r' && str[mse->i] != 0) mse->i++;
  } else {
    while (str[mse->i] != '\r' && str[mse->i] != '|' && str[mse->i] != 0) mse->i++;
  }
  style(mse, CAT_COMMENT);
}

// Step 6.6: scans the argument list that starts at the '(' at mse->i on a copy of
// the record. Returns the position after its ')', or -1 when the text ended
// first.
static int scan_arguments(char *str, int len, t_mse *mse) {
  log_nest1(mse->run->work->fd, mse->br[1]);
  str[mse->i] = (char)mse->save;
  t_mse mse_tmp = *mse;
  mse_tmp.br[0] = 0;
  mse_tmp.br[1] = 0;
  mse_tmp.ident = 1;
  log_nest2(mse->run->work->fd, mse->i, mse->br[1]);
  mse->run->work->nest_depth++;
  int i = line_to_tok1(str, len, &mse_tmp);
  mse->run->work->nest_depth--;
  if (i < 0) return -1;  // the text ended inside the list: the run ends
  log_nest3(mse->run->work->fd, i, mse->br[1]);
  return i;
}

// Step 6.7: decides whether the condition just opened is bracketed. Reads only;
// the offset from i goes to save. Nothing past the text's final NUL is read.
static void condition_lookahead(const char *str, int len, t_mse *mse) {
  mse->save = 1;
  if (mse->i >= len) {  // the keyword ends the text
    mse->state = ST_BARE_LHS;
    return;
  }
  const char *p = str + mse->i;
  while (is_blank(p[mse->save])) mse->save++;
  if (p[mse->save] == '$' && p[mse->save + 1] == '&') {
    int crossed_cr = 0;
    mse->save += 2;
    for (;;) {
      char c = p[mse->save];
      if (is_blank(c) || c == '\n') {
        mse->save++;
      } else if (c == '\r' && !crossed_cr) {
        crossed_cr = 1;
        mse->save++;
      } else {
        break;
      }
    }
  }
  mse->state = (p[mse->save] == '(') ? ST_PAREN : ST_BARE_LHS;
  // What comes after the keyword may lie on the next line: an incremental
  // colouring must know how far this line's colours depend on.
  if (mse->run->work->resume) resume_reach(mse->run->work->resume, mse->i + mse->save + 1);
}

int line_to_tok1(char *str, int len, t_mse *mse) {
  const int start = mse->i;
  while (mse->i < len) {
    // Step 1 to 3: skip, start the token.
    skip_blanks(str, mse);
    if (mse->state == ST_ON) skip_level_field(str, mse);
    mse->j = mse->i;
    if (mse->j_redraw == -2) mse->j_redraw = mse->i;

    // Step 4 and 5: find the token's end.
    find_token_end(str, len, mse);
    mse->cut = 0;

    if (mse->i > mse->j) {
      // Step 6: a token.
      char *tok = str + mse->j;
      mse->save = (unsigned char)str[mse->i];
      str[mse->i] = 0;
      parse_tok(tok, mse);
      if (mse->state == ST_COND || is_word(tok, "$iif")) mse->exclif = 1;
      if ((mse->state == ST_TOP || mse->state == ST_LINE || mse->state == ST_CMD) && is_comment_word(tok)) {
        str[mse->i] = (char)mse->save;
        skip_comment(str, mse);
      } else if (is_word(tok, "var")) {
        str[mse->i] = (char)mse->save;
        mse->var = 1;
      } else if (tok[0] == '$' && mse->save == '(' && mse->run->work->nest_depth < MAX_NEST) {
        int i = scan_arguments(str, len, mse);
        if (i < 0) {  // the text ended inside the list: so does this scan
          mse->i = len;
          break;
        }
        mse->i = i;
      } else {
        str[mse->i] = (char)mse->save;
      }
      mse->save = 1;
      if (mse->state == ST_COND) condition_lookahead(str, len, mse);
    } else {
      // Step 7: no token.
      char c = str[mse->i];
      log_empty(mse->run->work->fd, c, mse->i, mse->i, mse->state, mse->j_redraw, mse->br[0], mse->br[1]);
      if (c == ',') {
        mse->i++;
        continue;
      } else if (c == ')') {
        mse->i++;
        mse->br[1]--;
        if (mse->br[1] == 0) {
          if (mse->ident == 1) return mse->i;
          if (mse->state == ST_PAREN || mse->state == ST_PAREN_END) {
            mse->exclif = 0;
            mse->state = ST_PAREN_END;
          }
        }
      } else if (c == '(') {
        mse->i++;
      } else if (c == ':' && mse->state == ST_ON) {
        // "on 1::TEXT": the level field skip stops at once on a second ':'
        // and the token before it is empty; step over it to make progress.
        mse->i++;
      }
    }

    // Step 8: end of the step, and of the line.
    mse->nl = 0;
    if (mse->state == ST_LINE) mse->state = ST_ARGS;
    char c = str[mse->i];
    if ((c == 0 || c == '\r') && mse->cut == 0) {
      mse->var = 0;
      mse->br[1] = 0;
      // A nested scan never goes back before its own start. A re-scan mark
      // that the outer scan recorded before the list began is the outer
      // scan's: jumping back to it would scan the identifier that started
      // this scan again and start this scan anew, without end.
      if (mse->j_redraw >= 0 && mse->j_redraw < start) mse->j_redraw = -1;
      if (mse->j_redraw >= 0) {
        // An incremental colouring must know how far the scan read before
        // it went back.
        if (mse->run->work->resume) resume_reach(mse->run->work->resume, mse->i);
        mse->state = ST_CMD;
        mse->i = mse->j_redraw;
        mse->redraw = 1;
        mse->j_redraw = -1;
        continue;
      }
      if (mse->br[0] == 0) mse->state = ST_TOP;
      if (mse->menu == 3) mse->menu = 1;
      if (mse->state == ST_ARGS) mse->state = ST_LINE;
      mse->nl = 1;
      // Past the CR LF, or past the NUL and the byte after it. At the end
      // of a text of the largest size that is past INT_MAX: the position
      // stays at INT_MAX, which is past the text's end all the same.
      mse->i = mse->i <= INT_MAX - 2 ? mse->i + 2 : INT_MAX;
      if (mse->ident == 0 && mse->run->work->resume && resume_line(mse->run->work->resume, mse)) {
        mse->run->work->stopped = 1;
        break;
      }
      if (mse->ident == 0 && mse->run->line_hook && mse->run->line_hook(mse->run->line_ctx, mse->i)) {
        mse->run->work->stopped = 1;  // every byte of the text is back in place at a line end
        break;
      }
    }
    end_step(mse);
  }
  if (mse->ident == 0) log_close(mse->run->work->fd);
  return -1;
}

}  // namespace kelvara
