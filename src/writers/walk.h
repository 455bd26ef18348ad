// What every document writer shares: reading the control's bytes as
// characters, and the walk over the shown text in maximal runs of equal
// format that hands each piece to a writer's sink.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kelvara/colours.h"
#include "writers/byte_classes.h"
#include "writers/outbuf.h"
#include "writers/theme.h"
#include "writers/writers.h"
#include "kelvara/textcodec.h"

namespace kelvara {

// The look of a document's default text: the theme's text, or the
// control's black on white.
static inline t_format default_look(const t_doc_opts *opts) {
  return opts->theme ? opts->theme->text : t_format{def_color, def_bcolor, 0};
}

// The background of a marked line: the theme's, or the light theme's.
static inline COLORREF mark_background(const t_doc_opts *opts) {
  return (opts->theme ? *opts->theme : builtin_theme(0)).highlight;
}

// The Windows-1252 byte of a code point, or 0 when the code page has none.
static inline unsigned char cp1252_byte(std::uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return (unsigned char)cp;
  for (int b = 0x80; b < 0xA0; b++)
    if (cp1252_char((unsigned char)b) == cp) return (unsigned char)b;
  return 0;
}

// Whether the shown text is read as UTF-8 throughout (the fast path): no
// encoding was chosen and it is valid UTF-8.
static inline bool reads_as_utf8(const t_richedit *re) {
  return !re->charset && is_utf8(re->text.data(), re->text.size());
}

static inline int utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of a well-formed sequence of len bytes.
static inline std::uint32_t utf8_decode(const unsigned char *s, int len) {
  if (len == 1) return s[0];
  std::uint32_t cp = s[0] & (0x7F >> len);
  for (int k = 1; k < len; k++) cp = (cp << 6) | (s[k] & 0x3F);
  return cp;
}

// What a terminal or chat text shows for a control character, so that the
// script sends no command to the reader: the character's Unicode picture
// for C0 controls and DEL, the replacement character for C1 controls
// (which some terminals obey); any other character as it is.
static inline std::uint32_t shown_control(std::uint32_t cp) {
  if (cp < 0x20) return 0x2400 + cp;
  if (cp == 0x7F) return 0x2421;
  if (cp >= 0x80 && cp <= 0x9F) return 0xFFFD;
  return cp;
}

static inline void put_utf8(t_outbuf &o, std::uint32_t cp) {
  char b[4];
  o.put(b, (std::size_t)utf8_put(b, cp));
}

// The first position from pos on whose format is not idx or whose byte is
// in the sink's byte class `stops` (the bytes it does not pass on as they
// stand); n when there is none. Sixteen positions at a time where it can.
template <class Sink>
static inline std::size_t next_stop(const unsigned char *s, const std::uint8_t *f, std::size_t pos,
                                    std::size_t n, std::uint8_t idx) {
  using stops = typename Sink::stops;
  const t_v16 want = v16_splat(idx);
  for (; pos + 16 <= n; pos += 16) {
    t_v16 same = v16_eq(v16_load(f + pos), want);
    unsigned m = v16_bits(v16_and_not(same, v16_in_class<stops>(v16_load(s + pos)))) ^ 0xFFFFu;
    if (m) return pos + (std::size_t)std::countr_zero(m);
  }
  while (pos < n && f[pos] == idx && !byte_class_table<stops>[s[pos]]) pos++;
  return pos;
}

// Where a walk has got to: the next position, and the format of the run
// it is in (-1 before the first run).
typedef struct s_walk {
  std::size_t pos = 0;
  int cur = -1;
} t_walk;

// Walks the shown text from w->pos up to `to` character by character and
// hands it to the sink in maximal runs of equal format: open(index) for the
// first, change(old, new) between two (the caller closes the last). Bytes
// outside the sink's class `stops` are passed on in pieces through text(bytes,
// count, readable), where `readable` bytes from the piece may be read (up
// to readable_end); a line end becomes line_break(), another ASCII byte
// ascii(), and a character from 0x80 on unicode(code point, its bytes).
// A character that spans a change of format (a CR LF pair, a multi-byte
// sequence) belongs wholly to the run of its first byte. `to` must not cut
// a character in two: walking up to it and on from it gives the same
// output as one walk.
template <class Sink>
static inline void walk_runs(const t_richedit *re, bool utf8, Sink &sink, t_walk *w, std::size_t to,
                             std::size_t readable_end) {
  const unsigned char *s = (const unsigned char *)re->text.data();
  const std::uint8_t *f = re->fmt.data();
  const std::size_t n = to;
  std::size_t pos = w->pos;
  int cur = w->cur;
  while (pos < n) {
    const std::uint8_t idx = f[pos];
    if (idx != cur) {
      if (cur >= 0)
        sink.change(cur, idx);
      else
        sink.open(idx);
      cur = idx;
    }
    for (;;) {
      std::size_t q = next_stop<Sink>(s, f, pos, n, idx);
      if (q > pos) sink.text((const char *)s + pos, q - pos, readable_end - pos);
      pos = q;
      if (pos >= n || f[pos] != idx) break;
      unsigned char c = s[pos];
      if (c == '\r') {
        sink.line_break();
        pos += (pos + 1 < n && s[pos + 1] == '\n') ? 2 : 1;
      } else if (c == '\n') {
        sink.line_break();
        pos++;
      } else if (c < 0x80) {
        sink.ascii(c);
        pos++;
      } else {
        // A well-formed sequence is read as UTF-8, any other byte as
        // Windows-1252 (in a valid UTF-8 text every sequence is well formed).
        if (utf8) {
          int len = utf8_length(c);
          sink.unicode(utf8_decode(s + pos, len), s + pos, len);
          pos += (std::size_t)len;
        } else {
          std::uint32_t cp;
          std::size_t len = read_char(re->charset, s + pos, n - pos, &cp);
          sink.unicode(cp, s + pos, (int)len);
          pos += len;
        }
      }
    }
    // A sequence passed on as plain bytes may go on past the change of
    // format: its last bytes stay in this run.
    if (utf8)
      for (; pos < n && (s[pos] & 0xC0) == 0x80; pos++)
        sink.text((const char *)s + pos, 1, readable_end - pos);
  }
  w->pos = pos;
  w->cur = cur;
}

// The end of the next piece that a walk following a run may take from pos:
// the last place before `coloured` that cuts no character in two (not
// between CR and LF, not inside a UTF-8 sequence), when that gives at least
// piece_bytes; 0 while there is no such piece yet.
static inline std::size_t piece_end(const t_richedit *re, bool utf8, std::size_t pos, std::size_t coloured,
                                    std::size_t piece_bytes) {
  const unsigned char *s = (const unsigned char *)re->text.data();
  coloured = std::min(coloured, re->text.size());
  if (coloured < pos + std::max<std::size_t>(piece_bytes, 1) || coloured == 0) return 0;
  std::size_t k = coloured - 1;  // bytes before coloured are settled: s[k] may be read
  // Not inside a UTF-8 sequence: back to its first byte. In a text that is
  // not valid UTF-8 throughout, a sequence has at most three bytes after its
  // first; a byte with no first byte that close is one character of its own.
  // With a chosen encoding, not inside a character of several bytes: at a
  // line end, which starts no such character in an encoding that reads
  // ASCII as ASCII.
  if (re->charset) {
    while (k > pos && s[k - 1] != '\n' && s[k - 1] != '\r') k--;
  } else if ((s[k] & 0xC0) == 0x80) {
    std::size_t lead = k;
    while (lead > pos && (s[lead] & 0xC0) == 0x80 && (utf8 || k - lead < 3)) lead--;
    if (utf8 || (s[lead] & 0xC0) != 0x80) k = lead;
  }
  if (k > pos && s[k - 1] == '\r' && s[k] == '\n') k--;  // not between CR and LF
  return k > pos ? k : 0;
}

// Walks the whole shown text into the sink and ends the output. With a run
// to follow, the text is walked piece by piece as the run leaves it for
// good, while the run goes on; then the rest once it has ended.
template <class Sink>
static inline void walk_text(const t_richedit *re, bool utf8, Sink &sink, const t_follow *follow) {
  const std::size_t n = re->text.size();
  t_walk w;
  // The pieces while the run goes on. The loop tests the pointer itself, so
  // that a writer's copy made for callers without a run (the optimiser's,
  // with follow known null) has no path to the waiting.
  for (std::size_t settled; follow && w.pos < n && (settled = follow->settled()) != t_follow::ENDED;) {
    std::size_t to = piece_end(re, utf8, w.pos, settled, follow->piece_bytes);
    if (to == 0) {  // for a piece, at least piece_bytes and more than now
      follow->wait_past(std::max(w.pos + std::max<std::size_t>(follow->piece_bytes, 1) - 1, settled));
      continue;
    }
    walk_runs(re, utf8, sink, &w, to, to);  // nothing past the piece is settled yet
  }
  // The rest, once the run has ended (or with none to follow).
  if (w.pos < n) walk_runs(re, utf8, sink, &w, n, n + 1);  // the NUL after the text too
  if (w.cur >= 0) sink.close(w.cur);
  sink.finish();
}

// Pieces of output per format index, made when first needed, each kept
// with padding so that a short one is copied as one block.
struct t_pieces {
  std::vector<std::string> padded = std::vector<std::string>(FORMAT_SLOTS);
  std::vector<std::size_t> len = std::vector<std::size_t>(FORMAT_SLOTS);

