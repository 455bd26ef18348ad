// Colours as the control and the engine hold them.
#pragma once

#include <cstdint>

typedef std::uint32_t COLORREF;  // 0x00BBGGRR

// The control's default format: black text on white.
inline constexpr COLORREF def_color = 0x00000000;
inline constexpr COLORREF def_bcolor = 0x00FFFFFF;
