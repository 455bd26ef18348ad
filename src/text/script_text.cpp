// A script's text from its bytes as stored: the byte-order mark and the
// line ends.
#include <bit>
#include <cstring>

#include "kelvara/load.h"
#include "platform/simd.h"
#include "text/line_ends.h"

namespace kelvara {

// The first CR or LF of data[k, n), or n; sixteen bytes at a time where
// it can (lines are some thirty bytes long).
static std::size_t next_line_end(const char *data, std::size_t k, std::size_t n) {
  const t_v16 cr = v16_splat('\r'), lf = v16_splat('\n');
  for (; k + 16 <= n; k += 16) {
    const t_v16 v = v16_load(data + k);
    if (unsigned ends = v16_bits(v16_or(v16_eq(v, cr), v16_eq(v, lf)))) return k + (std::size_t)std::countr_zero(ends);
  }
  while (k < n && data[k] != '\r' && data[k] != '\n') k++;
  return k;
}

// Appends data[0, n) to *out with its line ends normalised. Every CR is
// written as CR LF and an LF right after a CR is then dropped; *after_cr
// carries whether the byte before data was a CR, so that a CR LF split
// between two reads stays one line end.
void append_normalised(std::string *out, const char *data, std::size_t n, unsigned *after_cr) {
  std::size_t k = (*after_cr && n && data[0] == '\n') ? 1 : 0;
  if (n) *after_cr = 0;
  while (k < n) {
    const std::size_t stop = next_line_end(data, k, n);  // copied up to in one piece
    out->append(data + k, stop - k);
    if (stop == n) break;
    out->append("\r\n", 2);
    if (data[stop] == '\r' && stop + 1 == n) *after_cr = 1;
    k = (data[stop] == '\r' && stop + 1 < n && data[stop + 1] == '\n') ? stop + 2 : stop + 1;
  }
}

std::string normalised_text(const char *data, std::size_t n, long long growth) {
  std::string out;
  out.reserve(n + (std::size_t)growth);
  unsigned after_cr = 0;
  append_normalised(&out, data, n, &after_cr);
  return out;
}

std::string normalise_line_ends(const char *data, std::size_t n) {
  unsigned after_cr = 0;
  return normalised_text(data, n, line_end_growth(data, n, &after_cr));
}

std::size_t byte_order_mark_length(const char *data, std::size_t n) {
  return n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

std::string script_text(const char *data, std::size_t n) {
  const std::size_t mark = byte_order_mark_length(data, n);
  return normalise_line_ends(data + mark, n - mark);
}

// How many bytes the normalisation adds to p[0, n): one per bare LF and
// per lone CR. A byte breaks the CR LF rule exactly when it is an LF that
// does not follow a CR, or any other byte after a CR (the lone CR before
// it); the count of those, plus the change in *after_cr (a CR at the end
// whose next byte is still to come), is the growth. 0 exactly when every
// line end is CR LF. *after_cr carries whether the byte before p is CR.
// One pass, sixteen bytes at a time where it can.
long long line_end_growth(const char *p, std::size_t n, unsigned *after_cr) {
  const unsigned first_ac = *after_cr;
  long long broken = 0;
  std::size_t k = 0;
  unsigned ac = first_ac;
  const t_v16 cr = v16_splat('\r'), lf = v16_splat('\n');
  for (; k + 16 <= n; k += 16) {
    t_v16 v = v16_load(p + k);
    unsigned crs = v16_bits(v16_eq(v, cr));
    unsigned lfs = v16_bits(v16_eq(v, lf));
    unsigned bad = (lfs ^ ((crs << 1) | ac)) & 0xFFFF;
    if (bad) broken += bits16_count(bad);
    ac = crs >> 15;
  }
  for (; k < n; k++) {
    if ((unsigned)(p[k] == '\n') != ac) broken++;
    ac = p[k] == '\r';
  }
  *after_cr = ac;
  return broken + (long long)ac - (long long)first_ac;
}

}  // namespace kelvara
