#include "render/writers/walk.h"

namespace {

// Colours are set when the first visible character of a run comes, and
// reset before each line break so that no background runs on to the edge of
// the terminal.
struct ansi_sink {
  t_outbuf &o;
  const t_richedit *re;
  using stops = ansi_stops;
  t_pieces sgr;  // select-graphic-rendition sequence per format index
  bool utf8;
  int want = -1;   // format of the run being written
  int shown = -1;  // format the terminal is set to, -1 for its own
  ansi_sink(t_outbuf &out, const t_richedit *control, bool is_utf8) : o(out), re(control), utf8(is_utf8) {}
  static std::string decimal_rgb(COLORREF c) {  // "R;G;B"
    const t_rgb v = colour_rgb(c);
    return std::to_string(v.r) + ";" + std::to_string(v.g) + ";" + std::to_string(v.b);
  }
  void make_sgr(int idx) {
    const t_format &fm = re->formats[(std::size_t)idx];
    std::string s = "\x1b[0;38;2;" + decimal_rgb(fm.text) + ";48;2;" + decimal_rgb(fm.back);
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
  void unicode(std::uint32_t cp, const unsigned char *, int) {
    show();
    if (cp >= 0x80 && cp <= 0x9F)  // C1 controls: some terminals obey them
      put_utf8(o, 0xFFFD);
    else
      put_utf8(o, cp);
  }
};

}  // namespace

void write_ansi(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
  ansi_sink sink(o, re, utf8);
  walk_text(re, utf8, sink, follow);
}

