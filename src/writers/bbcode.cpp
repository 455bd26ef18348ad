#include <cctype>

#include "writers/walk.h"

namespace kelvara {

namespace {

// The opening and closing tags of a format: its text colour and its effects.
// A format in the default text colour with no effects has none: it takes
// the forum's own colour. BBCode has no common tag for a background.
static std::string bbcode_open(const t_format &fm, const t_format &plain) {
  std::string s;
  if (fm.text != plain.text) s += "[color=#" + colour_hex(fm.text) + "]";
  if (fm.effects & FX_BOLD) s += "[b]";
  if (fm.effects & FX_ITALIC) s += "[i]";
  if (fm.effects & FX_UNDERLINE) s += "[u]";
  if (fm.effects & FX_STRIKEOUT) s += "[s]";
  return s;
}

static std::string bbcode_close(const t_format &fm, const t_format &plain) {
  std::string s;
  if (fm.effects & FX_STRIKEOUT) s += "[/s]";
  if (fm.effects & FX_UNDERLINE) s += "[/u]";
  if (fm.effects & FX_ITALIC) s += "[/i]";
  if (fm.effects & FX_BOLD) s += "[/b]";
  if (fm.text != plain.text) s += "[/color]";
  return s;
}

// Tags are opened when the first character of a run comes and closed at
// each line end, so that every line stands alone (a gutter's number stays
// out of them). A '[' of the script that a tag's name follows is kept
// apart from it by an empty bold pair, so that no forum reads a tag there.
struct bbcode_sink {
  t_outbuf &o;
  const t_richedit *re;
  using stops = bbcode_stops;
  std::vector<std::string> opens = std::vector<std::string>(FORMAT_SLOTS);
  std::vector<std::string> closes = std::vector<std::string>(FORMAT_SLOTS);
  std::vector<bool> made = std::vector<bool>(FORMAT_SLOTS);
  t_gutter gutter;
  int want = -1;             // format of the run being written
  int shown = -1;            // format whose tags are open, -1 for none
  bool after_bracket = false;  // the last character written was a '[' of the script

  t_format plain;       // the forum's own text: the default text, or the theme's
  std::string gutter_open;  // the colour of line numbers
  bbcode_sink(t_outbuf &out, const t_richedit *control, const t_doc_opts *opts, std::size_t lines)
      : o(out),
        re(control),
        gutter(opts->line_numbers, lines, opts->line_start),
        plain(default_look(opts)),
        gutter_open("[color=#" + colour_hex(opts->theme ? opts->theme->gutter : builtin_theme(0).gutter) + "]") {}
  void number_line() {
    o.put(gutter_open);
    o.put(gutter.take());
    o.put("[/color] ", 9);
  }
  // Before a character c: the line's number, the tags of its run, and the
  // break after a '[' when c could begin a tag's name.
  void show(std::uint32_t c) {
    if (gutter.due()) number_line();
    if (shown != want) {
      end_tags();
      o.put(opens[(std::size_t)want]);
      shown = want;
      if (!opens[(std::size_t)want].empty()) after_bracket = false;
    }
    if (after_bracket && (c == '/' || c == '*' || (c < 0x80 && std::isalpha((int)c)))) o.put("[b][/b]", 7);
    after_bracket = c == '[';
  }
  void end_tags() {
    if (shown >= 0 && !closes[(std::size_t)shown].empty()) {
      o.put(closes[(std::size_t)shown]);
      after_bracket = false;
    }
    shown = -1;
  }
  void open(int idx) {
    if (!made[(std::size_t)idx]) {
      opens[(std::size_t)idx] = bbcode_open(re->formats[(std::size_t)idx], plain);
      closes[(std::size_t)idx] = bbcode_close(re->formats[(std::size_t)idx], plain);
      made[(std::size_t)idx] = true;
    }
    want = idx;
  }
  void change(int, int idx) { open(idx); }
  void close(int) {}
  void finish() { end_tags(); }
  void text(const char *p, std::size_t n, std::size_t readable) {
    show((unsigned char)p[0]);
    o.put_piece(p, n, readable);
    after_bracket = false;
  }
  void line_break() {
    if (gutter.due()) number_line();
    end_tags();
    after_bracket = false;
    o.put('\n');
    gutter.line_ended();
  }
  void ascii(unsigned char c) {  // '[', or a control character: its picture
    show(c);
    put_utf8(o, shown_control(c));
  }
  void unicode(std::uint32_t cp, const unsigned char *, int) {
    show(cp);
    put_utf8(o, shown_control(cp));
  }
};

}  // namespace

void write_bbcode(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
  if (!opts->fragment) o.put("[code]\n", 7);
  bbcode_sink sink(o, re, opts, gutter_lines(re, opts, follow));
  walk_document(re, utf8, sink, follow, opts, opts->tab_width);
  if (!opts->fragment) o.put("[/code]\n", 8);
}

}  // namespace kelvara
