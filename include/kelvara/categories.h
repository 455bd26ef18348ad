// The colour categories of the script lexicon and the compiled-in tables of
// their colours and style bits.
#pragma once

#include "kelvara/colours.h"

namespace kelvara {

// Colour categories: indexes into color_ref, bcolor_ref and format_ref.
enum {
  CAT_IDENT = 0,
  CAT_VAR = 1,
  CAT_WINDOW = 2,
  CAT_COMMAND = 3,
  CAT_LABEL = 4,
  CAT_ON = 5,
  CAT_EVENT_NAME = 6,
  CAT_EVENT_HEAD = 7,
  CAT_COMMENT = 8,
  CAT_MENU_LABEL = 9,
  CAT_KEYWORD = 10,
  CAT_DIALOG = 11,
  CAT_MENU = 12,
  CAT_ALIAS = 13,
  CAT_DIALOG_NAME = 14,
  CAT_MENU_TARGET = 15,
  CAT_ALIAS_NAME = 16,
  CAT_RAW = 17,
  CAT_CTCP = 18,
  CAT_COUNT = 19,
};

// Style bits of format_ref.
enum {
  FMT_BOLD = 0x02,
  FMT_ITALIC = 0x04,
  FMT_UNDERLINE = 0x08,
  FMT_STRIKEOUT = 0x10,
};

extern const int color_ref[CAT_COUNT];    // text colour, -1 for def_color
extern const int bcolor_ref[CAT_COUNT];   // background colour, -1 for def_bcolor
extern const char format_ref[CAT_COUNT];  // style bits

struct s_richedit;
// Puts in the control's table, before a run, the format that each category
// paints on an unpainted position, in the order of the categories: a page
// written while the run goes on defines these in its style sheet, and its
// class names do not depend on the order in which a script meets them.
// The renderer and the viewer list formats in this order.
void add_table_formats(struct s_richedit *re);

}  // namespace kelvara
