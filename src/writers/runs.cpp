#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "kelvara/colours.h"
#include "kelvara/runs.h"
#include "writers/outbuf.h"
#include "writers/writers.h"
#include "platform/simd.h"

namespace kelvara {

// A position as decimal text, moved forward by adding: each run starts where
// the one before it ended and is a few positions long, so a run's two
// numbers cost a copy each and an addition of a few digits. The digits end
// at DIGITS_END; the bytes after them are room for a copy of SHORT bytes.
enum { DIGITS_END = 16 };
typedef struct s_decimal {
  char d[DIGITS_END + t_outbuf::SHORT];
  int first;  // the digits are d[first, DIGITS_END)
} t_decimal;

static void decimal_add(t_decimal *x, unsigned n) {
  int k = DIGITS_END - 1;
  unsigned carry = 0;
  while (n || carry) {
    if (k < x->first) {
      x->d[k] = '0';
      x->first = k;
    }
    unsigned s = (unsigned)(x->d[k] - '0') + n % 10 + carry;
    n /= 10;
    carry = s >= 10;
    x->d[k] = (char)('0' + (carry ? s - 10 : s));
    k--;
  }
}

static void put_decimal(t_outbuf &o, const t_decimal &x) {
  o.put_piece(x.d + x.first, (std::size_t)(DIGITS_END - x.first), sizeof x.d - (std::size_t)x.first);
}

// " RRGGBB RRGGBB FX\n" of one format, made once per format of the table.
typedef struct s_tail {
  char s[t_outbuf::SHORT];
  int len;  // 0 until made
} t_tail;

static void make_tail(const t_format &f, t_tail *t) {
  std::string s = " " + colour_hex(f.text) + " " + colour_hex(f.back) + " ";
  if (f.effects == 0) s += '0';
  if (f.effects & FX_BOLD) s += 'b';
  if (f.effects & FX_ITALIC) s += 'i';
  if (f.effects & FX_UNDERLINE) s += 'u';
  if (f.effects & FX_STRIKEOUT) s += 's';
  s += '\n';
  std::memcpy(t->s, s.data(), s.size());
  t->len = (int)s.size();
}

// The end of the run of index idx that starts at pos: the first position
// from pos on, before lim, whose index differs; lim when there is none.
// Sixteen positions at a time where it can (compared as lim - 16, which
// cannot pass INT_MAX as pos + 16 could at the end of the largest text).
static int run_end(const std::uint8_t *f, int pos, int lim, std::uint8_t idx) {
  const t_v16 want = v16_splat(idx);
  for (; pos <= lim - 16; pos += 16) {
    unsigned other = v16_bits(v16_eq(v16_load(f + pos), want)) ^ 0xFFFFu;
    if (other) return pos + std::countr_zero(other);
  }
  while (pos < lim && f[pos] == idx) pos++;
  return pos;
}

// How far the formats are settled: the whole text once the run has ended
// (or with no run to follow), else the positions the run has left. Waits
// while the run has left no more than `after`: a piece's worth more.
static int settled_end(const t_follow *follow, int after, int n) {
  if (!follow) return n;
  std::size_t settled = follow->settled();
  if (settled <= (std::size_t)after)
    settled = follow->wait_past((std::size_t)after + std::max<std::size_t>(follow->piece_bytes, 1) - 1);
  return (int)std::min<std::size_t>(settled, (std::size_t)n);
}

void write_runs(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  static_assert(FORMAT_SLOTS <= 256, "a position's format index is one byte");
  t_tail tails[FORMAT_SLOTS] = {};
  t_decimal pos = {};
  pos.first = DIGITS_END - 1;
  pos.d[pos.first] = '0';
  const std::uint8_t *f = re->fmt.data();
  const int n = (int)re->text.size();
  int settled = settled_end(follow, 0, n);
  for (int start = 0; start < n;) {
    // Positions with the same index share a format, and the table holds each
    // distinct format once, so equal indexes are exactly equal formats. A
    // run that reaches the settled end may go on past it: it is written
    // once its end is settled too.
    const std::uint8_t idx = f[start];
    int end = run_end(f, start + 1, settled, idx);
    while (end == settled && settled < n) {
      settled = settled_end(follow, settled, n);
      end = run_end(f, end, settled, idx);
    }
    t_tail &t = tails[idx];
    if (!t.len) make_tail(re->formats[idx], &t);
    put_decimal(o, pos);
    o.put(' ');
    decimal_add(&pos, (unsigned)(end - start));
    put_decimal(o, pos);
    o.put_piece(t.s, (std::size_t)t.len, sizeof t.s);
    start = end;
  }
}

}  // namespace kelvara
