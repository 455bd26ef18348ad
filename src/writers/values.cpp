/*
 * Turns option text into checked values, with false for text that does not fit. Counts and line
 * spans share one strict digit reader; spans are worked out in 64 bits, then narrowed to size_t.
 * Colour depths match by exact, case-sensitive name.
 */
#include "writers/values.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvara {

// A count from least to most in decimal digits alone, in 64-bit numbers.
static bool count_upto(const char *s, std::uint64_t least, std::uint64_t most, std::uint64_t *n) {
  // strtoull alone would skip leading spaces and take a sign, so "-1" would wrap to a huge count;
  // this also refuses empty text.
  if (!std::isdigit((unsigned char)*s)) return false;
  char *end = nullptr;
  // strtoull sets errno on overflow but never clears it.
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (*end || errno || v < least || v > most) return false;
  *n = v;
  return true;
}

bool parse_count(const char *s, std::size_t least, std::size_t most, std::size_t *n) {
  std::uint64_t v = 0;
  if (!count_upto(s, least, most, &v)) return false;
  *n = (std::size_t)v;
  return true;
}

bool parse_line_span_upto(const char *s, std::uint64_t most, std::uint64_t *first, std::uint64_t *last) {
  const char *colon = std::strchr(s, ':');
  if (!colon) {
    if (!count_upto(s, 1, most, first)) return false;
    *last = *first;
    return true;
  }
  std::string head(s, colon);
  const char *tail = colon + 1;
  *first = 1;
  if (!head.empty() && !count_upto(head.c_str(), 1, most, first)) return false;
  if (!*tail) {
    if (head.empty()) return false;
    *last = UINT64_MAX;
    return true;
  }
  std::uint64_t n = 0;
  if (*tail == '+') {
    if (head.empty() || !count_upto(tail + 1, 0, most, &n)) return false;
    *last = *first + n;
    return true;
  }
  if (!count_upto(tail, 1, most, last)) return false;
  // "9:3" is refused here with both outputs already written.
  return *last >= *first;
}

bool parse_line_span(const char *s, t_line_span *span) {
  std::uint64_t first = 0, last = 0;
  // With this limit N + K is at most SIZE_MAX - 1, so it neither wraps nor equals the open-end
  // mark.
  if (!parse_line_span_upto(s, SIZE_MAX / 2, &first, &last)) return false;
  span->first = (std::size_t)first;
  span->last = last == UINT64_MAX ? SIZE_MAX : (std::size_t)last;
  return true;
}

bool colors_named(const char *name, int *colors) {
  if (std::strcmp(name, "24bit") == 0 || std::strcmp(name, "truecolor") == 0)
    *colors = COLORS_24BIT;
  else if (std::strcmp(name, "256") == 0)
    *colors = COLORS_256;
  else if (std::strcmp(name, "16") == 0)
    *colors = COLORS_16;
  else
    return false;
  return true;
}

const char *colors_name(int colors) {
  return colors == COLORS_24BIT ? "24bit" : colors == COLORS_256 ? "256" : "16";
}

int colors_for_colorterm(const char *colorterm) {
  // The null test must precede strcmp.
  return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)
             ? COLORS_24BIT
             : COLORS_256;
}

}  // namespace kelvara
