#include <cctype>
#include <cstdio>

#include "writers/walk.h"

namespace kelvara {

namespace {

// A colour as LaTeX's rgb model writes it: three fractions of 255.
static std::string latex_rgb(COLORREF c) {
  const t_rgb v = colour_rgb(c);
  std::string s;
  for (unsigned x : {v.r, v.g, v.b}) {
    char b[16];
    std::snprintf(b, sizeof b, "%.4g", x / 255.0);
    if (!s.empty()) s += ',';
    s += b;
  }
  return s;
}

// The names that the pictures of the C0 controls show, by code.
const char *const control_names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                       "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// What pdfLaTeX sets for a character beyond ASCII with no package beyond
// the kernel's, in the typewriter font's OT1 encoding: the Latin letters
// that its accents make. Empty for any other character: pdfLaTeX shows
// its code in a box instead, and XeLaTeX and LuaLaTeX the character itself.
static std::string pdflatex_form(std::uint32_t cp) {
  static const char *const latin1[64] = {
      "\\`A",  "\\'A",  "\\^A",  "\\~A",  "\\\"A", "\\r A", "\\AE{}", "\\c C",  // C0-C7
      "\\`E",  "\\'E",  "\\^E",  "\\\"E", "\\`I",  "\\'I",  "\\^I",   "\\\"I",  // C8-CF
      nullptr, "\\~N",  "\\`O",  "\\'O",  "\\^O",  "\\~O",  "\\\"O",  nullptr,  // D0-D7
      "\\O{}", "\\`U",  "\\'U",  "\\^U",  "\\\"U", "\\'Y",  nullptr,  "\\ss{}", // D8-DF
      "\\`a",  "\\'a",  "\\^a",  "\\~a",  "\\\"a", "\\r a", "\\ae{}", "\\c c",  // E0-E7
      "\\`e",  "\\'e",  "\\^e",  "\\\"e", "\\`\\i{}", "\\'\\i{}", "\\^\\i{}", "\\\"\\i{}",  // E8-EF
      nullptr, "\\~n",  "\\`o",  "\\'o",  "\\^o",  "\\~o",  "\\\"o",  nullptr,  // F0-F7
      "\\o{}", "\\`u",  "\\'u",  "\\^u",  "\\\"u", "\\'y",  nullptr,  "\\\"y", // F8-FF
  };
  if (cp >= 0xC0 && cp <= 0xFF && latin1[cp - 0xC0]) return latin1[cp - 0xC0];
  if (cp == 0xA0) return "~";
  if (cp == 0x152) return "\\OE{}";
  if (cp == 0x153) return "\\oe{}";
  return "";
}

static std::string hex_code(std::uint32_t cp) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X", (unsigned)cp);
  return b;
}

// Each line is an argument of \KVl (\KVm when marked); a run is a group
// that sets its colour and effects, opened when its first character comes
// and closed at the line's end. Characters that LaTeX reads as commands
// are written by their codes, control characters as their pictures, and
// characters beyond ASCII both as pdfLaTeX can set them and as themselves
// (see latex_definitions).
// Wrap is a parameter of the type: the unwrapped sink has no test of it
// per character.
template <bool Wrap>
struct latex_sink {
  t_outbuf &o;
  const t_richedit *re;
  using stops = latex_stops;
  std::vector<std::string> opens = std::vector<std::string>(FORMAT_SLOTS);
  std::vector<std::string> closes = std::vector<std::string>(FORMAT_SLOTS);
  std::vector<bool> made = std::vector<bool>(FORMAT_SLOTS);
  t_gutter gutter;
  int want = -1;   // format of the run being written
  int shown = -1;  // format whose group is open, -1 for none

