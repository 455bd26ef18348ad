#include "render/formats.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <thread>
#include <vector>

#include "output/textcodec.h"
#include "render/outbuf.h"

// The Windows-1252 byte of a code point, or 0 when the code page has none.
static unsigned char cp1252_byte(std::uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return (unsigned char)cp;
  for (int b = 0x80; b < 0xA0; b++)
    if (cp1252_char((unsigned char)b) == cp) return (unsigned char)b;
  return 0;
}

static int utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of a well-formed sequence of len bytes.
static std::uint32_t utf8_decode(const unsigned char *s, int len) {
  if (len == 1) return s[0];
  std::uint32_t cp = s[0] & (0x7F >> len);
  for (int k = 1; k < len; k++) cp = (cp << 6) | (s[k] & 0x3F);
  return cp;
}

static void put_utf8(t_outbuf &o, std::uint32_t cp) {
  char b[4];
  o.put(b, (std::size_t)utf8_put(b, cp));
}

static std::string hex_rgb(COLORREF c) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s = "#000000";
  unsigned v[3] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
  for (int k = 0; k < 3; k++) {
    s[1 + 2 * k] = hex[v[k] >> 4];
    s[2 + 2 * k] = hex[v[k] & 15];
  }
  return s;
}

static std::string rgb_triplet(COLORREF c) {
  return std::to_string(c & 0xFF) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
         std::to_string((c >> 16) & 0xFF);
}

// The first position from pos on whose format is not idx or whose byte
// is not plain for the sink; n when there is none. Sixteen positions at a
// time where it can: the sink's stops() marks the bytes that are not plain.
template <class Sink>
static std::size_t next_stop(const unsigned char *s, const std::uint8_t *f, std::size_t pos,
                             std::size_t n, std::uint8_t idx, const Sink &sink) {
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8((char)idx);
  for (; pos + 16 <= n; pos += 16) {
    __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(f + pos)), want);
    __m128i stop = sink.stops(_mm_loadu_si128((const __m128i *)(s + pos)));
    unsigned m = (unsigned)_mm_movemask_epi8(_mm_andnot_si128(stop, same)) ^ 0xFFFFu;
    if (m) return pos + (std::size_t)__builtin_ctz(m);
  }
#endif
  while (pos < n && f[pos] == idx && sink.plain[s[pos]]) pos++;
  return pos;
}

// Checks that a sink's stops() marks exactly the bytes its plain table
// leaves out (the two must be kept in step by hand).
template <class Sink>
static void check_stops(const Sink &sink) {
#if defined(__SSE2__) && !defined(NDEBUG)
  for (int c = 0; c < 256; c++) {
    bool stop = _mm_movemask_epi8(sink.stops(_mm_set1_epi8((char)c))) == 0xFFFF;
    assert(stop == !sink.plain[c]);
  }
#else
  (void)sink;
#endif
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
// for which sink.plain is set are passed on in pieces through text(bytes,
// count, readable), where `readable` bytes from the piece may be read (up
// to readable_end); a line end becomes line_break(), another ASCII byte
// ascii(), and a character from 0x80 on unicode(code point, its bytes).
// A character that spans a change of format (a CR LF pair, a multi-byte
// sequence) belongs wholly to the run of its first byte. `to` must not cut
// a character in two: walking up to it and on from it gives the same
// output as one walk.
template <class Sink>
static void walk_runs(const t_richedit *re, bool utf8, Sink &sink, t_walk *w, std::size_t to,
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
      std::size_t q = next_stop(s, f, pos, n, idx, sink);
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
      } else if (utf8) {
        int len = utf8_length(c);
        sink.unicode(utf8_decode(s + pos, len), s + pos, len);
        pos += (std::size_t)len;
      } else {
        sink.unicode(cp1252_char(c), s + pos, 1);
        pos++;
      }
    }
    // A sequence passed on as plain bytes may go on past the change of
    // format: its last bytes stay in this run.
    if (utf8)
      for (; pos < n && (s[pos] & 0xC0) == 0x80; pos++) sink.text((const char *)s + pos, 1, readable_end - pos);
  }
  w->pos = pos;
  w->cur = cur;
}

std::size_t follow_piece_bytes = std::size_t(64) << 10;

