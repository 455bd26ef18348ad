#include "viewer/view.h"

#include "kelvara/textcodec.h"
#include "writers/theme.h"

#include <Qsci/qsciscintillabase.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

typedef QsciScintillaBase Sci;

namespace kelvara {


void view_attach(t_view *v, QsciScintillaBase *sci, t_richedit *re) {
  v->sci = sci;
  v->utf8 = 1;
  v->styles = 0;
  v->theme = nullptr;
  sci->SendScintilla(Sci::SCI_SETCODEPAGE, (unsigned long)Sci::SC_CP_UTF8);
  sci->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
  // No change notifications: the text is only ever replaced whole, and
  // reporting a large insertion costs more than the insertion itself.
  sci->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
  sci->SendScintilla(Sci::SCI_SETREADONLY, 1UL);
  for (unsigned long m = 0; m < 5; m++) sci->SendScintilla(Sci::SCI_SETMARGINWIDTHN, m, 0L);
  sci->SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1UL);
  sci->SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1UL);
  sci->SendScintilla(Sci::SCI_INDICSETSTYLE, (unsigned long)VIEW_STRIKE_INDICATOR, (long)Sci::INDIC_STRIKE);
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
static void set_default_style(Sci *sci, const t_richedit *re, const t_theme *theme) {
  sci->SendScintilla(Sci::SCI_STYLERESETDEFAULT);
  if (!re->face.empty())
    sci->SendScintilla(Sci::SCI_STYLESETFONT, (uintptr_t)Sci::STYLE_DEFAULT, re->face.c_str());
  if (re->height > 0)  // twips to hundredths of a point
    sci->SendScintilla(Sci::SCI_STYLESETSIZEFRACTIONAL, (unsigned long)Sci::STYLE_DEFAULT,
                       (long)re->height * 5);
  sci->SendScintilla(Sci::SCI_STYLESETWEIGHT, (unsigned long)Sci::STYLE_DEFAULT,
                     (long)shown_weight(re->weight));
  const t_format text = theme ? theme->text : t_format{def_color, def_bcolor, 0};
  sci->SendScintilla(Sci::SCI_STYLESETFORE, (unsigned long)Sci::STYLE_DEFAULT, (long)text.text);
  sci->SendScintilla(Sci::SCI_STYLESETBACK, (unsigned long)Sci::STYLE_DEFAULT, (long)text.back);
  sci->SendScintilla(Sci::SCI_STYLECLEARALL);
}

static void set_style(Sci *sci, int style, const t_format &painted, const t_theme *theme) {
  const t_format f = theme ? look_in_theme(*theme, painted) : painted;
  unsigned long s = (unsigned long)style;
  sci->SendScintilla(Sci::SCI_STYLESETFORE, s, (long)f.text);
  sci->SendScintilla(Sci::SCI_STYLESETBACK, s, (long)f.back);
  sci->SendScintilla(Sci::SCI_STYLESETBOLD, s, (long)((f.effects & FX_BOLD) != 0));
  sci->SendScintilla(Sci::SCI_STYLESETITALIC, s, (long)((f.effects & FX_ITALIC) != 0));
  sci->SendScintilla(Sci::SCI_STYLESETUNDERLINE, s, (long)((f.effects & FX_UNDERLINE) != 0));
}

// Marks the formats that some position of re uses.
static std::vector<char> formats_in_use(const t_richedit *re) {
  std::vector<char> in_use(re->formats.size(), 0);
  for (std::uint8_t k : re->fmt) in_use[k] = 1;
  return in_use;
}

