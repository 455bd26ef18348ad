/*
 * Makes the built-in themes, reads theme files over them and translates the formats of a painted
 * text into a theme's looks. A file's text is cut into lines, each line's setting is applied to a
 * working copy that starts as the light theme, and the copy reaches the caller only when every
 * line was good. Errors travel up as strings, an empty one meaning success. The light theme is
 * made from the engine's own tables, so it also serves as the key by which a painted format is
 * traced back to its category.
 */
#include "writers/theme.h"

#include <cstring>
#include <vector>

namespace kelvara {

// Indexed by category number, like a theme's `category` array, so the order must follow that
// numbering. The names are also the keys that a theme file uses.
const char *const category_names[CAT_COUNT] = {
    "ident",      "var",     "window", "command",     "label",       "on",         "event-name",
    "event-head", "comment", "menu-label", "keyword", "dialog",      "menu",       "alias",
    "dialog-name", "menu-target", "alias-name", "raw", "ctcp",
};

namespace {

// Red is in the low byte: rgb(0xFF, 0xF5, 0xB0) is 0xB0F5FF.
constexpr COLORREF rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// The engine's tables as a theme: black on white, each category in its
// table colour, background and style bits.
t_theme light_theme() {
  t_theme t;
  t.name = "light";
  t.text = {def_color, def_bcolor, 0};
  for (int k = 0; k < CAT_COUNT; k++) {
    // A table entry of -1 stands for the default colour.
    COLORREF fore = color_ref[k] == -1 ? def_color : (COLORREF)color_ref[k];
    COLORREF back = bcolor_ref[k] == -1 ? def_bcolor : (COLORREF)bcolor_ref[k];
    // The style bits are bits 1 to 4 of the table's value, and the shift brings them down to 0 to
    // 3: 0x06 becomes 3. Bit 0 is dropped.
    t.category[k] = {fore, back, (std::uint8_t)(((unsigned char)format_ref[k] >> 1) & 0xF)};
  }
  t.gutter = rgb(0x80, 0x80, 0x80);
  t.highlight = rgb(0xFF, 0xF5, 0xB0);
  return t;
}

// The categories that share a colour in the engine's tables share one in
// each theme: the introducers of a block (on, dialog, menu, alias, raw,
// ctcp) and the names they introduce.
typedef struct s_palette {
  // The themes below fill these fields by position, so moving or adding one shifts the colours
  // after it without a build error.
  COLORREF ident, var, window, command, label, introducer, name, event_head, comment, menu_label, keyword;
  std::uint8_t keyword_effects;
} t_palette;

t_theme theme_of(const char *name, COLORREF text, COLORREF back, COLORREF gutter, COLORREF highlight,
                 const t_palette &p) {
  t_theme t;
  t.name = name;
  t.text = {text, back, 0};
  // In category order, as in category_names. A new category needs its entry here, or its colour
  // would be 0, black.
  const COLORREF fore[CAT_COUNT] = {p.ident,      p.var,        p.window,  p.command,    p.label,
                                    p.introducer, p.name,       p.event_head, p.comment, p.menu_label,
                                    p.keyword,    p.introducer, p.introducer, p.introducer, p.name,
                                    p.name,       p.name,       p.introducer, p.introducer};
  for (int k = 0; k < CAT_COUNT; k++) t.category[k] = {fore[k], back, 0};
  // Must follow the loop, which clears the effects of every category.
  t.category[CAT_KEYWORD].effects = p.keyword_effects;
  t.gutter = gutter;
  t.highlight = highlight;
  return t;
}

// The hues of the engine's tables, lightened until each is at least 4.5:1
// on the background; the dark blue of keywords, too close to the
// identifiers' blue once lightened, is also bold.
t_theme dark_theme() {
  return theme_of("dark", rgb(0xD4, 0xD4, 0xD4), rgb(0x1C, 0x1C, 0x1C), rgb(0x8A, 0x8A, 0x8A),
                  rgb(0x3A, 0x3A, 0x20),
                  {rgb(0x7A, 0x9C, 0xFF), rgb(0xFF, 0x6E, 0x6E), rgb(0xFF, 0x7A, 0xFF), rgb(0x5F, 0xE3, 0x5F),
                   rgb(0x4F, 0xEF, 0xEF), rgb(0xFF, 0xA0, 0x40), rgb(0xD7, 0x82, 0xD7), rgb(0xE0, 0x8A, 0x7A),
                   rgb(0x7F, 0xBF, 0x7F), rgb(0xAB, 0xD3, 0xAD), rgb(0xA0, 0xA0, 0xFF), FX_BOLD});
}

// White on black, every colour at least 7:1.
t_theme high_contrast_theme() {
  return theme_of("high-contrast", rgb(0xFF, 0xFF, 0xFF), rgb(0, 0, 0), rgb(0xC0, 0xC0, 0xC0),
                  rgb(0x40, 0x40, 0x00),
                  {rgb(0x8F, 0xB0, 0xFF), rgb(0xFF, 0x80, 0x80), rgb(0xFF, 0x80, 0xFF), rgb(0x00, 0xFF, 0x00),
                   rgb(0x00, 0xFF, 0xFF), rgb(0xFF, 0xB0, 0x00), rgb(0xE6, 0xA0, 0xE6), rgb(0xFF, 0xA0, 0x90),
                   rgb(0x80, 0xE0, 0x80), rgb(0xB0, 0xF0, 0xB8), rgb(0xC8, 0xC8, 0xFF), FX_BOLD});
}

// Light must stay first: parse_theme starts from entry 0 and look_in_theme compares with it.
// Initialisers of globals in other source files cannot count on these being made yet.
const t_theme builtins[BUILTIN_THEMES] = {light_theme(), dark_theme(), high_contrast_theme()};

// Taking off '\r' lets files with "\r\n" line ends read like the others. A blank string gives an
// empty one.
std::string trimmed(const std::string &s) {
  std::size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> words_of(const std::string &s) {
  std::vector<std::string> w;
  std::size_t k = 0;
  for (;;) {
    k = s.find_first_not_of(" \t", k);
    if (k == std::string::npos) return w;
    std::size_t e = s.find_first_of(" \t", k);
    if (e == std::string::npos) e = s.size();
    w.push_back(s.substr(k, e - k));
    k = e;
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// #RRGGBB or #RGB.
bool parse_colour(const std::string &s, COLORREF *c) {
  if ((s.size() != 7 && s.size() != 4) || s[0] != '#') return false;
  unsigned v[3];
  const bool shortform = s.size() == 4;
  for (int k = 0; k < 3; k++) {
    // The short form reads each digit twice: in #F80 the 8 gives 8 * 16 + 8 = 136, so the colour
    // is #FF8800.
    int hi = hex_digit(s[shortform ? 1 + k : 1 + 2 * k]), lo = hex_digit(s[shortform ? 1 + k : 2 + 2 * k]);
    if (hi < 0 || lo < 0) return false;
    v[k] = (unsigned)(hi * 16 + lo);
  }
  *c = rgb(v[0], v[1], v[2]);
  return true;
}

const char *const effect_names[] = {"bold", "italic", "underline", "strikeout"};  // FX_* bit order

std::string not_a_colour(const std::string &s) { return "'" + s + "' is not a colour (#RRGGBB or #RGB)"; }

// A look: a colour, effects, and with `on` its own background. Returns "" or
// what is wrong.
std::string parse_look(const std::string &value, bool categories, t_format *look, bool *own_back) {
  // *look is changed while the words are read, so after an error it may be half set. Callers pass
  // a copy and keep it only when the result is empty.
  std::vector<std::string> w = words_of(value);
  if (w.empty()) return "a colour is missing";
  if (!parse_colour(w[0], &look->text)) return not_a_colour(w[0]);
  // A setting replaces the effects it finds: "keyword = #A0A0FF" over the dark theme is no longer
  // bold.
  look->effects = 0;
  for (std::size_t k = 1; k < w.size(); k++) {
    if (categories && w[k] == "on") {
      // "#FFF bold on #000" has 4 words with "on" at 2, and 2 + 2 = 4 passes. Effects after the
      // background are refused.
      if (k + 2 != w.size()) return "'on' takes one colour, last";
      if (!parse_colour(w[k + 1], &look->back)) return not_a_colour(w[k + 1]);
      *own_back = true;
      break;
    }
    int bit = -1;
    for (int b = 0; b < 4; b++)
      if (w[k] == effect_names[b]) bit = b;
    if (bit < 0)
      return "unknown effect '" + w[k] + "' (the effects are bold, italic, underline and strikeout" +
             (categories ? "; on #RRGGBB sets a background)" : ")");
    // Effects add up, so "bold underline" gives 1 | 4 = 5, and a repeated name changes nothing.
    look->effects |= (std::uint8_t)(1 << bit);
  }
  return "";
}

// The value of one setting; "" or what is wrong.
std::string apply_setting(const std::string &key, const std::string &value, t_theme *t, bool *own_back) {
  if (key == "base") {
    const t_theme *base = find_builtin_theme(value);
    if (!base) return "no built-in theme '" + value + "' (the themes are " + builtin_theme_names() + ")";
    // The copy below overwrites the name along with the rest, so the theme's own is kept aside.
    // Settings on earlier lines are lost too, which is why base belongs first in a file.
    std::string name = t->name;
    *t = *base;
    t->name = name;
    for (int k = 0; k < CAT_COUNT; k++) own_back[k] = false;
    return "";
  }
  if (key == "background") {
    std::vector<std::string> w = words_of(value);
    // Only the text's background is set here; parse_theme hands it on to the categories after the
    // last line.
    if (w.size() != 1 || !parse_colour(w[0], &t->text.back)) return not_a_colour(value);
    return "";
  }
  if (key == "gutter" || key == "highlight") {
    std::vector<std::string> w = words_of(value);
    if (w.size() != 1 || !parse_colour(w[0], key == "gutter" ? &t->gutter : &t->highlight))
      return not_a_colour(value);
    return "";
  }
  if (key == "text") {
    t_format look = t->text;
    bool unused = false;
    std::string why = parse_look(value, false, &look, &unused);
    if (why.empty()) t->text = look;
    return why;
  }
  for (int k = 0; k < CAT_COUNT; k++)
    if (key == category_names[k]) {
      t_format look = t->category[k];
      bool own = false;
      std::string why = parse_look(value, true, &look, &own);
      if (!why.empty()) return why;
      t->category[k] = look;
      // Once set, a category's own background lasts: "comment = #080 on #EEE" and then "comment =
      // #060" still leaves it on #EEE. Only a later base clears the mark.
      own_back[k] = own_back[k] || own;
      return "";
    }
  std::string names;
  for (int k = 0; k < CAT_COUNT; k++) names += std::string(", ") + category_names[k];
  return "unknown setting '" + key + "' (the settings are base, background, text, gutter, highlight" + names + ")";
}

}  // namespace

// k must be from 0 to BUILTIN_THEMES - 1; it is not checked.
const t_theme &builtin_theme(int k) { return builtins[k]; }

const t_theme *find_builtin_theme(const std::string &name) {
  for (const t_theme &t : builtins)
    if (t.name == name) return &t;
  return nullptr;
}

// With the three themes this gives "light, dark and high-contrast".
std::string builtin_theme_names() {
  std::string s;
  for (int k = 0; k < BUILTIN_THEMES; k++)
    s += (k == 0 ? "" : k + 1 == BUILTIN_THEMES ? " and " : ", ") + builtins[k].name;
  return s;
}

// "dark" is a theme's name, "./dark" and "my.theme" are files. A built-in theme's name must
// therefore hold neither character.
bool names_theme_file(const char *name) { return std::strpbrk(name, "/.") != nullptr; }

std::string unknown_theme_message(const char *name) {
  return std::string("no theme '") + name + "' (the themes are " + builtin_theme_names() +
         "; a theme file is named by its path)";
}

// Of *theme only the name is read, and on failure *theme stays as it was, with *error naming the
// first bad line.
bool parse_theme(const std::string &text, t_theme *theme, std::string *error) {
  t_theme t = builtins[0];
  t.name = theme->name;
  // Categories with a background of their own; the others take the text's.
  bool own_back[CAT_COUNT] = {};
  std::size_t line_no = 0;
  // k may equal the size, so an empty text is read as one blank line and gives the light theme's
  // colours on a single background.
  for (std::size_t k = 0; k <= text.size();) {
    std::size_t end = text.find('\n', k);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(text.substr(k, end - k));
    k = end + 1;
    // Counted before blank lines and comments are skipped, so that the number in an error matches
    // the file.
    line_no++;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    std::size_t eq = line.find('=');
    std::string why = eq == std::string::npos
                          ? "expected NAME = VALUE"
                          : apply_setting(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)), &t, own_back);
    if (!why.empty()) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    }
  }
  // Done after the last line, so that a background line also reaches categories set above it.
  for (int k = 0; k < CAT_COUNT; k++)
    if (!own_back[k]) t.category[k].back = t.text.back;
  *theme = t;
  return true;
}

t_format look_in_theme(const t_theme &theme, const t_format &painted) {
  const t_theme &tables = builtins[0];
  // A format does not say which category it came from, so equal looks cannot be told apart: the
  // plain text is tried first, then the first category that matches wins. A format that matches
  // nothing is returned unchanged.
  if (painted == tables.text) return theme.text;
  for (int k = 0; k < CAT_COUNT; k++)
    if (painted == tables.category[k]) return theme.category[k];
  return painted;
}

}  // namespace kelvara
