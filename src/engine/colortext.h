// Span styling: the one primitive through which the engine paints.
#pragma once

#include "engine/tables.h"
#include "kelvara/richedit.h"
#include "kelvara/run.h"

namespace kelvara {

// Fills the format record for a span: cbSize 84, the colour mask and the
// effect of each style bit; -1 colours resolved to the defaults.
void fill_cf(CHARFORMAT2 *cf, COLORREF color, COLORREF bcolor, char format);

// Tells run's span hook, writes the span line to run's log, then gives
// positions [min, max) of run's control the colours (-1 for the default) and
// turns on the effects of the style bits. Always returns 1.
int ColorText(int min, int max, COLORREF color, COLORREF bcolor, char format, t_colour_run *run);

// ColorText(min, max, color_ref[cat], bcolor_ref[cat], format_ref[cat], run),
// with the category's record made once and named in the control by cat.
int color_category(int min, int max, int cat, t_colour_run *run);

}  // namespace kelvara
