#include "engine/colortext.h"

#include <array>

#include "engine/run_work.h"
#include "engine/trace.h"

namespace kelvara {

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

// The record of each category's span, made once: the tables are constant.
static const std::array<CHARFORMAT2, CAT_COUNT> category_records = [] {
  std::array<CHARFORMAT2, CAT_COUNT> records{};
  for (int cat = 0; cat < CAT_COUNT; cat++)
    fill_cf(&records[(std::size_t)cat], (COLORREF)color_ref[cat], (COLORREF)bcolor_ref[cat], format_ref[cat]);
  return records;
}();
static_assert((int)CAT_COUNT <= (int)FORMAT_NAMES, "each category names its record in the control");

// What ColorText does once its record is made; name: the record's name in
// the control, or -1.
static inline int paint_span(int min, int max, COLORREF color, const CHARFORMAT2 *cf, int name,
                             t_colour_run *run) {
  if (run->span_hook) run->span_hook(run->span_ctx, min, max);
  // The colour as received: -1 stays -1. A run that colour_run has not
  // started (a caller painting spans itself) has no working part, no log.
  log_span(run->work ? run->work->fd : nullptr, min, max, (int)color);
  if (t_richedit *re = run->control) {
    em_setsel(re, min, max);
    // A format the control refuses (its table of distinct formats is full)
    // leaves the span as it was; the control counts it in re->refused, and
    // the run goes on.
    em_setcharformat_named(re, cf, name);
  }
  return 1;
}

int ColorText(int min, int max, COLORREF color, COLORREF bcolor, char format, t_colour_run *run) {
  CHARFORMAT2 cf;
  fill_cf(&cf, color, bcolor, format);
  return paint_span(min, max, color, &cf, -1, run);
}

int color_category(int min, int max, int cat, t_colour_run *run) {
  return paint_span(min, max, (COLORREF)color_ref[cat], &category_records[(std::size_t)cat], cat, run);
}

}  // namespace kelvara
