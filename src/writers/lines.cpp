// Lines of the shown text.
#include <string>

#include "writers/writers.h"

namespace kelvara {

// A "\r\n" pair counts once, at its '\r', and unended last text counts too: "a\r\nb" gives 2, an
// empty text 0.
std::size_t shown_lines(const t_richedit *re) {
  const std::string &t = re->text;
  std::size_t lines = 0;
  for (std::size_t k = 0; k < t.size(); k++)
    if (t[k] == '\r' || (t[k] == '\n' && (k == 0 || t[k - 1] != '\r'))) lines++;
  if (!t.empty() && t.back() != '\r' && t.back() != '\n') lines++;
  return lines;
}

}  // namespace kelvara
