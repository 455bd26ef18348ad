#include "engine/colortext.h"

#include "engine/trace.h"

// The record every span starts from: the colour mask, automatic colours,
// bold and underline off; copied whole rather than cleared field by field.
static constexpr CHARFORMAT2 span_record = [] {
  CHARFORMAT2 cf{};
  cf.cbSize = 84;
  cf.dwMask = 0x44000000;     // CFM_COLOR | CFM_BACKCOLOR
  cf.dwEffects = 0xBBFFFFFA;  // auto colours, bold and underline off
  return cf;
}();

// A style bit of format_ref sits one place above the mask and effect bit of
// the same effect: FMT_BOLD 0x02 is CFM_BOLD and CFE_BOLD 0x01, and so on up
// to FMT_STRIKEOUT.
static_assert(FMT_BOLD >> 1 == CFM_BOLD && FMT_ITALIC >> 1 == CFM_ITALIC && FMT_UNDERLINE >> 1 == CFM_UNDERLINE &&
              FMT_STRIKEOUT >> 1 == CFM_STRIKEOUT);
static_assert((std::uint32_t)CFM_BOLD == CFE_BOLD && (std::uint32_t)CFM_ITALIC == CFE_ITALIC &&
              (std::uint32_t)CFM_UNDERLINE == CFE_UNDERLINE && (std::uint32_t)CFM_STRIKEOUT == CFE_STRIKEOUT);

void fill_cf(CHARFORMAT2 *out, COLORREF color, COLORREF bcolor, char format) {
  CHARFORMAT2 &cf = *out;
  cf = span_record;
  cf.crTextColor = (color == (COLORREF)-1) ? def_color : color;
  cf.crBackColor = (bcolor == (COLORREF)-1) ? def_bcolor : bcolor;
  const std::uint32_t effects = ((unsigned char)format >> 1) & 0xF;  // the effects that are on
  cf.dwMask |= effects;
  cf.dwEffects |= effects;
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
