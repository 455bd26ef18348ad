// A COLORREF (0x00BBGGRR) as the writers spell it: its three channels, and
// "RRGGBB" in hexadecimal.
#pragma once

#include <string>

#include "engine/tables.h"

typedef struct s_rgb {
  unsigned r, g, b;  // 0 to 255 each
} t_rgb;

inline t_rgb colour_rgb(COLORREF c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

// "RRGGBB" in upper-case hexadecimal.
std::string colour_hex(COLORREF c);
