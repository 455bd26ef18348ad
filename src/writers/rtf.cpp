#include "writers/walk.h"

namespace kelvara {

namespace {

// The document's colour table: every colour of the formats, each once, in
// the order the formats name them, from 1 on (entry 0 is the reader's own
// colour); and the opening of each format's group, which names its entries.
struct rtf_colours {
  std::vector<COLORREF> table;
  std::vector<std::string> groups;

  int index(COLORREF c) {
    for (std::size_t k = 0; k < table.size(); k++)
      if (table[k] == c) return (int)k + 1;
    table.push_back(c);
    return (int)table.size();
  }
  void add_group(const t_format &fm) {
    std::string text = std::to_string(index(fm.text));
    std::string back = std::to_string(index(fm.back));
    std::string g = "{\\cf" + text + "\\chcbpat" + back + "\\highlight" + back;
    if (fm.effects & FX_BOLD) g += "\\b";
    if (fm.effects & FX_ITALIC) g += "\\i";
    if (fm.effects & FX_UNDERLINE) g += "\\ul";
    if (fm.effects & FX_STRIKEOUT) g += "\\strike";
    groups.push_back(g + " ");
  }
};

struct rtf_sink {
  t_outbuf &o;
  using stops = rtf_stops;
  const t_richedit *re;
  rtf_colours *colours;
  t_pieces groups;   // opening of the group per format index
  t_pieces changes;  // end of a group and the opening of the group of each index
  bool utf8;
  t_gutter gutter;

  rtf_sink(t_outbuf &out, const t_richedit *control, rtf_colours *table, bool is_utf8, const t_doc_opts *opts,
           std::size_t lines)
      : o(out), re(control), colours(table), utf8(is_utf8), gutter(opts->line_numbers, lines, opts->line_start) {}
  // The pieces of format idx, made when first met. The formats before it in
  // the table are settled by then, and get their groups in order.
  void need(int idx) {
    if (groups.has(idx)) return;
    for (std::size_t k = colours->groups.size(); k <= (std::size_t)idx; k++) colours->add_group(re->formats[k]);
    const std::string &g = colours->groups[(std::size_t)idx];
    groups.set(idx, g);
    changes.set(idx, "}" + g);
  }
  void open(int idx) {
    need(idx);
    groups.put(o, idx);
  }
  void change(int, int idx) {
    need(idx);
    changes.put(o, idx);
  }
  void close(int) { o.put('}'); }
  void finish() {}
  // The line's number in a group of its own, in the reader's plain format
  // (the document's font and size).
  void number_line() {
    o.put("{\\plain\\f0\\fs20 ");
    o.put(gutter.take());
    o.put(" }", 2);
  }
  void text(const char *p, std::size_t n, std::size_t readable) {
    if (gutter.due()) number_line();
    o.put_piece(p, n, readable);
  }
  void line_break() {
    if (gutter.due()) number_line();
    o.put("\\par\n", 5);
    gutter.line_ended();
  }
  void hex_byte(unsigned char b) {
    static const char hex[] = "0123456789abcdef";
    char e[4] = {'\\', '\'', hex[b >> 4], hex[b & 15]};
    o.put(e, 4);
  }
  void ascii(unsigned char c) {
    if (gutter.due()) number_line();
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
  void unicode(std::uint32_t cp, const unsigned char *, int) {
    if (gutter.due()) number_line();
    unsigned char b = cp1252_byte(cp);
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

void write_rtf(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  // With a run to follow, the table is made from the formats in the control
  // before the run. The engine paints with the colours of its tables and
  // the defaults alone, which the formats put in before a run hold (see
  // add_table_formats), so a format the run makes besides names colours
  // already in the table.
  rtf_colours colours;
  const std::size_t known = follow ? follow->formats : re->formats.size();
  for (std::size_t k = 0; k < known; k++) colours.add_group(re->formats[k]);
  o.put("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fmodern Courier New;}}\n{\\colortbl;");
  for (COLORREF c : colours.table) {
    const t_rgb v = colour_rgb(c);
    o.put("\\red" + std::to_string(v.r) + "\\green" + std::to_string(v.g) + "\\blue" + std::to_string(v.b) +
          ";");
  }
  o.put("}\n\\f0\\fs20\n");
  bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
  rtf_sink sink(o, re, &colours, utf8, opts, gutter_lines(re, opts, follow));
  walk_document(re, utf8, sink, follow, opts, opts->tab_width);
  o.put("}\n");
}

}  // namespace kelvara
