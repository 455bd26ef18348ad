// The control's final format as maximal runs of equal format, for output
// that leaves the program (the renderer's formats).
#pragma once

#include <vector>

#include "kelvara/richedit.h"

namespace kelvara {

typedef struct s_run {
  int start;  // first position
  int end;    // one past the last
  t_format format;
} t_run;

// The run that starts at pos: 1 with *run filled, 0 when pos is at the end
// of the shown text. Runs follow each other without gaps from 0.
int richedit_next_run(const t_richedit *re, int pos, t_run *run);

// All runs of the shown text, in order.
std::vector<t_run> richedit_runs(const t_richedit *re);

}  // namespace kelvara
