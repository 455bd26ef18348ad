#include "writers/walk.h"

namespace kelvara {

namespace {

// IRC formatting codes.
const char IRC_BOLD = '\x02', IRC_COLOUR = '\x03', IRC_RESET = '\x0F', IRC_ITALIC = '\x1D',
           IRC_STRIKEOUT = '\x1E', IRC_UNDERLINE = '\x1F';

static std::string two_digits(int k) { return std::string(1, (char)('0' + k / 10)) + (char)('0' + k % 10); }

// The codes that set a format from the reset state: the text colour and,
// when painted, the background as IRC colour numbers (two digits each, so
// that a digit of the text is never read as part of them), then the
// effects. Empty for a format left wholly to the client.
static std::string irc_codes(const t_format &fm, const t_format &plain, bool own_default) {
  bool text = !(own_default && fm.text == plain.text);
  bool back = !(own_default && fm.back == plain.back);
  std::string s;
  if (text || back) {
    s += IRC_COLOUR + two_digits(nearest_irc(fm.text));
    if (back) s += ',' + two_digits(nearest_irc(fm.back));
  }
  if (fm.effects & FX_BOLD) s += IRC_BOLD;
  if (fm.effects & FX_ITALIC) s += IRC_ITALIC;
  if (fm.effects & FX_UNDERLINE) s += IRC_UNDERLINE;
  if (fm.effects & FX_STRIKEOUT) s += IRC_STRIKEOUT;
  return s;
}

// Codes are set when the first visible character of a run comes, and reset
// at each line end, so that every line stands alone as a message.
struct irc_sink {
  t_outbuf &o;
  const t_richedit *re;
  bool own_default;
  t_format plain;  // the default text, which own_default leaves to the reader
  std::vector<std::string> codes = std::vector<std::string>(FORMAT_SLOTS);
  std::vector<bool> made = std::vector<bool>(FORMAT_SLOTS);
  t_gutter gutter;
  using stops = ansi_stops;  // the script's own formatting codes are controls
  bool utf8;
  int want = -1;        // format of the run being written
  int shown = -1;       // format the codes written so far set, -1 for none
  bool active = false;  // a code is in effect since the last reset

  irc_sink(t_outbuf &out, const t_richedit *control, bool is_utf8, const t_doc_opts *opts, std::size_t lines)
      : o(out),
        re(control),
        own_default(opts->own_default),
        plain(default_look(opts)),
        gutter(opts->line_numbers, lines, opts->line_start),
        utf8(is_utf8) {}
  // The line's number in grey, before anything else of the line.
  void number_line() {
    o.put(IRC_COLOUR);
    o.put("14", 2);
    o.put(gutter.take());
    o.put(IRC_RESET);
    o.put(' ');
  }
  // Before a character whose first byte is `first`: the codes of its run.
  // A colour without a background followed by a comma would take the comma
  // for its own: an empty pair of bold codes keeps them apart.
  void show(unsigned char first) {
    if (gutter.due()) number_line();
    if (shown == want) return;
    if (active) o.put(IRC_RESET);
    const std::string &c = codes[(std::size_t)want];
    o.put(c);
    if (first == ',' && c.size() == 3) {
      o.put(IRC_BOLD);
      o.put(IRC_BOLD);
    }
    active = !c.empty();
    shown = want;
  }
  void reset() {
    if (active) o.put(IRC_RESET);
    active = false;
    shown = -1;
  }
  void open(int idx) {
    if (!made[(std::size_t)idx]) {
      codes[(std::size_t)idx] = irc_codes(re->formats[(std::size_t)idx], plain, own_default);
      made[(std::size_t)idx] = true;
    }
    want = idx;
  }
  void change(int, int idx) { open(idx); }
  void close(int) {}
  void finish() { reset(); }
  void text(const char *p, std::size_t n, std::size_t readable) {
    show((unsigned char)p[0]);
    o.put_piece(p, n, readable);
  }
  void line_break() {
    if (gutter.due()) number_line();
    reset();
    o.put('\n');
    gutter.line_ended();
  }
  void ascii(unsigned char c) {  // a control character: its picture
    show(c);
    put_utf8(o, shown_control(c));
  }
  void unicode(std::uint32_t cp, const unsigned char *bytes, int len) {
    show(bytes[0]);
    if (shown_control(cp) != cp)
      put_utf8(o, shown_control(cp));
    else if (utf8)
      o.put((const char *)bytes, (std::size_t)len);
    else
      put_utf8(o, cp);
  }
};

}  // namespace

void write_irc(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
  irc_sink sink(o, re, utf8, opts, gutter_lines(re, opts, follow));
  walk_document(re, utf8, sink, follow, opts, opts->tab_width);
}

}  // namespace kelvara