// The end of the next piece that a walk following a run may take from pos:
// the last place before `coloured` that cuts no character in two (not
// between CR and LF, not inside a UTF-8 sequence), when that gives at least
// follow_piece_bytes; 0 while there is no such piece yet.
static std::size_t piece_end(const t_richedit *re, bool utf8, std::size_t pos, std::size_t coloured) {
  const unsigned char *s = (const unsigned char *)re->text.data();
  coloured = std::min(coloured, re->text.size());
  if (coloured < pos + std::max<std::size_t>(follow_piece_bytes, 1) || coloured == 0) return 0;
  std::size_t k = coloured - 1;  // bytes before coloured are settled: s[k] may be read
  while (k > pos && ((s[k - 1] == '\r' && s[k] == '\n') || (utf8 && (s[k] & 0xC0) == 0x80))) k--;
  return k > pos ? k : 0;
}

// Walks the whole shown text into the sink and ends the output. With a run
// to follow, the text is walked piece by piece as the run leaves it for
// good, while the run goes on; then the rest once it has ended.
template <class Sink>
static void walk_text(const t_richedit *re, bool utf8, Sink &sink, const t_follow *follow) {
  check_stops(sink);
  const std::size_t n = re->text.size();
  t_walk w;
  while (w.pos < n) {
    if (follow && !follow->ended.load(std::memory_order_acquire)) {
      std::size_t to = piece_end(re, utf8, w.pos, follow->coloured.load(std::memory_order_acquire));
      if (to == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      walk_runs(re, utf8, sink, &w, to, to);  // nothing past the piece is settled yet
    } else {
      walk_runs(re, utf8, sink, &w, n, n + 1);  // the NUL after the text too
    }
  }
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

// ---------------------------------------------------------------- HTML

namespace {

// The CSS declarations of a format.
static std::string css_of(const t_format &fm) {
  std::string t = "color:" + hex_rgb(fm.text) + ";background:" + hex_rgb(fm.back);
  if (fm.effects & FX_BOLD) t += ";font-weight:bold";
  if (fm.effects & FX_ITALIC) t += ";font-style:italic";
  if (fm.effects & (FX_UNDERLINE | FX_STRIKEOUT)) {
    t += ";text-decoration:";
    if (fm.effects & FX_UNDERLINE) t += "underline";
    if ((fm.effects & FX_UNDERLINE) && (fm.effects & FX_STRIKEOUT)) t += ' ';
    if (fm.effects & FX_STRIKEOUT) t += "line-through";
  }
  return t;
}

struct html_sink {
  t_outbuf &o;
  const t_richedit *re;
  std::size_t sheet;  // formats that the page's style sheet defines, from index 0
  t_pieces tags;      // opening tag per format index
  t_pieces changes;   // closing tag and then the opening tag of each index
  bool plain[256];
#if defined(__SSE2__)
  __m128i high_stops;  // all ones when bytes from 0x80 on are not plain

  __m128i stops(__m128i v) const {
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    return _mm_or_si128(m, _mm_and_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()), high_stops));
  }
#endif

  // A run names the class of its format when the style sheet defines it,
  // and otherwise carries its format inline.
  html_sink(t_outbuf &out, const t_richedit *control, bool utf8, std::size_t sheet_formats)
      : o(out), re(control), sheet(sheet_formats) {
    for (int c = 0; c < 256; c++)
      plain[c] = c != '<' && c != '>' && c != '&' && c != '\r' && c != '\n' && (c < 0x80 || utf8);
#if defined(__SSE2__)
    high_stops = utf8 ? _mm_setzero_si128() : _mm_set1_epi8(-1);
#endif
  }
  void make_tag(int idx) {
    std::string tag = (std::size_t)idx < sheet
                          ? "<span class=\"f" + std::to_string(idx) + "\">"
                          : "<span style=\"" + css_of(re->formats[(std::size_t)idx]) + "\">";
    tags.set(idx, tag);
    changes.set(idx, "</span>" + tag);
  }
  void open(int idx) {
    if (!tags.has(idx)) make_tag(idx);
    tags.put(o, idx);
  }
  void change(int, int idx) {
    if (!tags.has(idx)) make_tag(idx);
    changes.put(o, idx);
  }
  void close(int) { o.put("</span>", 7); }
  void finish() {}
  void text(const char *p, std::size_t n, std::size_t readable) { o.put_piece(p, n, readable); }
  void line_break() { o.put('\n'); }
  void ascii(unsigned char c) {
    if (c == '<')
      o.put("&lt;", 4);
    else if (c == '>')
      o.put("&gt;", 4);
    else if (c == '&')
      o.put("&amp;", 5);
    else
      o.put((char)c);
  }
  void unicode(std::uint32_t cp, const unsigned char *, int) { put_utf8(o, cp); }
};

}  // namespace

