// The scanner state record of one colouring run and its scanner states.
#pragma once

namespace kelvara {

struct s_colour_run;

// Scanner states (t_mse.state).
enum {
  ST_TOP = -1,
  ST_LINE = 0,
  ST_ARGS = 1,
  ST_ON = 2,
  ST_DIALOG = 3,
  ST_ALIAS = 4,
  ST_CMD = 5,
  ST_COND = 6,
  ST_HEAD = 7,
  ST_MENU = 8,
  ST_BARE_LHS = 9,
  ST_PAREN = 10,
  ST_PAREN_END = 11,
  ST_BARE_OP = 12,
  ST_BARE_RHS = 13,
  ST_BARE_END = 14,
};

// The scanner state record of one colouring run. A nested scan of an
// identifier's argument list works on a copy (mse_tmp).
typedef struct s_mse {
  int i;         // scan position; while a token is classified, its terminator
  int j;         // first byte of the current token
  int j_redraw;  // re-scan mark: -1 none, -2 armed, >= 0 offset to re-scan from
  int br[3];     // br[0] brace depth, br[1] parenthesis depth on the line, br[2] unused
  int exclif;    // 1: skip one '!' in front of the next token
  int redraw;    // 1 while the rest of a header line is scanned a second time
  int state;     // ST_TOP .. ST_BARE_END
  int nl;        // 1 when no scan step was made since the last line end
  int var;       // 1 after "var" on this line: ",%" ends a token
  int cut;       // 1 when the token "$&" was just classified
  int menu;      // menu item phase 0..3
  int ident;     // 1 in the copy that scans an identifier's argument list
  // The byte replaced by a token's NUL, or the look-ahead offset after a
  // condition keyword. An int rather than a byte so that a long run of blanks
  // after the keyword cannot overflow the offset.
  int save;
  // The run being made: its control, log and hooks. Nested scans share it.
  struct s_colour_run *run;
} t_mse;

}  // namespace kelvara
