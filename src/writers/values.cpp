#include "writers/values.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvara {

bool parse_count(const char *s, std::size_t least, std::size_t most, std::size_t *n) {
  if (!std::isdigit((unsigned char)*s)) return false;
  char *end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (*end || errno || v < least || v > most) return false;
  *n = (std::size_t)v;
  return true;
}

bool parse_line_span(const char *s, t_line_span *span) {
  const std::size_t most = SIZE_MAX / 2;
  const char *colon = std::strchr(s, ':');
  if (!colon) {
    if (!parse_count(s, 1, most, &span->first)) return false;
    span->last = span->first;
    return true;
  }
  std::string first(s, colon);
  const char *last = colon + 1;
  span->first = 1;
  if (!first.empty() && !parse_count(first.c_str(), 1, most, &span->first)) return false;
  if (!*last) {
    if (first.empty()) return false;
    span->last = SIZE_MAX;
    return true;
  }
  std::size_t n = 0;
  if (*last == '+') {
    if (first.empty() || !parse_count(last + 1, 0, most, &n)) return false;
    span->last = span->first + n;
    return true;
  }
  if (!parse_count(last, 1, most, &span->last)) return false;
  return span->last >= span->first;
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

int colors_for_colorterm(const char *colorterm) {
  return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)
             ? COLORS_24BIT
             : COLORS_256;
}

}  // namespace kelvara
