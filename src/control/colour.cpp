/*
 * Splits a colour into channels and looks up two hex digits for each.
 */
#include "kelvara/colours.h"

namespace kelvara {

std::string colour_hex(COLORREF c) {
  static const char hex[] = "0123456789ABCDEF";
  const t_rgb v = colour_rgb(c);
  const unsigned channels[3] = {v.r, v.g, v.b};
  std::string s(6, '0');
  for (int k = 0; k < 3; k++) {
    // No channel exceeds 255, so the index stays below 16: 0xA5 gives 'A', then '5'.
    s[(std::size_t)(2 * k)] = hex[channels[k] >> 4];
    s[(std::size_t)(2 * k + 1)] = hex[channels[k] & 15];
  }
  return s;
}

}  // namespace kelvara
