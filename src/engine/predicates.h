// Token predicates. Each answers 1 or 0 about one NUL-terminated token,
// some together with the scanner state. They are called for every token,
// so the small ones are defined here, where every caller can inline them.
#pragma once

#include <array>
#include <cstddef>

#include "engine/state.h"
#include "engine/tables.h"

namespace kelvara {

// Every byte with ASCII letters folded to lower case, as a compiled-in table.
constexpr std::array<unsigned char, 256> make_fold_table() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; c++) t[c] = (unsigned char)((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
  return t;
}
inline constexpr std::array<unsigned char, 256> fold_ref = make_fold_table();

inline unsigned char fold(unsigned char c) { return fold_ref[c]; }

// Whole-string comparisons, 0 when equal: str_icmp folds ASCII letters only,
// str_cmp compares every byte exactly.
int str_icmp(const char *a, const char *b);
int str_cmp(const char *a, const char *b);

// Whether str equals the lower-case literal `word` with ASCII letters folded:
// str_icmp(str, word) == 0 for such a word, written out byte by byte for
// the compiler, so that most tokens are told apart by their first byte.
template <std::size_t N>
inline bool is_word(const char *str, const char (&word)[N]) {
  for (std::size_t k = 0; k + 1 < N; k++)
    if (fold((unsigned char)str[k]) != (unsigned char)word[k]) return false;
  return str[N - 1] == 0;
}

// Sigil tests: the first byte alone decides.
inline int is_ident(const char *str) { return str[0] == '$' ? 1 : 0; }
inline int is_var(const char *str) { return str[0] == '%' ? 1 : 0; }
inline int is_win(const char *str) { return str[0] == '@' ? 1 : 0; }

// One-byte tokens: the character and nothing after it.
inline int is_pipe(const char *str) { return (str[0] == '|' && str[1] == 0) ? 1 : 0; }
inline int is_acc_g(const char *str) { return (str[0] == '{' && str[1] == 0) ? 1 : 0; }
inline int is_acc_d(const char *str) { return (str[0] == '}' && str[1] == 0) ? 1 : 0; }

// A ':' with a name after it, where a command may stand.
inline int is_goto(const char *str, int state) {
  if (str[0] != ':' || str[1] == 0) return 0;
  return (state == ST_LINE || state == ST_CMD || state == ST_BARE_LHS) ? 1 : 0;
}

int is_keyword(const char *str);

// Definition words count only where a new definition may begin; the state is
// the cheaper test and comes first.
inline int is_eventdef(const char *str, int state) { return state == ST_TOP && is_word(str, "on"); }
inline int is_raw(const char *str, int state) { return state == ST_TOP && is_word(str, "raw"); }
inline int is_ctcp(const char *str, int state) { return state == ST_TOP && is_word(str, "ctcp"); }
inline int is_dialogdef(const char *str, int state) { return state == ST_TOP && is_word(str, "dialog"); }
inline int is_aliasdef(const char *str, int state) { return state == ST_TOP && is_word(str, "alias"); }
inline int is_menudef(const char *str, int state) { return state == ST_TOP && is_word(str, "menu"); }

inline int is_ifcomb(const char *str) {
  return ((str[0] == '&' && str[1] == '&' && str[2] == 0) || (str[0] == '|' && str[1] == '|' && str[2] == 0)) ? 1
                                                                                                              : 0;
}

}  // namespace kelvara
