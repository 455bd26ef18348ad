#include "engine/predicates.h"

#include <bit>
#include <cstdint>

namespace kelvara {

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

// For each first byte, the keywords that start with it, one bit each.
static constexpr std::array<std::uint16_t, 256> keywords_by_first = [] {
  std::array<std::uint16_t, 256> t{};
  for (int k = 0; k < KEY_WORD_COUNT; k++) t[(unsigned char)key_word[k][0]] |= (std::uint16_t)(1u << k);
  return t;
}();
static_assert(KEY_WORD_COUNT <= 16, "one bit per keyword");

int is_keyword(const char *str) {
  // Most tokens differ from every keyword in their first letter: compare
  // whole words only with the keywords that share it (all lower case).
  for (unsigned m = keywords_by_first[fold((unsigned char)str[0])]; m; m &= m - 1)
    if (str_icmp(str, key_word[std::countr_zero(m)]) == 0) return 1;
  return 0;
}

}  // namespace kelvara
