// The control's final format as maximal runs of equal format, for output
// that leaves the program (the renderer's formats).
#pragma once

#include <string>
#include <vector>

#include "output/richedit.h"

typedef struct s_run {
  int start;  // first position
  int end;    // one past the last
  t_format format;
} t_run;

// Runs over the whole shown text, from 0 to its end without gaps.
std::vector<t_run> richedit_runs(const t_richedit *re);

// "RRGGBB" of a COLORREF (0x00BBGGRR).
std::string colour_hex(COLORREF c);
