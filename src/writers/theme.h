// Themes: the look of each colour category and of the default text, shown
// in place of the colours the engine's tables paint. The engine always
// colours with its own tables; a theme changes only how a document shows
// each category.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvara/categories.h"
#include "kelvara/colouring.h"
#include "kelvara/richedit.h"

namespace kelvara {

// A theme: its looks (kelvara/colouring.h: text, the default text's colour,
// background and effects; category[k], the look of category k), and the
// colours around the text.
typedef struct s_theme : t_looks {
  std::string name;
  COLORREF gutter;     // the colour of line numbers
  COLORREF highlight;  // the background of a marked line
} t_theme;

// The name of each category, as theme files, HTML classes and the viewer's
// settings spell it: "ident", "var", ..., "event-name", ...
extern const char *const category_names[CAT_COUNT];

// The built-in themes, light first: light is the engine's own tables (the
// look of every document without a theme), dark and high-contrast are for
// dark backgrounds.
enum { BUILTIN_THEMES = 3 };
const t_theme &builtin_theme(int k);
// The built-in theme of that name, or null.
const t_theme *find_builtin_theme(const std::string &name);
// "light, dark and high-contrast", for messages.
std::string builtin_theme_names();

// Whether a theme's name that is no built-in theme's names a theme file:
// a file is named by its path, a name with a / or a . in it.
bool names_theme_file(const char *name);
// The refusal of a name that is neither: "no theme 'NAME' (the themes
// are ...; a theme file is named by its path)".
std::string unknown_theme_message(const char *name);

// Reads a theme file's text into *theme (its name is left as it is). One
// setting a line, NAME = VALUE; blank lines and lines that begin with # or
// ; are left out:
//   base = NAME                  the built-in theme the file starts from (light)
//   background = #RRGGBB         the background of the text
//   text = #RRGGBB [EFFECT]...   the default text
//   CATEGORY = #RRGGBB [EFFECT]... [on #RRGGBB]
//   gutter = #RRGGBB, highlight = #RRGGBB
// EFFECT is bold, italic, underline or strikeout; a colour is #RRGGBB or
// #RGB. A category without its own background takes the text's. False,
// with "line N: what is wrong" in *error, for a line it cannot read.
bool parse_theme(const std::string &text, t_theme *theme, std::string *error);

// The look in a built-in theme of a format that the engine's tables
// painted: the theme's text for the default format, the look of the
// category whose table colour it is (categories that share a colour in the
// tables share a look in every built-in theme), else the format as it is.
// For views that keep only the painted formats, such as the viewer's.
t_format look_in_theme(const t_theme &theme, const t_format &painted);

}  // namespace kelvara
