// Colours as the control and the engine hold them.
#pragma once

#include <cstdint>
#include <string>

namespace kelvara {

typedef std::uint32_t COLORREF;  // 0x00BBGGRR

// The control's default format: black text on white.
inline constexpr COLORREF def_color = 0x00000000;
inline constexpr COLORREF def_bcolor = 0x00FFFFFF;

// The three channels of a colour, 0 to 255 each.
typedef struct s_rgb {
  unsigned r, g, b;
} t_rgb;

inline t_rgb colour_rgb(COLORREF c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

// "RRGGBB" in upper-case hexadecimal.
std::string colour_hex(COLORREF c);

}  // namespace kelvara
