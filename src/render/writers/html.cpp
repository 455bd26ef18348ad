#include "render/writers/walk.h"

namespace {

// The CSS declarations of a format.
static std::string css_of(const t_format &fm) {
  std::string t = "color:#" + colour_hex(fm.text) + ";background:#" + colour_hex(fm.back);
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

// Stops: html_stops_utf8 when the text is UTF-8, html_stops_cp1252 when it
// is Windows-1252.
template <class Stops>
struct html_sink {
  using stops = Stops;
  t_outbuf &o;
  const t_richedit *re;
  std::size_t sheet;  // formats that the page's style sheet defines, from index 0
  t_pieces tags;      // opening tag per format index
  t_pieces changes;   // closing tag and then the opening tag of each index

  // A run names the class of its format when the style sheet defines it,
  // and otherwise carries its format inline.
  html_sink(t_outbuf &out, const t_richedit *control, std::size_t sheet_formats)
      : o(out), re(control), sheet(sheet_formats) {}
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
      char b[4];
      s.append(b, (std::size_t)utf8_put(b, cp1252_char(*p)));
    }
  }
  return s;
}

void write_html(const t_richedit *re, const char *title, bool fragment, std::FILE *out,
                const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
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
  if (utf8) {
    html_sink<html_stops_utf8> sink(o, re, sheet);
    walk_text(re, utf8, sink, follow);
  } else {
    html_sink<html_stops_cp1252> sink(o, re, sheet);
    walk_text(re, utf8, sink, follow);
  }
  o.put("</pre>\n");
  if (!fragment) o.put("</body>\n</html>\n");
}