// Text for the page's title: escaped, read as UTF-8 when it is valid.
static std::string html_title(const char *name) {
  bool utf8 = is_utf8(name, std::strlen(name));
  std::string s;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    if (*p == '<')
      s += "&lt;";
    else if (*p == '>')
      s += "&gt;";
    else if (*p == '&')
      s += "&amp;";
    else if (*p < 0x80 || utf8) {
      s += (char)*p;
    } else {
      std::uint32_t cp = cp1252_char(*p);  // at most U+2122: three bytes
      if (cp < 0x800) {
        s += (char)(0xC0 | (cp >> 6));
      } else {
        s += (char)(0xE0 | (cp >> 12));
        s += (char)(0x80 | ((cp >> 6) & 0x3F));
      }
      s += (char)(0x80 | (cp & 0x3F));
    }
  }
  return s;
}

void write_html(const t_richedit *re, const char *title, bool fragment, std::FILE *out,
                const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : is_utf8(re->text.data(), re->text.size());
  const std::size_t sheet = fragment ? 0 : follow ? follow->formats : re->formats.size();
  const std::string pre_css = css_of({def_color, def_bcolor, 0});
  if (fragment) {
    o.put("<pre style=\"" + pre_css + "\">");
  } else {
    o.put("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    o.put(html_title(title));
    o.put("</title>\n<style>\npre{" + pre_css + "}\n");
    for (std::size_t k = 0; k < sheet; k++)
      o.put(".f" + std::to_string(k) + "{" + css_of(re->formats[k]) + "}\n");
    o.put("</style>\n</head>\n<body>\n<pre>");
  }
  html_sink sink(o, re, utf8, sheet);
  walk_text(re, utf8, sink, follow);
  o.put("</pre>\n");
  if (!fragment) o.put("</body>\n</html>\n");
}

// ---------------------------------------------------------------- ANSI

namespace {

// Colours are set when the first visible character of a run comes, and
// reset before each line break so that no background runs on to the edge of
// the terminal.
struct ansi_sink {
  t_outbuf &o;
  const t_richedit *re;
  t_pieces sgr;  // select-graphic-rendition sequence per format index
  bool plain[256];
  bool utf8;
  int want = -1;   // format of the run being written
  int shown = -1;  // format the terminal is set to, -1 for its own
#if defined(__SSE2__)
  // Controls but the tab, DEL and every byte from 0x80 on (below 0x20 as
  // signed bytes).
  static __m128i stops(__m128i v) {
    __m128i low = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                   _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    return _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  }
#endif

  ansi_sink(t_outbuf &out, const t_richedit *control, bool is_utf8) : o(out), re(control), utf8(is_utf8) {
    for (int c = 0; c < 256; c++) plain[c] = (c >= 0x20 && c < 0x7F) || c == '\t';
  }
  void make_sgr(int idx) {
    const t_format &fm = re->formats[(std::size_t)idx];
    std::string s = "\x1b[0;38;2;" + rgb_triplet(fm.text) + ";48;2;" + rgb_triplet(fm.back);
    if (fm.effects & FX_BOLD) s += ";1";
    if (fm.effects & FX_ITALIC) s += ";3";
    if (fm.effects & FX_UNDERLINE) s += ";4";
    if (fm.effects & FX_STRIKEOUT) s += ";9";
    sgr.set(idx, s + "m");
  }
  void show() {
    if (shown != want) {
      sgr.put(o, want);
      shown = want;
    }
  }
  void reset() {
    if (shown >= 0) o.put("\x1b[0m", 4);
    shown = -1;
  }
  void open(int idx) {
    if (!sgr.has(idx)) make_sgr(idx);
    want = idx;
  }
  void change(int, int idx) { open(idx); }
  void close(int) {}
  void finish() { reset(); }
  void text(const char *p, std::size_t n, std::size_t readable) {
    show();
    o.put_piece(p, n, readable);
  }
  void line_break() {
    reset();
    o.put('\n');
  }
  void ascii(unsigned char c) {  // a control character: its picture
    show();
    put_utf8(o, c == 0x7F ? 0x2421 : 0x2400 + c);
  }
  void unicode(std::uint32_t cp, const unsigned char *bytes, int len) {
    show();
    if (cp >= 0x80 && cp <= 0x9F)  // C1 controls: some terminals obey them
      put_utf8(o, 0xFFFD);
    else if (utf8)
      o.put((const char *)bytes, (std::size_t)len);
    else
      put_utf8(o, cp);
  }
};

}  // namespace

void write_ansi(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : is_utf8(re->text.data(), re->text.size());
  ansi_sink sink(o, re, utf8);
  walk_text(re, utf8, sink, follow);
}

// ---------------------------------------------------------------- RTF

namespace {

struct rtf_sink {
  t_outbuf &o;
  t_pieces groups;   // opening of the group per format index
  t_pieces changes;  // end of a group and the opening of the group of each index
  bool plain[256];
  bool utf8;
#if defined(__SSE2__)
  // Controls, DEL, every byte from 0x80 on (below 0x20 as signed bytes) and
  // the three bytes RTF escapes.
  static __m128i stops(__m128i v) {
    __m128i m = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('{')));
    return _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
  }
#endif

  rtf_sink(t_outbuf &out, const std::vector<std::string> &opening, bool is_utf8)
      : o(out), utf8(is_utf8) {
    for (std::size_t k = 0; k < opening.size(); k++) {
      groups.set((int)k, opening[k]);
      changes.set((int)k, "}" + opening[k]);
    }
    for (int c = 0; c < 256; c++)
      plain[c] = c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}';
  }
  void open(int idx) { groups.put(o, idx); }
  void change(int, int idx) { changes.put(o, idx); }
  void close(int) { o.put('}'); }
  void finish() {}
  void text(const char *p, std::size_t n, std::size_t readable) { o.put_piece(p, n, readable); }
  void line_break() { o.put("\\par\n", 5); }
  void hex_byte(unsigned char b) {
    static const char hex[] = "0123456789abcdef";
    char e[4] = {'\\', '\'', hex[b >> 4], hex[b & 15]};
    o.put(e, 4);
  }
  void ascii(unsigned char c) {
    if (c == '\\' || c == '{' || c == '}') {
      o.put('\\');
      o.put((char)c);
    } else if (c == '\t') {
      o.put("\\tab ", 5);
    } else {
      hex_byte(c);
    }
  }
  void unicode_unit(std::uint32_t u) {  // one UTF-16 unit, '?' for readers without \u
    o.put("\\u" + std::to_string((int)(std::int16_t)u) + "?");
  }
  void unicode(std::uint32_t cp, const unsigned char *bytes, int) {
    unsigned char b = utf8 ? cp1252_byte(cp) : bytes[0];
    if (b) {
      hex_byte(b);
    } else if (cp < 0x10000) {
      unicode_unit(cp);
    } else {
      unicode_unit(0xD800 + ((cp - 0x10000) >> 10));
      unicode_unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
};

}  // namespace

