#include "engine/predicates.h"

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

int is_keyword(const char *str) {
  // Most tokens differ from every keyword in their first letter: compare
  // whole words only with the keywords that share it (all lower case).
  unsigned char first = fold((unsigned char)str[0]);
  for (int k = 0; k < KEY_WORD_COUNT; k++)
    if ((unsigned char)key_word[k][0] == first && str_icmp(str, key_word[k]) == 0) return 1;
  return 0;
}
