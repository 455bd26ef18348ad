#include "writers/theme.h"
#include "writers/walk.h"

namespace kelvara {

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

// The CSS of the <pre> that holds the text: the default format, or the
// theme's text. A run that would carry the same has no span.
static std::string pre_css(const t_theme *theme) {
  return css_of(theme ? theme->text : t_format{def_color, def_bcolor, 0});
}

// A category's rule in a theme's sheet: its colour and effects, and a
// background only where it differs from the <pre>'s, so that a site
// restyles the page by the <pre> and the categories' classes alone.
static std::string theme_css(const t_theme &theme, const t_format &fm) {
  std::string css = css_of(fm);
  if (fm.back == theme.text.back) {
    std::size_t b = css.find(";background:");
    css.erase(b, std::strlen(";background:#RRGGBB"));
  }
  return css;
}

// The line-number gutter: apart from the text's formats, and left out of
// what a reader selects and copies. In a theme, on the <pre>'s background.
static std::string gutter_css(const t_theme *theme) {
  const std::string colours =
      theme ? "color:#" + colour_hex(theme->gutter) : "color:#808080;background:#" + colour_hex(def_bcolor);
  return "display:inline-block;" + colours +
         ";font-weight:normal;font-style:normal;user-select:none;-webkit-user-select:none";
}

// What comes before every class name: the prefix asked for; in a theme,
// "kv-" when none was.
static std::string class_prefix(const t_doc_opts *opts) {
  return opts->theme && !*opts->css_prefix ? std::string("kv-") : std::string(opts->css_prefix);
}

// Stops: html_stops_utf8 when the text is UTF-8, html_stops_cp1252 when it
// is Windows-1252.
// Writes the character cp as HTML text to out (anything with put(p, n)):
// an entity for <, > and &, the picture of a control character (which HTML
// does not allow), else its UTF-8 form.
template <class Out>
static inline void put_html_char(Out &out, std::uint32_t cp) {
  if (cp == '<') {
    out.put("&lt;", 4);
  } else if (cp == '>') {
    out.put("&gt;", 4);
  } else if (cp == '&') {
    out.put("&amp;", 5);
  } else {
    char b[4];
    out.put(b, (std::size_t)utf8_put(b, shown_control(cp)));
  }
}

// A string as put_html_char's output.
struct t_string_out {
  std::string &s;
  void put(const char *p, std::size_t n) { s.append(p, n); }
};

template <class Stops>
struct html_sink {
  using stops = Stops;
  t_outbuf &o;
  const t_richedit *re;
  std::size_t sheet;   // formats that the page's style sheet defines, from index 0
  std::string prefix;         // before each class name
  std::string anchor_prefix;  // before each line's anchor
  const t_theme *theme;
  t_gutter gutter;
  bool classes;             // the gutter, anchors and marks name the style sheet's classes
  std::string gutter_open;  // the gutter's opening tag
  t_pieces tags;            // opening tag per format index (none when plain): also after a plain run
  t_pieces changes;         // closing tag and then the opening tag of each index: after a span
  // The same on a marked line (inline styles only); made only when some
  // line is marked.
  struct t_marked_pieces {
    t_pieces tags, changes;
  };
  std::unique_ptr<t_marked_pieces> marked;
  const t_pieces *line_tags = &tags, *line_changes = &changes;
  bool marking = false;  // the current line's mark is open
  COLORREF mark_back;    // a marked line's background
  std::vector<std::uint8_t> plain = std::vector<std::uint8_t>(FORMAT_SLOTS);  // looks as the <pre>: no span

