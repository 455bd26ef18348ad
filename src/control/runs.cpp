#include "kelvara/runs.h"

namespace kelvara {

int richedit_next_run(const t_richedit *re, int pos, t_run *run) {
  const int n = (int)re->text.size();
  if (pos >= n) return 0;
  // Positions with the same index share a format, and the table holds each
  // distinct format once, so equal indexes are exactly equal formats.
  const std::uint8_t *f = re->fmt.data();
  const std::uint8_t idx = f[pos];
  int end = pos + 1;
  while (end < n && f[end] == idx) end++;
  *run = {pos, end, re->formats[idx]};
  return 1;
}

std::vector<t_run> richedit_runs(const t_richedit *re) {
  std::vector<t_run> runs;
  t_run r;
  for (int pos = 0; richedit_next_run(re, pos, &r); pos = r.end) runs.push_back(r);
  return runs;
}

}  // namespace kelvara