  t_format plain;  // the environment's own look
  // Wrapped lines: a break is allowed where a word follows a space (not
  // in a line's indent), and after each character of a word from its
  // `long_word`th on, so that a word breaks only where it could never fit
  // whole.
  static constexpr bool wrap = Wrap;
  bool in_text = false;     // the line has shown a character other than a space
  bool break_due = false;   // spaces were written since the last word
  std::size_t word = 0;     // characters of the word being written
  static constexpr std::size_t long_word = 16;
  latex_sink(t_outbuf &out, const t_richedit *control, const t_doc_opts *opts, std::size_t lines)
      : o(out), re(control), gutter(opts->line_numbers, lines, opts->line_start), plain(default_look(opts)) {}
  // A word's character comes: the break that the spaces before it allow.
  void word_starts() {
    if (break_due) o.put("\\KVb ", 5);
    break_due = false;
    in_text = true;
  }
  // A word's character written: a break after it when the word is long.
  void word_char() {
    if (++word >= long_word) o.put("\\KVb ", 5);
  }
  void make(int idx) {
    const t_format &fm = re->formats[(std::size_t)idx];
    std::string open, close;
    if (fm.text != plain.text || fm.back != plain.back || fm.effects) {
      open = "{";
      close = "}";
      if (fm.text != plain.text) open += "\\color[rgb]{" + latex_rgb(fm.text) + "}";
      if (fm.effects & FX_BOLD) open += "\\bfseries";
      if (fm.effects & FX_ITALIC) open += "\\itshape";
      if (fm.back != plain.back) {
        open += "\\KVbg{" + latex_rgb(fm.back) + "}{";
        close += "}";
      }
      if (fm.effects & FX_UNDERLINE) {
        open += "\\KVul{";
        close += "}";
      }
      if (fm.effects & FX_STRIKEOUT) {
        open += "\\KVso{";
        close += "}";
      }
      if (std::isalpha((unsigned char)open.back())) open += ' ';  // a command's name ends here
    }
    opens[(std::size_t)idx] = open;
    closes[(std::size_t)idx] = close;
    made[(std::size_t)idx] = true;
  }
  void begin_line() {
    gutter.fresh = false;
    o.put(gutter.mark ? "\\KVm{" : "\\KVl{", 5);
    if (gutter.on) {
      std::string n = gutter.take();
      o.put("\\KVn{");
      for (char c : n) o.put(c == ' ' ? "~" : std::string(1, c));
      o.put('}');
    }
  }
  void show() {
    if (gutter.fresh) begin_line();
    if (shown == want) return;
    end_run();
    o.put(opens[(std::size_t)want]);
    shown = want;
  }
  void end_run() {
    if (shown >= 0) o.put(closes[(std::size_t)shown]);
    shown = -1;
  }
  void open(int idx) {
    if (!made[(std::size_t)idx]) make(idx);
    want = idx;
  }
  void change(int, int idx) { open(idx); }
  void close(int) {}
  void finish() {
    end_run();
    if (!gutter.fresh) o.put("}\n", 2);
  }
  void text(const char *p, std::size_t n, std::size_t readable) {
    show();
    if constexpr (!wrap) {
      o.put_piece(p, n, readable);
    } else {
      // Printable ASCII other than the space comes here, a byte a character.
      word_starts();
      if (word + n < long_word) {
        o.put_piece(p, n, readable);
        word += n;
        return;
      }
      for (std::size_t k = 0; k < n; k++) {
        o.put(p[k]);
        word_char();
      }
    }
  }
  void line_break() {
    if (gutter.fresh) begin_line();
    end_run();
    o.put("}\n", 2);
    gutter.line_ended();
    if constexpr (wrap) {
      word = 0;
      in_text = break_due = false;
    }
  }
  void picture(std::uint32_t cp) {
    o.put("\\KVc{");
    o.put(cp == 0x7F ? "DEL" : control_names[cp]);
    o.put('}');
  }
  void ascii(unsigned char c) {
    show();
    if (c == ' ' || c == '\t') {  // a tab only when the window keeps tabs, which it never does for LaTeX
      o.put('~');
      if constexpr (wrap) {
        word = 0;
        break_due = in_text;
      }
      return;
    }
    if constexpr (wrap) word_starts();
    switch (c) {
      case '\'':
        o.put("{\\KVsq}");
        break;
      case '`':
        o.put("{\\KVbq}");
        break;
      case '#':
      case '$':
      case '%':
      case '&':
      case '\\':
      case '^':
      case '_':
      case '{':
      case '}':
      case '~':
        o.put("{\\char" + std::to_string((int)c) + "}");
        break;
      default:
        if (c < 0x20 || c == 0x7F) picture(c);
        else o.put((char)c);
    }
    if constexpr (wrap) word_char();
  }
  void unicode(std::uint32_t cp, const unsigned char *, int) {
    show();
    if constexpr (wrap) word_starts();
    const std::uint32_t shown_cp = shown_control(cp);
    if (shown_cp >= 0x2400 && shown_cp <= 0x2421) {
      picture(shown_cp == 0x2421 ? 0x7F : shown_cp - 0x2400);
      if constexpr (wrap) word_char();
      return;
    }
    std::string pdf = pdflatex_form(shown_cp);
    o.put("\\KVu{" + (pdf.empty() ? "\\KVnochar{" + hex_code(shown_cp) + "}" : pdf) + "}{");
    // LuaTeX stops at U+FFFD in its input (it takes it for a fault in the
    // UTF-8 it reads), which a stray byte is shown as: that one character
    // goes by its code, which all three engines read.
    if (shown_cp == 0xFFFD)
      o.put("\\char65533");
    else
      put_utf8(o, shown_cp);
    o.put('}');
    if constexpr (wrap) word_char();
  }
};

}  // namespace

