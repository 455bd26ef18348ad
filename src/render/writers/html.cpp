#include "render/writers/walk.h"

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
  html_sink sink(o, re, utf8, sheet);
  walk_text(re, utf8, sink, follow);
  o.put("</pre>\n");
  if (!fragment) o.put("</body>\n</html>\n");
}

