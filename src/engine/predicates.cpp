#include "engine/predicates.h"

#include <array>

#include "engine/state.h"
#include "engine/tables.h"

// Every byte with ASCII letters folded to lower case, as a compiled-in table.
static constexpr std::array<unsigned char, 256> fold_table() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; c++) t[c] = (unsigned char)((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
  return t;
}
static constexpr auto fold_ref = fold_table();

static unsigned char fold(unsigned char c) { return fold_ref[c]; }

int str_icmp(const char *a, const char *b) {
  const unsigned char *p = (const unsigned char *)a;
  const unsigned char *q = (const unsigned char *)b;
  while (*p && fold(*p) == fold(*q)) {
    p++;
    q++;
  }
  return (int)fold(*p) - (int)fold(*q);
}

int str_cmp(const char *a, const char *b) {
  const unsigned char *p = (const unsigned char *)a;
  const unsigned char *q = (const unsigned char *)b;
  while (*p && *p == *q) {
    p++;
    q++;
  }
  return (int)*p - (int)*q;
}

// Sigil tests: the first byte alone decides.
int is_ident(const char *str) { return str[0] == '$' ? 1 : 0; }
int is_var(const char *str) { return str[0] == '%' ? 1 : 0; }
int is_win(const char *str) { return str[0] == '@' ? 1 : 0; }

// One-byte tokens: the character and nothing after it.
int is_pipe(const char *str) { return (str[0] == '|' && str[1] == 0) ? 1 : 0; }
int is_acc_g(const char *str) { return (str[0] == '{' && str[1] == 0) ? 1 : 0; }
int is_acc_d(const char *str) { return (str[0] == '}' && str[1] == 0) ? 1 : 0; }

// A ':' with a name after it, where a command may stand.
int is_goto(const char *str, int state) {
  if (str[0] != ':' || str[1] == 0) return 0;
  return (state == ST_LINE || state == ST_CMD || state == ST_BARE_LHS) ? 1 : 0;
}

int is_keyword(const char *str) {
  // Most tokens differ from every keyword in their first letter: compare
  // whole words only with the keywords that share it (all lower case).
  unsigned char first = fold((unsigned char)str[0]);
  for (int k = 0; k < KEY_WORD_COUNT; k++)
    if ((unsigned char)key_word[k][0] == first && str_icmp(str, key_word[k]) == 0) return 1;
  return 0;
}

// Definition words count only where a new definition may begin; the state is
// the cheaper test and comes first.
static int is_def(const char *str, int state, const char *word) {
  return (state == ST_TOP && str_icmp(str, word) == 0) ? 1 : 0;
}

int is_eventdef(const char *str, int state) { return is_def(str, state, "on"); }
int is_raw(const char *str, int state) { return is_def(str, state, "raw"); }
int is_ctcp(const char *str, int state) { return is_def(str, state, "ctcp"); }
int is_dialogdef(const char *str, int state) { return is_def(str, state, "dialog"); }
int is_aliasdef(const char *str, int state) { return is_def(str, state, "alias"); }
int is_menudef(const char *str, int state) { return is_def(str, state, "menu"); }

int is_ifcomb(const char *str) { return (str_cmp(str, "&&") == 0 || str_cmp(str, "||") == 0) ? 1 : 0; }
