#include "engine/colortext.h"

#include <cstring>

#include "engine/trace.h"

void fill_cf(CHARFORMAT2 *out, COLORREF color, COLORREF bcolor, char format) {
  CHARFORMAT2 &cf = *out;
  std::memset(&cf, 0, sizeof cf);
  cf.cbSize = 84;
  cf.dwMask = 0x44000000;     // CFM_COLOR | CFM_BACKCOLOR
  cf.dwEffects = 0xBBFFFFFA;  // auto colours, bold and underline off
  cf.crTextColor = (color == (COLORREF)-1) ? def_color : color;
  cf.crBackColor = (bcolor == (COLORREF)-1) ? def_bcolor : bcolor;
  if (format & FMT_BOLD) {
    cf.dwMask |= CFM_BOLD;
    cf.dwEffects |= CFE_BOLD;
  }
  if (format & FMT_ITALIC) {
    cf.dwMask |= CFM_ITALIC;
    cf.dwEffects |= CFE_ITALIC;
  }
  if (format & FMT_UNDERLINE) {
    cf.dwMask |= CFM_UNDERLINE;
    cf.dwEffects |= CFE_UNDERLINE;
  }
  if (format & FMT_STRIKEOUT) {
    cf.dwMask |= CFM_STRIKEOUT;
    cf.dwEffects |= CFE_STRIKEOUT;
  }
}

int ColorText(int min, int max, COLORREF color, COLORREF bcolor, char format, t_colour_run *run) {
  if (run->span_hook) run->span_hook(run->span_ctx, min, max);
  log_span(run->fd, min, max, (int)color);  // the colour as received: -1 stays -1
  CHARFORMAT2 cf;
  fill_cf(&cf, color, bcolor, format);
  if (t_richedit *re = run->control) {
    em_setsel(re, min, max);
    // A format the control refuses (its table of distinct formats is full)
    // leaves the span as it was; the control counts it in re->refused, and
    // the run goes on.
    em_setcharformat(re, SCF_SELECTION, &cf);
  }
  return 1;
}
