// The bytes at which each writer's sink stops passing the text on as it
// stands, as one list for both the scalar table and the sixteen-byte
// compare of the walk.
#pragma once

#include "platform/simd.h"

namespace kelvara {

// HTML: the three bytes it escapes, the line-end bytes, and the control
// characters that HTML does not allow, shown as pictures: the C0 controls
// but the tab, DEL, and the first byte 0xC2 of the C1 controls' UTF-8
// sequences. The text is UTF-8 and goes out as it is.
struct html_stops_utf8 {
  static constexpr t_byte_range ranges[] = {{0x00, 0x08}, {0x0A, 0x1F}, {'<', '<'},  {'>', '>'},
                                            {'&', '&'},   {0x7F, 0x7F}, {0xC2, 0xC2}};
};

// HTML of Windows-1252 text: also every byte from 0x80 on, written anew
// as UTF-8.
struct html_stops_cp1252 {
  static constexpr t_byte_range ranges[] = {{0x00, 0x08}, {0x0A, 0x1F}, {'<', '<'},
                                            {'>', '>'},   {'&', '&'},   {0x7F, 0xFF}};
};

// ANSI: every byte but the tab and printable ASCII (controls, DEL and
// every byte from 0x80 on).
struct ansi_stops {
  static constexpr t_byte_range ranges[] = {{'\t', '\t'}, {0x20, 0x7E}};
  static constexpr bool outside = true;
};

// RTF: controls, DEL, every byte from 0x80 on and the three bytes RTF
// escapes.
struct rtf_stops {
  static constexpr t_byte_range ranges[] = {{0x00, 0x1F}, {'\\', '\\'}, {'{', '{'}, {'}', '}'}, {0x7F, 0xFF}};
};

// BBCode: the '[' that could begin a tag, controls, DEL and every byte from
// 0x80 on (the text is written anew as UTF-8).
struct bbcode_stops {
  static constexpr t_byte_range ranges[] = {{0x00, 0x08}, {0x0A, 0x1F}, {'[', '['}, {0x7F, 0xFF}};
};

// LaTeX: every byte but letters, digits and the punctuation that LaTeX
// sets as it stands in a typewriter font.
struct latex_stops {
  static constexpr t_byte_range ranges[] = {{'!', '"'}, {'(', '['}, {']', ']'}, {'a', 'z'}, {'|', '|'}};
  static constexpr bool outside = true;
};

}  // namespace kelvara