void write_rtf(const t_richedit *re, std::FILE *out) {
  t_outbuf o(out);
  // Colour table: every colour of the formats in use, each once, from 1 on
  // (entry 0 is the reader's own colour).
  std::vector<COLORREF> table;
  auto colour_index = [&table](COLORREF c) {
    for (std::size_t k = 0; k < table.size(); k++)
      if (table[k] == c) return (int)k + 1;
    table.push_back(c);
    return (int)table.size();
  };
  std::vector<std::string> groups;
  for (const t_format &fm : re->formats) {
    std::string text = std::to_string(colour_index(fm.text));
    std::string back = std::to_string(colour_index(fm.back));
    std::string g = "{\\cf" + text + "\\chcbpat" + back + "\\highlight" + back;
    if (fm.effects & FX_BOLD) g += "\\b";
    if (fm.effects & FX_ITALIC) g += "\\i";
    if (fm.effects & FX_UNDERLINE) g += "\\ul";
    if (fm.effects & FX_STRIKEOUT) g += "\\strike";
    groups.push_back(g + " ");
  }
  o.put("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fmodern Courier New;}}\n{\\colortbl;");
  for (COLORREF c : table)
    o.put("\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
          "\\blue" + std::to_string((c >> 16) & 0xFF) + ";");
  o.put("}\n\\f0\\fs20\n");
  bool utf8 = is_utf8(re->text.data(), re->text.size());
  rtf_sink sink(o, groups, utf8);
  walk_text(re, utf8, sink, nullptr);
  o.put("}\n");
}