// Scintilla style numbers for the formats in use; -1 for a format out of
// use. Each format is its own style number when none in use falls on the
// predefined styles 32 to 39: the model's format of each position is then
// its style as it stands. Otherwise the formats in use are numbered in
// table order around the predefined styles, and formats past the last free
// style (the engine uses a few dozen at most) share the first. Returns how
// many styles were given out.
static int assign_styles(const std::vector<char> &in_use, std::vector<int> *style_of) {
  style_of->assign(in_use.size(), -1);
  int count = 0;
  int same = 1;
  for (std::size_t k = 0; k < in_use.size(); k++) {
    if (!in_use[k]) continue;
    (*style_of)[k] = (int)k;
    count++;
    if ((int)k >= Sci::STYLE_DEFAULT && (int)k <= Sci::STYLE_LASTPREDEFINED) same = 0;
  }
  if (same) return count;

  int next = 0;
  count = 0;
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

void view_prepare_text(const t_richedit *re, t_view_data *d) {
  const std::string &text = re->text;
  const std::size_t n = text.size();
  const unsigned char *s = (const unsigned char *)text.data();

  // A text read as UTF-8 throughout is shown as it is.
  d->utf8 = !re->charset && is_utf8(text.data(), n);
  d->converted.clear();
  if (d->utf8) return;
  d->converted.reserve(n + n / 4);
  std::size_t p = 0;
  while (p < n) {
    if (s[p] < 0x80) {
      d->converted.push_back((char)s[p]);
      p++;
      continue;
    }
    std::uint32_t cp;
    std::size_t len = read_char(re->charset, s + p, n - p, &cp);
    char b[4];
    d->converted.append(b, (std::size_t)utf8_put(b, cp));
    p += len;
  }
}

// The style of each byte of the shown text: the bytes of a character in the
// style of its first position.
static void make_styles(const t_richedit *re, const t_view_data *d, const std::vector<char> &byte_of,
                        std::string *styles) {
  const std::string &text = re->text;
  const std::size_t n = text.size();
  const std::uint8_t *fmt = re->fmt.data();
  const unsigned char *s = (const unsigned char *)text.data();
  styles->clear();
  if (d->utf8) {
    styles->resize(n);
    for (std::size_t p = 0; p < n; p++) (*styles)[p] = byte_of[fmt[p]];
    return;
  }
  styles->reserve(n + n / 4);
  std::size_t p = 0;
  while (p < n) {
    if (s[p] < 0x80) {
      styles->push_back(byte_of[fmt[p]]);
      p++;
      continue;
    }
    std::uint32_t cp;
    std::size_t len = read_char(re->charset, s + p, n - p, &cp);
    styles->append((std::size_t)utf8_len(cp), byte_of[fmt[p]]);
    p += len;
  }
}

// The style bytes of the shown text, and how many there are.
static const char *shown_styles(const t_richedit *re, const t_view_data *d, std::size_t *n) {
  if (d->direct) {
    *n = re->fmt.size();
    return (const char *)re->fmt.data();
  }
  *n = d->styles.size();
  return d->styles.data();
}

void view_prepare_styles(const t_richedit *re, t_view_data *d) {
  std::vector<char> in_use = formats_in_use(re);
  d->styles_used = assign_styles(in_use, &d->style_of);
  int strike = 0;
  int same = 1;
  for (std::size_t k = 0; k < re->formats.size(); k++) {
    if (d->style_of[k] < 0) continue;
    if (re->formats[k].effects & FX_STRIKEOUT) strike = 1;
    if (d->style_of[k] != (int)k) same = 0;
  }
  // Text shown byte for byte in styles numbered as the formats needs no
  // styles of its own: the model's formats serve.
  d->direct = d->utf8 && same;
  d->styles.clear();
  d->strikes.clear();
  if (!d->direct) {
    std::vector<char> byte_of(d->style_of.begin(), d->style_of.end());  // -1 where out of use
    make_styles(re, d, byte_of, &d->styles);
  }
  if (!strike) return;

  // Strikeout: one range per run of struck positions of one colour. The
  // view's text changes style only where the model's does, so runs are
  // found in the styles of the shown text.
  std::vector<int> format_of_style(256, -1);
  for (std::size_t k = re->formats.size(); k-- > 0;)  // the first format wins a shared style
    if (d->style_of[k] >= 0) format_of_style[(unsigned char)d->style_of[k]] = (int)k;
  std::size_t n;
  const char *st = shown_styles(re, d, &n);
  std::size_t p = 0;
  while (p < n) {
    std::size_t q = p;
    while (q < n && st[q] == st[p]) q++;
    int k = format_of_style[(unsigned char)st[p]];
    if (k >= 0 && (re->formats[(std::size_t)k].effects & FX_STRIKEOUT))
      d->strikes.push_back({p, q - p, re->formats[(std::size_t)k].text});
    p = q;
  }
}

void view_prepare(const t_richedit *re, t_view_data *d) {
  view_prepare_text(re, d);
  view_prepare_styles(re, d);
}

}  // namespace kelvara

// Scintilla's document loader (SCI_CREATELOADER), as its interface is
// declared by Scintilla: filled on any thread, then made a document. In
// the global namespace, as Scintilla's own, so that it is the same type.
class ILoader {
 public:
  virtual int Release() = 0;
  virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
  virtual void *ConvertToDocument() = 0;
};