  bool has(int k) const { return !padded[(std::size_t)k].empty(); }
  void set(int k, const std::string &piece) {
    padded[(std::size_t)k] = piece + std::string(t_outbuf::SHORT, '\0');
    len[(std::size_t)k] = piece.size();
  }
  void put(t_outbuf &o, int k) const {
    o.put_piece(padded[(std::size_t)k].data(), len[(std::size_t)k], padded[(std::size_t)k].size());
  }
};

// Line numbers in a gutter before each line: a sink calls due() before
// anything of a line is written, puts take() there, and calls line_ended()
// after each line break, so that text after the last line break is numbered
// and the empty place after it is not. A line may be marked (see
// t_line_window), which the sinks that mark lines look at when it begins.
struct t_gutter {
  bool on = false;
  bool fresh = true;  // nothing of the current line written yet
  bool mark = false;  // the current line is marked
  std::size_t next = 1;
  int width = 1;

  // last: the largest number the gutter shows; first: the first line's.
  t_gutter(bool numbered, std::size_t last, std::size_t first = 1) : on(numbered), next(first) {
    for (std::size_t n = last; n >= 10; n /= 10) width++;
  }
  bool due() const { return fresh && on; }
  // The next number, right-aligned to the widest.
  std::string take() {
    fresh = false;
    std::string n = std::to_string(next++);
    return std::string(n.size() < (std::size_t)width ? (std::size_t)width - n.size() : 0, ' ') + n;
  }
  void line_ended() { fresh = true; }
};

// The largest number the gutter shows: that of the script's last line,
// known before a followed run and counted now otherwise; 0 when lines are
// not numbered.
static inline std::size_t gutter_lines(const t_richedit *re, const t_doc_opts *opts, const t_follow *follow) {
  if (!opts->line_numbers) return 0;
  return (follow ? follow->lines : shown_lines(re)) + opts->line_start - 1;
}

static inline bool in_spans(const std::vector<t_line_span> &spans, std::size_t line) {
  for (const t_line_span &s : spans)
    if (line >= s.first && line <= s.last) return true;
  return false;
}

// A sink between the walk and a writer's sink that shows only the lines
// asked for, numbers and marks each line as the script counts it, and
// shows tabs as spaces. The whole script is walked, so that every shown
// line keeps the colours of the whole script's run; the writer's sink
// sees the runs of the shown lines only, opened when their first
// character comes. With marked lines, a run ends at each line end, so that
// a sink can wrap a line in a mark of its own; a sink with begin_line()
// is told of a line's start before the line's first run opens.
template <class Sink>
struct t_line_window {
  using stops = typename Sink::stops;
  Sink &in;
  const t_doc_opts *opts;
  int tab_width;
  bool per_line_runs;
  std::size_t line = 0;    // the script's line being walked, from 1
  bool shown = false;      // it is shown
  std::size_t column = 0;  // characters of the line so far, tabs expanded
  int cur = -1;            // the format of the run being walked
  int open_in = -1;        // the format of the run open in the writer's sink, -1 for none

