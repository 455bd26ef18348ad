// Token predicates. Each answers 1 or 0 about one NUL-terminated token,
// some together with the scanner state.
#pragma once

// Whole-string comparisons, 0 when equal: str_icmp folds ASCII letters only,
// str_cmp compares every byte exactly.
int str_icmp(const char *a, const char *b);
int str_cmp(const char *a, const char *b);

int is_ident(const char *str);
int is_var(const char *str);
int is_win(const char *str);
int is_pipe(const char *str);
int is_acc_g(const char *str);
int is_acc_d(const char *str);
int is_goto(const char *str, int state);
int is_keyword(const char *str);
int is_eventdef(const char *str, int state);
int is_raw(const char *str, int state);
int is_ctcp(const char *str, int state);
int is_dialogdef(const char *str, int state);
int is_aliasdef(const char *str, int state);
int is_menudef(const char *str, int state);
int is_ifcomb(const char *str);
