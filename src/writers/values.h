// The rules of the document options' values, for every caller that takes
// them as text: the command line, its defaults, the web module and Python.
#pragma once

#include <cstddef>
#include <cstdint>

#include "writers/writers.h"

namespace kelvara {

// A count from `least` to `most` in decimal digits, nothing else.
bool parse_count(const char *s, std::size_t least, std::size_t most, std::size_t *n);

// Lines as --line-range and --highlight-line take them: N:M, N: (to the
// end), :M (from the first), N alone, or N:+K (N and the K lines after it);
// lines count from 1 and up to SIZE_MAX / 2.
bool parse_line_span(const char *s, t_line_span *span);

// The same rule in 64-bit numbers, lines up to `most`, for a caller whose
// size_t is narrower than the renderer's (the web module takes what the
// renderer takes on a 64-bit machine); N: ends at UINT64_MAX.
bool parse_line_span_upto(const char *s, std::uint64_t most, std::uint64_t *first, std::uint64_t *last);

// A colour depth by its name (24bit or truecolor, 256, 16) into *colors
// (COLORS_*); false for another name.
bool colors_named(const char *name, int *colors);

// A colour depth's own name (24bit, 256 or 16) for COLORS_*.
const char *colors_name(int colors);

// The colour depth that a terminal announces in COLORTERM (null when it is
// not set): 24-bit for truecolor or 24bit, else 256.
int colors_for_colorterm(const char *colorterm);

}  // namespace kelvara