  t_line_window(Sink &sink, const t_doc_opts *doc, int tabs)
      : in(sink), opts(doc), tab_width(tabs), per_line_runs(!doc->marked_lines.empty()) {
    next_line();
  }
  void next_line() {
    line++;
    shown = opts->line_ranges.empty() || in_spans(opts->line_ranges, line);
    column = 0;
    in.gutter.next = opts->line_start + line - 1;
    in.gutter.mark = in_spans(opts->marked_lines, line);
  }
  // Before a shown character: the line begun, and the run it is in open.
  void sync() {
    if constexpr (requires { in.begin_line(); })
      if (in.gutter.fresh) in.begin_line();
    if (open_in == cur) return;
    if (open_in < 0)
      in.open(cur);
    else
      in.change(open_in, cur);
    open_in = cur;
  }
  void open(int idx) { cur = idx; }
  void change(int, int idx) { cur = idx; }
  void close(int) {
    if (open_in >= 0) in.close(open_in);
    open_in = -1;
  }
  void finish() { in.finish(); }
  void spaces(std::size_t n) {
    static const char blank[64 + t_outbuf::SHORT] = {
#define KV_SPACES8 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '
        KV_SPACES8, KV_SPACES8, KV_SPACES8, KV_SPACES8, KV_SPACES8, KV_SPACES8,
        KV_SPACES8, KV_SPACES8, KV_SPACES8, KV_SPACES8, KV_SPACES8, KV_SPACES8,
#undef KV_SPACES8
    };
    if constexpr (byte_class_table<stops>[' ']) {  // the sink writes a space its own way
      for (; n; n--) in.ascii(' ');
    } else {
      for (; n > 64; n -= 64) in.text(blank, 64, sizeof blank);
      in.text(blank, n, sizeof blank);
    }
  }
  void tab() {
    std::size_t n = (std::size_t)tab_width - column % (std::size_t)tab_width;
    spaces(n);
    column += n;
  }
  void text(const char *p, std::size_t n, std::size_t readable) {
    if (!shown) return;
    sync();
    if (!tab_width) {
      in.text(p, n, readable);
      return;
    }
    for (std::size_t k = 0; k < n;) {
      const char *t = (const char *)std::memchr(p + k, '\t', n - k);
      const std::size_t end = t ? (std::size_t)(t - p) : n;
      if (end > k) {
        in.text(p + k, end - k, readable - k);
        for (std::size_t j = k; j < end; j++) column += ((unsigned char)p[j] & 0xC0) != 0x80;
      }
      if (!t) break;
      tab();
      k = end + 1;
    }
  }
  void ascii(unsigned char c) {
    if (!shown) return;
    sync();
    if (c == '\t' && tab_width) {
      tab();
    } else {
      in.ascii(c);
      column++;
    }
  }
  void unicode(std::uint32_t cp, const unsigned char *bytes, int len) {
    if (!shown) return;
    sync();
    in.unicode(cp, bytes, len);
    column++;
  }
  void line_break() {
    if (shown) {
      if constexpr (requires { in.begin_line(); })
        if (in.gutter.fresh) in.begin_line();
      if (per_line_runs && open_in >= 0) {
        in.close(open_in);
        open_in = -1;
      }
      in.line_break();
    }
    next_line();
  }
};

// Walks the whole shown text into the sink as walk_text does, through a
// line window when lines are cut, marked or have their tabs shown as
// spaces (tab_width columns apart; 0 keeps them).
template <class Sink>
static inline void walk_document(const t_richedit *re, bool utf8, Sink &sink, const t_follow *follow,
                                 const t_doc_opts *opts, int tab_width) {
  if (opts->line_ranges.empty() && opts->marked_lines.empty() && tab_width == 0) {
    walk_text(re, utf8, sink, follow);
    return;
  }
  t_line_window<Sink> window(sink, opts, tab_width);
  walk_text(re, utf8, window, follow);
}

}  // namespace kelvara
