#include <cstdio>
#include <cstring>

#include "kelvara/colours.h"
#include "kelvara/runs.h"
#include "render/render.h"
#include "render/writers/outbuf.h"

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

void write_runs(const t_richedit *re, std::FILE *out) {
  t_outbuf o(out);
  static_assert(FORMAT_SLOTS <= 256, "a position's format index is one byte");
  t_tail tails[FORMAT_SLOTS] = {};
  t_decimal pos = {};
  pos.first = DIGITS_END - 1;
  pos.d[pos.first] = '0';
  const std::uint8_t *f = re->fmt.data();
  const int n = (int)re->text.size();
  for (int start = 0; start < n;) {
    // Positions with the same index share a format, and the table holds each
    // distinct format once, so equal indexes are exactly equal formats.
    const std::uint8_t idx = f[start];
    int end = start + 1;
    while (end < n && f[end] == idx) end++;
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