namespace kelvara {

void view_start_load(QsciScintillaBase *sci, t_view_data *d) {
  // No room asked for: making it is slow for a large text and would hold
  // this thread; the loader makes it when it is filled, on another thread.
  d->loader = (void *)sci->SendScintilla(Sci::SCI_CREATELOADER, 0UL, 0L);
}

void view_load(const t_richedit *re, t_view_data *d) {
  ILoader *loader = (ILoader *)d->loader;
  if (!loader) return;
  const std::string &shown = d->utf8 ? re->text : d->converted;
  // In one call: the document's buffers are then made at their size once,
  // where pieces would grow them again and again, each time into fresh
  // memory with a copy of all that came before.
  int failed = loader->AddData(shown.data(), (std::ptrdiff_t)shown.size()) != 0;
  d->loader = nullptr;
  if (failed) {
    loader->Release();  // the widget sets the text itself
    return;
  }
  d->doc = loader->ConvertToDocument();
  std::string().swap(d->converted);
}

void view_drop_load(QsciScintillaBase *sci, t_view_data *d) {
  if (d->loader) ((ILoader *)d->loader)->Release();
  d->loader = nullptr;
  if (d->doc && sci) {
    sci->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, (long)(intptr_t)d->doc);
    d->doc = nullptr;
  }
}

// The settings Scintilla keeps per document, for a new one.
static void set_document_options(Sci *sci) {
  sci->SendScintilla(Sci::SCI_SETCODEPAGE, (unsigned long)Sci::SC_CP_UTF8);
  sci->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
  sci->SendScintilla(Sci::SCI_SETREADONLY, 1UL);
}

void view_apply_text(t_view *v, const t_richedit *re, t_view_data *d) {
  Sci *sci = v->sci;
  v->utf8 = d->utf8;
  v->styles = d->styles_used;
  const std::string &shown = d->utf8 ? re->text : d->converted;

  set_default_style(sci, re, v->theme);
  for (std::size_t k = d->style_of.size(); k-- > 0;)  // the first format wins a shared style
    if (d->style_of[k] >= 0) set_style(sci, d->style_of[k], re->formats[k], v->theme);

  view_drop_load(nullptr, d);  // a loader left unfilled
  if (d->doc) {
    sci->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, (long)(intptr_t)d->doc);
    sci->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, (long)(intptr_t)d->doc);  // the widget's now
    d->doc = nullptr;
    set_document_options(sci);
  } else {
    sci->SendScintilla(Sci::SCI_SETREADONLY, 0UL);
    sci->SendScintilla(Sci::SCI_ALLOCATE, (unsigned long)shown.size() + 1);  // one allocation
    sci->SendScintilla(Sci::SCI_SETTEXT, (uintptr_t)0, shown.c_str());
    sci->SendScintilla(Sci::SCI_SETREADONLY, 1UL);
    sci->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
  }
  std::string().swap(d->converted);
  d->styled = 0;
}

int view_apply_styles(t_view *v, const t_richedit *re, t_view_data *d, std::size_t most) {
  Sci *sci = v->sci;
  std::size_t total;
  const char *styles = shown_styles(re, d, &total);
  std::size_t n = std::min(most, total - d->styled);
  sci->SendScintilla(Sci::SCI_STARTSTYLING, (unsigned long)d->styled, 0L);
  sci->SendScintilla(Sci::SCI_SETSTYLINGEX, (uintptr_t)n, styles + d->styled);
  d->styled += n;
  if (d->styled < total) return 0;

  sci->SendScintilla(Sci::SCI_SETINDICATORCURRENT, (unsigned long)VIEW_STRIKE_INDICATOR);
  for (const t_strike &k : d->strikes) {
    sci->SendScintilla(Sci::SCI_SETINDICATORVALUE, (unsigned long)(k.colour | Sci::SC_INDICVALUEBIT));
    sci->SendScintilla(Sci::SCI_INDICATORFILLRANGE, (unsigned long)k.start, (long)k.length);
  }
  *d = t_view_data();
  return 1;
}

void view_apply(t_view *v, const t_richedit *re, t_view_data *d) {
  view_apply_text(v, re, d);
  view_apply_styles(v, re, d, (std::size_t)-1);
}

void view_show(t_richedit *re, void *arg) {
  t_view_data d;
  view_prepare(re, &d);
  view_apply((t_view *)arg, re, &d);
}

}  // namespace kelvara
