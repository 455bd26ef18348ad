// Span styling: the one primitive through which the engine paints.
#pragma once

#include "control/richedit.h"
#include "engine/trace.h"

// Fills the format record for a span: cbSize 84, the colour mask and the
// effect of each style bit; -1 colours resolved to the defaults.
void fill_cf(CHARFORMAT2 *cf, COLORREF color, COLORREF bcolor, char format);

// Writes the span line, then gives positions [min, max) of hWndEdit the
// colours (-1 for the default) and turns on the effects of the style bits.
// Always returns 1.
int ColorText(int min, int max, COLORREF color, COLORREF bcolor, char format, t_log *fd);

// Called with every span that ColorText is given, before it is painted; null
// (the default) outside checking builds. Lets checks see each span's bounds
// as the engine passed them, before the control clamps them.
typedef void (*t_span_hook)(int min, int max);
extern t_span_hook span_hook;
