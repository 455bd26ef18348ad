#include "output/richedit.h"

#include <algorithm>
#include <cstring>

t_richedit *hWndEdit = nullptr;

static const t_format default_format = {def_color, def_bcolor, 0};

static void forget_merge(t_richedit *re) {
  for (t_merge &m : re->merges) m.old = -1;
}

void richedit_init(t_richedit *re) {
  re->text.clear();
  re->fmt.clear();
  re->formats.assign(1, default_format);
  re->sel_min = re->sel_max = 0;
  re->redraw = 1;
  forget_merge(re);
}

void wm_setredraw(t_richedit *re, int on) {
  re->redraw = on ? 1 : 0;
  if (re->redraw && re->on_redraw) re->on_redraw(re, re->on_redraw_arg);
}

void wm_settext(t_richedit *re, const char *text) {
  re->text.assign(text);  // the control takes the text up to its first NUL
  re->formats.assign(1, default_format);
  re->fmt.assign(re->text.size(), 0);
  re->sel_min = re->sel_max = 0;
  forget_merge(re);
}

void em_setsel(t_richedit *re, int min, int max) {
  int n = (int)re->text.size();
  if (max == -1) max = n;
  min = std::clamp(min, 0, n);
  max = std::clamp(max, 0, n);
  if (min > max) std::swap(min, max);
  re->sel_min = min;
  re->sel_max = max;
}

// The format that `old` becomes under cf: a colour changes only when its mask
// bit is set, an effect only when its mask bit is set.
static t_format merge_format(t_format f, const CHARFORMAT2 *cf) {
  if (cf->dwMask & CFM_COLOR)
    f.text = (cf->dwEffects & CFE_AUTOCOLOR) ? def_color : cf->crTextColor;
  if (cf->dwMask & CFM_BACKCOLOR)
    f.back = (cf->dwEffects & CFE_AUTOBACKCOLOR) ? def_bcolor : cf->crBackColor;
  static const struct { std::uint32_t mask, effect; std::uint8_t fx; } fx_map[] = {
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
  if (re->formats.size() > 0xFFFF) return -1;
  re->formats.push_back(f);
  return (int)re->formats.size() - 1;
}

// The new index for positions at index old under cf, remembering recent
// answers in a small table placed by a hash of the key.
static int merged_index(t_richedit *re, int old, const CHARFORMAT2 *cf) {
  std::uint32_t h = (std::uint32_t)old * 0x9E3779B1u ^ cf->crTextColor * 0x85EBCA77u ^
                    cf->crBackColor * 0xC2B2AE3Du ^ cf->dwMask ^ cf->dwEffects;
  t_merge *m = &re->merges[(h ^ (h >> 15)) % MERGE_SLOTS];
  if (m->old == old && m->mask == cf->dwMask && m->effects == cf->dwEffects &&
      m->text == cf->crTextColor && m->back == cf->crBackColor)
    return m->new_index;
  int idx = format_index(re, merge_format(re->formats[(std::size_t)old], cf));
  m->old = old;
  m->new_index = idx;
  m->mask = cf->dwMask;
  m->effects = cf->dwEffects;
  m->text = cf->crTextColor;
  m->back = cf->crBackColor;
  return idx;
}

static void set_default_format(t_richedit *re, const CHARFORMAT2 *cf) {
  if (cf->dwMask & CFM_FACE)
    re->face.assign(cf->szFaceName, strnlen(cf->szFaceName, sizeof cf->szFaceName));
  if (cf->dwMask & CFM_SIZE) re->height = cf->yHeight;
  if (cf->dwMask & CFM_WEIGHT) re->weight = cf->wWeight;
}

int em_setcharformat(t_richedit *re, int scope, const CHARFORMAT2 *cf) {
  if (cf->cbSize != sizeof(CHARFORMAT2)) return 0;
  if (scope == SCF_DEFAULT) {
    set_default_format(re, cf);
    return 1;
  }
  // Run by run of equal old format: the run's new index is found once, and
  // its positions take it in the same pass that finds the run's end.
  std::uint16_t *p = re->fmt.data();
  int pos = re->sel_min;
  const int max = re->sel_max;
  while (pos < max) {
    std::uint16_t old = p[pos];
    int idx = merged_index(re, old, cf);
    if (idx < 0) return 0;  // no room for another distinct format
    do p[pos++] = (std::uint16_t)idx;
    while (pos < max && p[pos] == old);
  }
  return 1;
}