  // A run names the class of its format when the style sheet defines it,
  // and otherwise carries its format inline. A run whose format looks as the
  // <pre> around it does (the default text, most of a script) has no span:
  // the page is about 40% shorter.
  html_sink(t_outbuf &out, const t_richedit *control, std::size_t sheet_formats, const t_doc_opts *opts,
            std::size_t lines)
      : o(out),
        re(control),
        sheet(sheet_formats),
        prefix(class_prefix(opts)),
        anchor_prefix(opts->css_prefix),
        theme(opts->theme),
        gutter(opts->line_numbers, lines, opts->line_start),
        classes(!opts->fragment || opts->classes),
        marked(opts->marked_lines.empty() ? nullptr : new t_marked_pieces),
        mark_back(mark_background(opts)) {
    // Lines begin with something only when numbered or marked; otherwise
    // no line is ever fresh, and the runs never stop to begin one.
    gutter.fresh = lines_begin();
    gutter_open = classes ? "<span class=\"" + prefix + "ln\"" : "<span style=\"" + gutter_css(theme) + "\"";
  }
  // The class of a format index: its category's name in a theme (index 0
  // is the theme's text, 1 + k category k), else its index.
  std::string class_name(int idx) const {
    return prefix + (theme ? category_names[idx - 1] : "f" + std::to_string(idx));
  }
  void make_tag(int idx) {
    const t_format &fm = re->formats[(std::size_t)idx];
    const std::string css = theme && idx > 0 ? theme_css(*theme, fm) : css_of(fm);
    // In a theme every category has its span, whatever it looks like.
    plain[(std::size_t)idx] = theme ? idx == 0 : css == pre_css(nullptr);
    std::string tag = plain[(std::size_t)idx] ? std::string()
                      : (std::size_t)idx < sheet ? "<span class=\"" + class_name(idx) + "\">"
                                                 : "<span style=\"" + css + "\">";
    tags.set(idx, tag);
    changes.set(idx, "</span>" + tag);
    if (!marked) return;
    // On a marked line an inline background that is the default one gives
    // way to the mark's; the style sheet's classes do so by its mark rule,
    // and a theme's runs carry no such background.
    t_format on_mark = fm;
    on_mark.back = mark_back;
    std::string marked_tag = plain[(std::size_t)idx] || (std::size_t)idx < sheet || theme || fm.back != def_bcolor
                                 ? tag
                                 : "<span style=\"" + css_of(on_mark) + "\">";
    marked->tags.set(idx, marked_tag);
    marked->changes.set(idx, "</span>" + marked_tag);
  }
  void open(int idx) {
    if (!tags.has(idx)) make_tag(idx);
    line_tags->put(o, idx);
  }
  void change(int old, int idx) {
    if (!tags.has(idx)) make_tag(idx);
    // A choice of table rather than of code: runs of default text and of
    // tokens alternate in no order that a branch could learn.
    const t_pieces &from = plain[(std::size_t)old] ? *line_tags : *line_changes;
    from.put(o, idx);
  }
  void close(int old) {
    if (!plain[(std::size_t)old]) o.put("</span>", 7);
  }
  void finish() { end_mark(); }
  // The gutter's number, with an anchor that names the line and a link
  // to it.
  void number_line() {
    std::string n = gutter.take();
    std::size_t digits = n.find_first_not_of(' ');
    std::string id = anchor_prefix + "L" + n.substr(digits);
    o.put(gutter_open);
    o.put(" id=\"" + id + "\">" + n.substr(0, digits) + "<a href=\"#" + id + "\"" +
          (classes ? std::string(">") : std::string(" style=\"color:inherit;text-decoration:none\">")) +
          n.substr(digits) + "</a> </span>");
  }
  bool lines_begin() const { return gutter.on || marked; }
  // A line's start: its mark opens, then its number comes.
  void begin_line() {
    gutter.fresh = false;
    if (gutter.mark) {
      o.put(classes ? "<span class=\"" + prefix + "hl\">"
                    : "<span style=\"background:#" + colour_hex(mark_back) + "\">");
      marking = true;
      line_tags = &marked->tags;
      line_changes = &marked->changes;
    }
    if (gutter.on) number_line();
  }
  void end_mark() {
    if (!marking) return;
    o.put("</span>", 7);
    marking = false;
    line_tags = &tags;
    line_changes = &changes;
  }
  void text(const char *p, std::size_t n, std::size_t readable) {
    if (gutter.fresh) begin_line();
    o.put_piece(p, n, readable);
  }
  void line_break() {
    if (gutter.fresh) begin_line();
    end_mark();
    o.put('\n');
    if (lines_begin()) gutter.line_ended();
  }
  void ascii(unsigned char c) {
    if (gutter.fresh) begin_line();
    put_html_char(o, c);
  }
  void unicode(std::uint32_t cp, const unsigned char *, int) {
    if (gutter.fresh) begin_line();
    put_utf8(o, shown_control(cp));
  }
};

}  // namespace

