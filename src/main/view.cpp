#include "main/view.h"

#include <Qsci/qsciscintillabase.h>

#include <cstdint>
#include <cstring>
#include <vector>

typedef QsciScintillaBase Sci;

int is_utf8(const char *s, std::size_t n) {
  const unsigned char *p = (const unsigned char *)s;
  const unsigned char *end = p + n;
  while (p < end) {
    // Scripts are mostly ASCII: step over it eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    unsigned c = *p;
    if (c < 0x80) {
      p++;
      continue;
    }
    int len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return 0;
    }
    if (end - p < len) return 0;
    for (int k = 1; k < len; k++) {
      if ((p[k] & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    p += len;
  }
  return 1;
}

// Code points of the bytes 0x80 to 0x9F in Windows-1252; from 0xA0 on the
// byte is its own code point.
static const std::uint16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void cp1252_append(std::string *out, unsigned char c) {
  if (c < 0x80) {
    out->push_back((char)c);
    return;
  }
  unsigned cp = c < 0xA0 ? cp1252_high[c - 0x80] : c;
  if (cp < 0x800) {
    out->push_back((char)(0xC0 | (cp >> 6)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out->push_back((char)(0xE0 | (cp >> 12)));
    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  }
}

void view_attach(t_view *v, QsciScintillaBase *sci, t_richedit *re) {
  v->sci = sci;
  v->utf8 = 1;
  v->styles = 0;
  sci->SendScintilla(Sci::SCI_SETCODEPAGE, (unsigned long)Sci::SC_CP_UTF8);
  sci->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
  // No change notifications: the text is only ever replaced whole, and
  // reporting a large insertion costs more than the insertion itself.
  sci->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
  sci->SendScintilla(Sci::SCI_SETREADONLY, 1UL);
  for (unsigned long m = 0; m < 5; m++) sci->SendScintilla(Sci::SCI_SETMARGINWIDTHN, m, 0L);
  sci->SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1UL);
  sci->SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1UL);
  sci->SendScintilla(Sci::SCI_INDICSETSTYLE, (unsigned long)VIEW_STRIKE_INDICATOR,
                     (long)Sci::INDIC_STRIKE);
  // The indicator's value gives the colour of each struck range: its text colour.
  sci->SendScintilla(Sci::SCI_INDICSETFLAGS, (unsigned long)VIEW_STRIKE_INDICATOR,
                     (long)Sci::SC_INDICFLAG_VALUEBEFORE);
  re->on_redraw = view_show;
  re->on_redraw_arg = v;
}

// Weight 40, the default format's, asks for lighter than regular. The default
// face has no lighter cut and shows regular; substitute faces that have one
// would show hairline text, so anything below regular is shown regular.
static int shown_weight(int weight) { return weight < 400 ? 400 : weight; }

// The styles of the default format, which every style starts from.
static void set_default_style(Sci *sci, const t_richedit *re) {
  sci->SendScintilla(Sci::SCI_STYLERESETDEFAULT);
  if (!re->face.empty())
    sci->SendScintilla(Sci::SCI_STYLESETFONT, (uintptr_t)Sci::STYLE_DEFAULT, re->face.c_str());
  if (re->height > 0)  // twips to hundredths of a point
    sci->SendScintilla(Sci::SCI_STYLESETSIZEFRACTIONAL, (unsigned long)Sci::STYLE_DEFAULT,
                       (long)re->height * 5);
  sci->SendScintilla(Sci::SCI_STYLESETWEIGHT, (unsigned long)Sci::STYLE_DEFAULT,
                     (long)shown_weight(re->weight));
  sci->SendScintilla(Sci::SCI_STYLESETFORE, (unsigned long)Sci::STYLE_DEFAULT, (long)def_color);
  sci->SendScintilla(Sci::SCI_STYLESETBACK, (unsigned long)Sci::STYLE_DEFAULT, (long)def_bcolor);
  sci->SendScintilla(Sci::SCI_STYLECLEARALL);
}

static void set_style(Sci *sci, int style, const t_format &f) {
  unsigned long s = (unsigned long)style;
  sci->SendScintilla(Sci::SCI_STYLESETFORE, s, (long)f.text);
  sci->SendScintilla(Sci::SCI_STYLESETBACK, s, (long)f.back);
  sci->SendScintilla(Sci::SCI_STYLESETBOLD, s, (long)((f.effects & FX_BOLD) != 0));
  sci->SendScintilla(Sci::SCI_STYLESETITALIC, s, (long)((f.effects & FX_ITALIC) != 0));
  sci->SendScintilla(Sci::SCI_STYLESETUNDERLINE, s, (long)((f.effects & FX_UNDERLINE) != 0));
}

// Scintilla style numbers for the formats in use, in table order, around
// the predefined styles 32 to 39; -1 for a format out of use. Formats past
// the last free style (the engine uses a few dozen at most) share the first.
// Returns how many styles were given out.
static int assign_styles(const t_richedit *re, std::vector<int> *style_of) {
  std::vector<char> in_use(re->formats.size(), 0);
  for (std::uint16_t k : re->fmt) in_use[k] = 1;
  style_of->assign(re->formats.size(), -1);
  int next = 0;
  int count = 0;
  for (std::size_t k = 0; k < in_use.size(); k++) {
    if (!in_use[k]) continue;
    if (next == Sci::STYLE_DEFAULT) next = Sci::STYLE_LASTPREDEFINED + 1;
    if (next > Sci::STYLE_MAX) {
      (*style_of)[k] = 0;
    } else {
      (*style_of)[k] = next++;
      count++;
    }
  }
  return count;
}

// Bytes of the UTF-8 form of a Windows-1252 byte.
static std::size_t cp1252_len(unsigned char c) {
  if (c < 0x80) return 1;
  if (c < 0xA0 && cp1252_high[c - 0x80] >= 0x800) return 3;
  return 2;
}

void view_show(t_richedit *re, void *arg) {
  t_view *v = (t_view *)arg;
  Sci *sci = v->sci;
  const std::string &text = re->text;
  const std::size_t n = text.size();
  const std::uint16_t *fmt = re->fmt.data();

  std::vector<int> style_of;
  v->styles = assign_styles(re, &style_of);
  int strike = 0;
  for (std::size_t k = 0; k < re->formats.size(); k++)
    if (style_of[k] >= 0 && (re->formats[k].effects & FX_STRIKEOUT)) strike = 1;

  // The text as the view holds it, and the style of each of its bytes.
  v->utf8 = is_utf8(text.data(), n);
  std::string converted;
  const std::string *shown = &text;
  std::string styles;
  std::vector<char> byte_of(style_of.begin(), style_of.end());  // -1 where out of use
  if (v->utf8) {
    styles.resize(n);
    for (std::size_t p = 0; p < n; p++) styles[p] = byte_of[fmt[p]];
  } else {
    converted.reserve(n + n / 4);
    styles.reserve(n + n / 4);
    for (std::size_t p = 0; p < n; p++) {
      std::size_t before = converted.size();
      cp1252_append(&converted, (unsigned char)text[p]);
      styles.append(converted.size() - before, byte_of[fmt[p]]);
    }
    shown = &converted;
  }

  set_default_style(sci, re);
  for (std::size_t k = style_of.size(); k-- > 0;)  // the first format wins a shared style
    if (style_of[k] >= 0) set_style(sci, style_of[k], re->formats[k]);

  sci->SendScintilla(Sci::SCI_SETREADONLY, 0UL);
  sci->SendScintilla(Sci::SCI_ALLOCATE, (unsigned long)shown->size() + 1);  // one allocation
  sci->SendScintilla(Sci::SCI_SETTEXT, (uintptr_t)0, shown->c_str());
  sci->SendScintilla(Sci::SCI_SETREADONLY, 1UL);
  sci->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
  sci->SendScintilla(Sci::SCI_STARTSTYLING, 0UL, 0L);
  sci->SendScintilla(Sci::SCI_SETSTYLINGEX, (uintptr_t)styles.size(), styles.data());

  if (!strike) return;
  // Strikeout: one indicator range per run of struck positions of one colour.
  sci->SendScintilla(Sci::SCI_SETINDICATORCURRENT, (unsigned long)VIEW_STRIKE_INDICATOR);
  std::size_t view_pos = 0;
  std::size_t p = 0;
  while (p < n) {
    const t_format &f = re->formats[fmt[p]];
    std::size_t start = view_pos;
    std::size_t q = p;
    while (q < n && fmt[q] == fmt[p]) {
      view_pos += v->utf8 ? 1 : cp1252_len((unsigned char)text[q]);
      q++;
    }
    if (f.effects & FX_STRIKEOUT) {
      sci->SendScintilla(Sci::SCI_SETINDICATORVALUE,
                         (unsigned long)(f.text | Sci::SC_INDICVALUEBIT));
      sci->SendScintilla(Sci::SCI_INDICATORFILLRANGE, (unsigned long)start,
                         (long)(view_pos - start));
    }
    p = q;
  }
}