// The definitions that wrapped and unwrapped lines share: a run's
// background and effects, pictures, and characters beyond ASCII.
static std::string latex_common() {
  return "\\newcommand\\KVbg[2]{{\\fboxsep\\z@\\colorbox[rgb]{#1}{\\strut#2}}}\n"
         "\\newcommand\\KVul[1]{\\underline{#1}}\n"
         "\\newcommand\\KVso[1]{\\setbox\\z@\\hbox{#1}\\rlap{\\rule[.6ex]{\\wd\\z@}{.4pt}}\\box\\z@}\n"
         "% A control character's picture, and a character that the font has not, in one column.\n"
         "\\newcommand\\KVc[1]{\\makebox[\\KV@cw][c]{\\resizebox{.9\\KV@cw}{!}{\\upshape\\mdseries#1}}}\n"
         "\\newcommand\\KVnochar[1]{\\makebox[\\KV@cw][c]{\\resizebox{.9\\KV@cw}{!}{\\fbox{#1}}}}\n"
         "% Beyond ASCII: pdfLaTeX's form, or the character itself in XeLaTeX and LuaLaTeX.\n"
         "% The straight quote and the backquote: the typewriter font's own in OT1, else\n"
         "% the kernel's companion symbols.\n"
         "\\def\\KV@OT{OT1}\n"
         "\\ifdefined\\XeTeXversion\\def\\KV@unicode{}\\fi\n"
         "\\ifdefined\\directlua\\def\\KV@unicode{}\\fi\n"
         "\\ifdefined\\KV@unicode\n"
         "  \\newcommand\\KVu[2]{#2}\\newcommand\\KVsq{\\char39 }\\newcommand\\KVbq{\\char96 }\n"
         "\\else\n"
         "  \\newcommand\\KVu[2]{#1}\n"
         "  \\newcommand\\KVsq{\\ifx\\f@encoding\\KV@OT\\char13 \\else\\textquotesingle\\fi}\n"
         "  \\newcommand\\KVbq{\\ifx\\f@encoding\\KV@OT\\char18 \\else\\textasciigrave\\fi}\n"
         "\\fi\n"
         "\\makeatother\n";
}

