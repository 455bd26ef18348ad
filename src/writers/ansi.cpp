#include "writers/walk.h"

namespace kelvara {

namespace {

// Colours are set when the first visible character of a run comes, and
// reset before each line break so that no background runs on to the edge of
// the terminal.
// The SGR parameters of a colour: the terminal's own (`own`, 39 or 49) when
// it is left to the terminal, else in the colour depth asked for.
static std::string sgr_colour(COLORREF c, int colors, bool background, bool own) {
  if (own) return background ? "49" : "39";
  if (colors == COLORS_256)
    return std::string(background ? "48;5;" : "38;5;") + std::to_string(nearest_xterm256(c));
  if (colors == COLORS_16) {
    int k = nearest_ansi16(c);
    return std::to_string((k < 8 ? 30 : 90 - 8) + (background ? 10 : 0) + k);
  }
  const t_rgb v = colour_rgb(c);
  return std::string(background ? "48;2;" : "38;2;") + std::to_string(v.r) + ";" + std::to_string(v.g) + ";" +
         std::to_string(v.b);
}

struct ansi_sink {
  t_outbuf &o;
  const t_richedit *re;
  const t_doc_opts *opts;
  using stops = ansi_stops;
  t_pieces sgr;         // select-graphic-rendition sequence per format index
  std::unique_ptr<t_pieces> sgr_marked;  // the same on a marked line; made only when some line is marked
  t_gutter gutter;
  bool utf8;
  int want = -1;   // format of the run being written
  int shown = -1;  // format the terminal is set to, -1 for its own
  ansi_sink(t_outbuf &out, const t_richedit *control, bool is_utf8, const t_doc_opts *doc, std::size_t lines)
      : o(out),
        re(control),
        opts(doc),
        sgr_marked(doc->marked_lines.empty() ? nullptr : new t_pieces),
        gutter(doc->line_numbers, lines, doc->line_start),
        utf8(is_utf8) {}
  // On a marked line the default background is the mark's, and every
  // colour is painted, so that the line reads on any terminal.
  static std::string sgr_of(const t_format &fm, const t_doc_opts *opts, bool marked) {
    const t_format plain = default_look(opts);
    const bool own = opts->own_default && !marked;
    const COLORREF back = marked && fm.back == plain.back ? mark_background(opts) : fm.back;
    std::string s = "\x1b[0;" + sgr_colour(fm.text, opts->colors, false, own && fm.text == plain.text) + ";" +
                    sgr_colour(back, opts->colors, true, own && fm.back == plain.back);
    if (fm.effects & FX_BOLD) s += ";1";
    if (fm.effects & FX_ITALIC) s += ";3";
    if (fm.effects & FX_UNDERLINE) s += ";4";
    if (fm.effects & FX_STRIKEOUT) s += ";9";
    return s + "m";
  }
  void make_sgr(int idx) {
    const t_format &fm = re->formats[(std::size_t)idx];
    sgr.set(idx, sgr_of(fm, opts, false));
    if (sgr_marked) sgr_marked->set(idx, sgr_of(fm, opts, true));
  }
  // The line's number, dimmed, before anything else of the line; the
  // terminal is at its own colours there.
  void number_line() {
    o.put("\x1b[90m", 5);
    o.put(gutter.take());
    o.put("\x1b[0m ", 5);
  }
  void show() {
    if (gutter.due()) number_line();
    if (shown != want) {
      (gutter.mark ? *sgr_marked : sgr).put(o, want);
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
  void finish() {
    if (gutter.mark && shown >= 0) o.put("\x1b[K", 3);
    reset();
  }
  void text(const char *p, std::size_t n, std::size_t readable) {
    show();
    o.put_piece(p, n, readable);
  }
  void line_break() {
    if (gutter.due()) number_line();
    if (gutter.mark) {  // the mark's background on to the terminal's edge
      if (shown < 0) {
        if (want < 0) open(0);
        sgr_marked->put(o, want);
      }
      o.put("\x1b[K", 3);
    }
    reset();
    o.put('\n');
    gutter.line_ended();
  }
  void ascii(unsigned char c) {  // a control character: its picture
    show();
    put_utf8(o, shown_control(c));
  }
  void unicode(std::uint32_t cp, const unsigned char *, int) {
    show();
    put_utf8(o, shown_control(cp));
  }
};

}  // namespace

void write_ansi(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
  ansi_sink sink(o, re, utf8, opts, gutter_lines(re, opts, follow));
  walk_document(re, utf8, sink, follow, opts, opts->tab_width);
}

}  // namespace kelvara
