#include "kelvara/richedit.h"

#include <algorithm>
#include <cstring>

#include "platform/simd.h"

namespace kelvara {

static const t_format default_format = {def_color, def_bcolor, 0};

// One merge remembered by em_setcharformat: positions at format index old
// take index new under a format record with these mask, effects and colours.
typedef struct s_merge {
  int old = -1;  // -1: an empty slot
  int new_index = -1;
  std::uint32_t mask = 0;
  std::uint32_t effects = 0;
  COLORREF text = 0;
  COLORREF back = 0;
} t_merge;
// Slots of recent merges, and the mark of a named merge not yet made.
enum { MERGE_SLOTS = 64, MERGE_UNKNOWN = -2 };

struct s_merge_cache {
  // Recent merges, placed by a hash of their key.
  t_merge recent[MERGE_SLOTS];
  // The merges made under each named record: the index that positions at
  // each format index take, MERGE_UNKNOWN until first made.
  std::int16_t named[FORMAT_NAMES][FORMAT_SLOTS];
};

void s_merge_cache_free::operator()(s_merge_cache *cache) const { delete cache; }

static void forget_merge(t_richedit *re) {
  if (!re->merges) re->merges.reset(new s_merge_cache);
  for (t_merge &m : re->merges->recent) m.old = -1;
  std::fill_n(&re->merges->named[0][0], (std::size_t)FORMAT_NAMES * FORMAT_SLOTS, (std::int16_t)MERGE_UNKNOWN);
}

void richedit_init(t_richedit *re) {
  re->text.clear();
  re->fmt.clear();
  re->formats.reserve(FORMAT_SLOTS);  // the table never moves: see richedit.h
  re->formats.assign(1, default_format);
  re->sel_min = re->sel_max = 0;
  re->redraw = 1;
  re->refused = 0;
  forget_merge(re);
}

void wm_setredraw(t_richedit *re, int on) {
  re->redraw = on ? 1 : 0;
  if (re->redraw && re->on_redraw) re->on_redraw(re, re->on_redraw_arg);
}

// Every position of a text of n positions in the default format, the
// selection at 0. A format array that must grow is made anew, not copied.
static void reset_formats(t_richedit *re, std::size_t n) {
  re->formats.assign(1, default_format);
  if (re->fmt.capacity() < n) {
    std::vector<std::uint8_t> fresh;
    fresh.reserve(n);
    re->fmt.swap(fresh);
  }
  re->fmt.assign(n, 0);
  re->sel_min = re->sel_max = 0;
  re->refused = 0;
  forget_merge(re);
}

void richedit_reserve(t_richedit *re, std::size_t n) {
  if (re->fmt.capacity() >= n) return;
  std::vector<std::uint8_t> fresh;
  fresh.reserve(n);
  fresh.resize(n);  // every page written once, so that it is in place
  // The formats the control holds now are kept as they are.
  std::copy(re->fmt.begin(), re->fmt.end(), fresh.begin());
  fresh.resize(re->fmt.size());
  re->fmt.swap(fresh);
}

void wm_settext(t_richedit *re, const char *text) {
  std::size_t n = std::strlen(text);  // the control takes the text up to its first NUL
  // A text buffer that must grow is made anew the same way; the new text is
  // copied before the old is freed.
  if (re->text.capacity() < n) {
    std::string fresh;
    fresh.reserve(n);
    fresh.assign(text, n);
    re->text.swap(fresh);
  } else {
    re->text.assign(text, n);
  }
  reset_formats(re, n);
}

int wm_settext_take(t_richedit *re, std::string *text) {
  if (std::memchr(text->data(), 0, text->size())) {
    wm_settext(re, text->c_str());
    return 0;
  }
  re->text.swap(*text);
  text->clear();
  reset_formats(re, re->text.size());
  return 1;
}

void em_setsel(t_richedit *re, int min, int max) {
  clamp_selection((int)re->text.size(), &min, &max);
  re->sel_min = min;
  re->sel_max = max;
}

// The format that `old` becomes under cf: a colour changes only when its mask
// bit is set, an effect only when its mask bit is set.
static t_format merge_format(t_format f, const CHARFORMAT2 *cf) {
  if (cf->dwMask & CFM_COLOR) f.text = (cf->dwEffects & CFE_AUTOCOLOR) ? def_color : cf->crTextColor;
  if (cf->dwMask & CFM_BACKCOLOR) f.back = (cf->dwEffects & CFE_AUTOBACKCOLOR) ? def_bcolor : cf->crBackColor;
  static const struct {
    std::uint32_t mask, effect;
    std::uint8_t fx;
  } fx_map[] = {
      {CFM_BOLD, CFE_BOLD, FX_BOLD},
      {CFM_ITALIC, CFE_ITALIC, FX_ITALIC},
      {CFM_UNDERLINE, CFE_UNDERLINE, FX_UNDERLINE},
      {CFM_STRIKEOUT, CFE_STRIKEOUT, FX_STRIKEOUT},
  };
  for (const auto &m : fx_map) {
    if (!(cf->dwMask & m.mask)) continue;
    if (cf->dwEffects & m.effect)
      f.effects |= m.fx;
    else
      f.effects &= (std::uint8_t)~m.fx;
  }
  return f;
}

// Index of format f in the table, added when new; -1 when the table is full.
static int format_index(t_richedit *re, const t_format &f) {
  for (std::size_t k = 0; k < re->formats.size(); k++)
    if (re->formats[k] == f) return (int)k;
  if (re->formats.size() >= FORMAT_SLOTS) return -1;
  re->formats.push_back(f);
  return (int)re->formats.size() - 1;
}

// The index that positions at index old take under cf, found the long way.
[[gnu::noinline]] static int merge_miss(t_richedit *re, int old, const CHARFORMAT2 *cf) {
  return format_index(re, merge_format(re->formats[(std::size_t)old], cf));
}

// The new index for positions at index old under cf: by the record's name
// when it has one (name >= 0), else from recent answers kept in a small
// table placed by a hash of the key. Inlined into both painting loops: it
// runs once per span.
[[gnu::always_inline]] static inline int merged_index(t_richedit *re, int old, const CHARFORMAT2 *cf,
                                                      int name) {
  if (name >= 0) {  // remembered under the record's name
    std::int16_t &known = re->merges->named[name][old];
    if (known == MERGE_UNKNOWN) known = (std::int16_t)merge_miss(re, old, cf);
    return known;
  }
  std::uint32_t h = (std::uint32_t)old * 0x9E3779B1u ^ cf->crTextColor * 0x85EBCA77u ^
                    cf->crBackColor * 0xC2B2AE3Du ^ cf->dwMask ^ cf->dwEffects;
  t_merge *m = &re->merges->recent[(h ^ (h >> 15)) % MERGE_SLOTS];
  if (m->old == old && m->mask == cf->dwMask && m->effects == cf->dwEffects && m->text == cf->crTextColor &&
      m->back == cf->crBackColor)
    return m->new_index;
  int idx = merge_miss(re, old, cf);
  m->old = old;
  m->new_index = idx;
  m->mask = cf->dwMask;
  m->effects = cf->dwEffects;
  m->text = cf->crTextColor;
  m->back = cf->crBackColor;
  return idx;
}

int richedit_add_format(t_richedit *re, const CHARFORMAT2 *cf) {
  if (cf->cbSize != sizeof(CHARFORMAT2)) return -1;
  return format_index(re, merge_format(default_format, cf));
}

static void set_default_format(t_richedit *re, const CHARFORMAT2 *cf) {
  if (cf->dwMask & CFM_FACE) re->face.assign(cf->szFaceName, strnlen(cf->szFaceName, sizeof cf->szFaceName));
  if (cf->dwMask & CFM_SIZE) re->height = cf->yHeight;
  if (cf->dwMask & CFM_WEIGHT) re->weight = cf->wWeight;
}

// A selection of at most sixteen positions that all hold one format, the
// common case of a token: its sixteen positions are compared and painted at
// once, with no loop whose exit depends on the token's length. Returns 1 when
// done (*result set), 0 to leave it to the general loop.
[[gnu::always_inline]] static inline int paint_short_run(t_richedit *re, const CHARFORMAT2 *cf, int name,
                                                         int *result) {
  const int pos = re->sel_min, n = re->sel_max - re->sel_min;
  if (n > 16 || (std::size_t)pos + 16 > re->fmt.size()) return 0;
  std::uint8_t *p = re->fmt.data() + pos;
  const std::uint8_t old = p[0];
  t_v16 v = v16_load(p);
  t_v16 in_sel = v16_first(n);
  t_v16 same = v16_eq(v, v16_splat(old));
  if (v16_bits(v16_and_not(in_sel, same)) != 0) return 0;  // more than one run
  int idx = merged_index(re, old, cf, name);
  if (idx < 0) {
    *result = 0;  // no room for another distinct format
    re->refused++;
    return 1;
  }
  t_v16 painted = v16_or(v16_and(in_sel, v16_splat((unsigned char)idx)), v16_and_not(v, in_sel));
  v16_store(p, painted);
  *result = 1;
  return 1;
}

// Paints the selection with cf (name: its name, or -1).
[[gnu::noinline]] static int paint_selection(t_richedit *re, const CHARFORMAT2 *cf, int name) {
  int result;
  if (re->sel_min < re->sel_max && paint_short_run(re, cf, name, &result)) return result;
  // Run by run of equal old format: the run's new index is found once, and
  // its positions take it in the same pass that finds the run's end.
  std::uint8_t *p = re->fmt.data();
  int pos = re->sel_min;
  const int max = re->sel_max;
  while (pos < max) {
    std::uint8_t old = p[pos];
    int idx = merged_index(re, old, cf, name);
    if (idx < 0) {  // no room for another distinct format
      re->refused++;
      return 0;
    }
    do p[pos++] = (std::uint8_t)idx;
    while (pos < max && p[pos] == old);
  }
  return 1;
}

int em_setcharformat(t_richedit *re, int scope, const CHARFORMAT2 *cf) {
  if (cf->cbSize != sizeof(CHARFORMAT2)) return 0;
  if (scope == SCF_DEFAULT) {
    set_default_format(re, cf);
    return 1;
  }
  return paint_selection(re, cf, -1);
}

int em_setcharformat_named(t_richedit *re, const CHARFORMAT2 *cf, int name) {
  if (cf->cbSize != sizeof(CHARFORMAT2)) return 0;
  if (name < 0 || name >= FORMAT_NAMES) return paint_selection(re, cf, -1);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The common case of a token: at most eight positions, all of one format
  // whose merge under this name is known, compared and painted as one
  // 64-bit word (byte k of the word is position pos + k).
  const int pos = re->sel_min, n = re->sel_max - re->sel_min;
  if (n > 0 && n <= 8 && (std::size_t)pos + 8 <= re->fmt.size()) {
    std::uint8_t *p = re->fmt.data() + pos;
    const std::uint8_t old = p[0];
    const int known = re->merges->named[name][old];
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t ones = 0x0101010101010101ull, sel = ~0ull >> (64 - 8 * n);
    if (known >= 0 && ((w ^ old * ones) & sel) == 0) {
      w = (w & ~sel) | ((std::uint8_t)known * ones & sel);
      std::memcpy(p, &w, 8);
      return 1;
    }
  }
#endif
  return paint_selection(re, cf, name);
}

}  // namespace kelvara