std::string latex_definitions(const t_doc_opts *opts) {
  const t_format plain = default_look(opts);
  const COLORREF gutter = opts->theme ? opts->theme->gutter : builtin_theme(0).gutter;
  const std::string number = "\\color[rgb]{" + latex_rgb(gutter) + "}\\mdseries\\upshape#1~";
  // A line is painted where the text's background is not the page's white.
  // Wrapped, a line is a paragraph, ragged right, whose continuations hang
  // two columns past the gutter (its width kept by \KVn); a painted one is
  // such a paragraph in a box of the line's width.
  if (opts->wrap) {
    const std::string body = "\\strut#1\\hangindent\\dimexpr\\KV@gw+2\\KV@cw\\relax";
    const std::string painted = "\\parbox[t]{\\linewidth}{\\KV@ragged" + body + "\\strut}}}";
    const std::string line = plain.back == def_bcolor ? body
                                                        : "{\\fboxsep\\z@\\colorbox[rgb]{" + latex_rgb(plain.back) +
                                                              "}{" + painted;
    const std::string colour = plain.text == def_color ? "" : "\\color[rgb]{" + latex_rgb(plain.text) + "}";
    return "\\usepackage{color}\n"
           "\\usepackage{graphicx}\n"
           "\\makeatletter\n"
           "% The kelvara environment: one line of the script per \\KVl (\\KVm: a marked line),\n"
           "% a long one broken where \\KVb allows.\n"
           "\\newlength\\KV@cw\n"
           "\\newlength\\KV@gw\n"
           "\\def\\KV@ragged{\\rightskip\\z@\\@plus1fil\\hyphenpenalty\\@M\\exhyphenpenalty\\@M\\relax}\n"
           "\\newenvironment{kelvara}{\\par\\begingroup\\ttfamily" + colour + "\\settowidth\\KV@cw{M}%\n"
           "  \\parindent\\z@\\parskip\\z@\\lineskiplimit\\z@\\lineskip\\z@\\KV@gw\\z@\\KV@ragged}{\\par\\endgroup}\n"
           "\\newcommand\\KVl[1]{\\noindent" + line + "\\par}\n"
           "\\newcommand\\KVm[1]{\\noindent{\\fboxsep\\z@\\colorbox[rgb]{" +
           latex_rgb(mark_background(opts)) + "}{" + painted + "\\par}\n"
           "\\newcommand\\KVn[1]{\\setbox\\z@\\hbox{" + number + "}\\KV@gw\\wd\\z@\\box\\z@}\n"
           "\\newcommand\\KVb{\\penalty\\z@}\n" +
           latex_common();
  }
  const std::string line = plain.back == def_bcolor ? "\\hbox{\\strut#1}"
                                                      : "{\\fboxsep\\z@\\colorbox[rgb]{" + latex_rgb(plain.back) +
                                                            "}{\\makebox[\\linewidth][l]{\\strut#1}}}";
  const std::string colour = plain.text == def_color ? "" : "\\color[rgb]{" + latex_rgb(plain.text) + "}";
  return "\\usepackage{color}\n"
         "\\usepackage{graphicx}\n"
         "\\makeatletter\n"
         "% The kelvara environment: one line of the script per \\KVl (\\KVm: a marked line).\n"
         "\\newlength\\KV@cw\n"
         "\\newenvironment{kelvara}{\\par\\begingroup\\ttfamily" + colour + "\\settowidth\\KV@cw{M}%\n"
         "  \\parindent\\z@\\parskip\\z@\\lineskiplimit\\z@\\lineskip\\z@}{\\par\\endgroup}\n"
         "\\newcommand\\KVl[1]{\\noindent" + line + "\\par}\n"
         "\\newcommand\\KVm[1]{\\noindent{\\fboxsep\\z@\\colorbox[rgb]{" +
         latex_rgb(mark_background(opts)) +
         "}{\\makebox[\\linewidth][l]{\\strut#1}}}\\par}\n"
         "\\newcommand\\KVn[1]{{" + number + "}}\n" +
         latex_common();
}

void write_latex(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow) {
  t_outbuf o(out);
  const bool utf8 = follow ? follow->utf8 : reads_as_utf8(re);
  if (!opts->fragment) {
    o.put("\\documentclass{article}\n");
    o.put(latex_definitions(opts));
    o.put("\\begin{document}\n");
  }
  o.put("\\begin{kelvara}\n");
  const int tab_width = opts->tab_width ? opts->tab_width : 8;
  if (opts->wrap) {
    latex_sink<true> sink(o, re, opts, gutter_lines(re, opts, follow));
    walk_document(re, utf8, sink, follow, opts, tab_width);
  } else {
    latex_sink<false> sink(o, re, opts, gutter_lines(re, opts, follow));
    walk_document(re, utf8, sink, follow, opts, tab_width);
  }
  o.put("\\end{kelvara}\n");
  if (!opts->fragment) o.put("\\end{document}\n");
}

}  // namespace kelvara