bool is_css_prefix(const char *prefix) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(prefix[0]) || (prefix[0] == '-' && digit(prefix[1]))) return false;
  for (const char *p = prefix; *p; p++)
    if (!digit(*p) && !(*p >= 'a' && *p <= 'z') && !(*p >= 'A' && *p <= 'Z') && *p != '-' && *p != '_') return false;
  return true;
}

std::string html_name_text(const char *name) {
  bool utf8 = is_utf8(name, std::strlen(name));
  std::string s;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    if (*p >= 0x80 && utf8) {
      s += (char)*p;
    } else {
      t_string_out out{s};
      put_html_char(out, *p < 0x80 ? *p : cp1252_char(*p));
    }
  }
  return s;
}

// The selector of the <pre> rule: with a prefix (always in a theme), the
// rule is for the page's own <pre> only.
static std::string pre_selector(const t_doc_opts *opts) {
  const std::string prefix = class_prefix(opts);
  return prefix.empty() ? "pre" : "pre." + prefix + "pre";
}

static std::string pre_tag(const t_doc_opts *opts) {
  const std::string prefix = class_prefix(opts);
  return prefix.empty() ? "<pre>" : "<pre class=\"" + prefix + "pre\">";
}

std::string html_style_sheet(const t_richedit *re, std::size_t formats, const t_doc_opts *opts) {
  const std::string prefix = class_prefix(opts);
  std::string sheet = pre_selector(opts) + "{" + pre_css(opts->theme) + "}\n";
  if (opts->theme) {
    for (int k = 0; k < CAT_COUNT; k++)
      sheet += "." + prefix + category_names[k] + "{" + theme_css(*opts->theme, opts->theme->category[k]) + "}\n";
  } else {
    for (std::size_t k = 0; k < formats; k++)
      sheet += "." + prefix + "f" + std::to_string(k) + "{" + css_of(re->formats[k]) + "}\n";
  }
  if (opts->line_numbers)
    sheet += "." + prefix + "ln{" + gutter_css(opts->theme) + "}\n." + prefix +
             "ln a{color:inherit;text-decoration:none}\n";
  if (!opts->marked_lines.empty())
    sheet += "." + prefix + "hl,." + prefix + "hl span{background:#" + colour_hex(mark_background(opts)) + "}\n";
  return sheet;
}

void write_html(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
  const bool classes = !opts->fragment || opts->classes;
  // In a theme the sheet names every category: format 1 + k is category k.
  const std::size_t sheet = !classes          ? 0
                            : opts->theme     ? (std::size_t)CAT_COUNT + 1
                            : follow          ? follow->formats
                                              : re->formats.size();
  if (!classes) {
    o.put("<pre style=\"" + pre_css(opts->theme) + "\">");
  } else if (opts->fragment) {
    o.put(pre_tag(opts));
  } else {
    o.put("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    o.put(html_name_text(opts->title));
    o.put("</title>\n<style>\n");
    o.put(html_style_sheet(re, sheet, opts));
    o.put("</style>\n</head>\n<body>\n" + pre_tag(opts));
  }
  const std::size_t lines = gutter_lines(re, opts, follow);
  if (utf8) {
    html_sink<html_stops_utf8> sink(o, re, sheet, opts, lines);
    walk_document(re, utf8, sink, follow, opts, opts->tab_width);
  } else {
    html_sink<html_stops_cp1252> sink(o, re, sheet, opts, lines);
    walk_document(re, utf8, sink, follow, opts, opts->tab_width);
  }
  o.put("</pre>\n");
  if (!opts->fragment) o.put("</body>\n</html>\n");
}

}  // namespace kelvara
