// The document writers, one per output kind (the table of output kinds
// names them all), for the renderer, the viewers, the web module and Python.
// Each shows the control's text with the colours and effects it holds, one
// run of output per maximal run of characters in equal format.
//
// Text: each well-formed UTF-8 sequence is read as UTF-8 and every other
// byte as one Windows-1252 character; a character takes the format of its
// first byte. CR LF, a lone CR and a lone LF each give one line
// break. The shown text is what the control holds: the bytes before the
// first NUL.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kelvara/colours.h"
#include "kelvara/richedit.h"
#include "platform/wait.h"

namespace kelvara {

// A colouring run that a writer follows, writing the text as the run
// leaves it: a channel from the run to the writer. The run settles
// positions (those before the settled end hold their final formats and
// bytes) and ends; the writer takes what is settled and, when it wants
// more, waits to be woken, with no polling. Owned by whoever starts the
// writer's thread, who calls settle (a line hook) and end; a writer given
// an ended channel writes everything at once. What the writer needs to
// know of the whole text is found before the run begins.
typedef struct s_follow {
  bool utf8 = false;        // the shown text is valid UTF-8
  std::size_t formats = 0;  // formats in the control's table before the run
  std::size_t lines = 0;    // lines of the shown text, when numbered
  // Bytes the writer waits for before it walks on (tests make it small).
  std::size_t piece_bytes = std::size_t(64) << 10;

  // The run's side: positions before `end_pos` are settled; then the run
  // is over.
  void settle(std::size_t end_pos) {
    settled_.store(end_pos);  // ordered before the load of wanted_: see wait_past
    // One wake per want: the writer may take a while to be scheduled, and
    // every line settled meanwhile would otherwise wake it again (a system
    // call each).
    std::size_t want = wanted_.load();
    if (end_pos > want && wanted_.compare_exchange_strong(want, ENDED)) wake_waiter(&settled_);
  }
  void end() {
    settled_.store(ENDED);
    // As in settle: a writer that waits has said what it wants first.
    if (wanted_.load() != ENDED) wake_waiter(&settled_);
  }
  // The writer's side: the settled end, or ENDED once the run is over.
  std::size_t settled() const { return settled_.load(std::memory_order_acquire); }
  // Waits until the settled end passes `want` or the run ends; returns
  // settled(). Either the run's settle sees the new want and wakes the
  // writer, or the writer sees the new settled end and does not sleep.
  std::size_t wait_past(std::size_t want) const {
    wanted_.store(want);
    for (;;) {
      std::size_t now = settled_.load();
      if (now > want) {
        // Nothing waits now: the run's settles need wake no one until
        // the writer wants more again.
        wanted_.store(ENDED);
        return now;
      }
      wait_while(&settled_, now);
    }
  }
  static constexpr std::size_t ENDED = SIZE_MAX;

 private:
  std::atomic<std::size_t> settled_{0};
  mutable std::atomic<std::size_t> wanted_{ENDED};
} t_follow;

// Colour depth of terminal output: exact 24-bit colours, or the nearest
// entry of the 256-colour or 16-colour palette.
enum { COLORS_24BIT = 0, COLORS_256, COLORS_16 };

struct s_theme;
// Lines first to last of the script, counted from 1; last may be SIZE_MAX
// for every line from first on.
typedef struct s_line_span {
  std::size_t first, last;
} t_line_span;

// How a document is laid out beyond its colours; the defaults give the
// plain document.
typedef struct s_doc_opts {
  bool line_numbers = false;  // a gutter of line numbers before each line
  // The theme the control is shown in (show_looks, kelvara/colouring.h),
  // or null for the colours the engine painted. In a theme, html names its
  // classes after the categories and gives the background to the <pre>
  // alone, and "default text" (own_default) is the theme's text.
  const struct s_theme *theme = nullptr;
  // Lines, whatever the kind: the lines shown (all when empty), the lines
  // marked with a background of their own (html, ansi and latex), the
  // number that the script's first line is given in the gutter, and the
  // columns between tab stops that tabs are shown as spaces to (0: tabs
  // stay tabs; latex always shows spaces, 8 columns apart when 0). Lines
  // are the script's whatever its first number: a range is cut from the
  // whole script's colouring.
  std::vector<t_line_span> line_ranges;
  std::vector<t_line_span> marked_lines;
  std::size_t line_start = 1;
  int tab_width = 0;
  // latex: a line longer than the page goes on below, at a space or
  // inside a long word, its continuation indented; off, it runs past the
  // page's edge.
  bool wrap = false;
  // html
  const char *title = "";       // the page's <title>
  bool fragment = false;        // only the <pre> block
  bool classes = false;         // a fragment's runs name the style sheet's classes
  const char *css_prefix = "";  // put before every class name
  // ansi and irc
  int colors = COLORS_24BIT;  // ansi only
  bool own_default = false;   // default text colour and white background left to the reader
} t_doc_opts;

// "START END RRGGBB RRGGBB FX" per maximal run of equal format. With a run
// to follow, written as the run leaves the positions for good.
void write_runs(const t_richedit *re, std::FILE *out, const t_follow *follow = nullptr);

// Lines of the shown text: its line ends, and one more when text follows
// the last.
std::size_t shown_lines(const t_richedit *re);

// A standalone HTML5 page with opts->title as its <title>. With
// opts->fragment, only the <pre> block. The page's style sheet defines a
// class for each format in the control's table (with a run to follow: in
// the table before the run); a run in a format it does not define carries
// its format inline, as does every run of a fragment without
// opts->classes. Line numbers are a gutter that a reader's copy leaves out.
// Control characters, which HTML does not allow, are shown as their Unicode
// pictures (the tab stays a tab).
void write_html(const t_richedit *re, const t_doc_opts *opts, std::FILE *out,
                const t_follow *follow = nullptr);

// Whether a prefix keeps every name the page makes of it well formed: the
// class names (the prefix and a letter on), the line anchors' ids and the
// links to them. ASCII letters, digits, '-' and '_', with neither a digit
// nor '-' and a digit first (a CSS identifier could not begin so); empty
// is no prefix. Nothing in such a prefix needs escaping in an attribute,
// a selector or a link.
bool is_css_prefix(const char *prefix);

// A name (a title, a file name) as HTML text in UTF-8: <, > and & escaped,
// read as UTF-8 when it is valid, otherwise byte by byte as Windows-1252.
std::string html_name_text(const char *name);

// The page's style sheet alone, as write_html puts it in the page for the
// same control and options: the <pre> rule, the classes of the first
// `formats` formats of the control's table, and the gutter's rule when
// lines are numbered.
std::string html_style_sheet(const t_richedit *re, std::size_t formats, const t_doc_opts *opts);

// UTF-8 text with colour escape sequences (SGR) in opts->colors. Control
// characters are shown as their Unicode pictures, so that a script can send
// no command to the terminal.
void write_ansi(const t_richedit *re, const t_doc_opts *opts, std::FILE *out,
                const t_follow *follow = nullptr);

// An RTF document in code page 1252 with a colour table: the colours of
// the control's formats in the table's order. With a run to follow, those
// of the formats in the table before the run, which must hold every colour
// the run paints with (see rtf.cpp).
void write_rtf(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow = nullptr);

// UTF-8 text with IRC formatting codes: colours as the nearest of the 16
// IRC colours, bold, italic, underline and strikeout, reset at each line
// end. Control characters of the script, its own formatting codes among
// them, are shown as their Unicode pictures.
void write_irc(const t_richedit *re, const t_doc_opts *opts, std::FILE *out,
               const t_follow *follow = nullptr);

// A LaTeX environment `kelvara` with one line of the text per line, in the
// typewriter font; with opts->fragment only the environment, else a
// standalone document whose preamble defines it (latex_definitions). It
// compiles with pdfLaTeX, XeLaTeX and LuaLaTeX and no package beyond
// LaTeX's own color and graphicx: control characters are shown as their
// pictures, drawn; a character beyond ASCII as itself with XeLaTeX and
// LuaLaTeX, and with pdfLaTeX as the accented Latin letter it is or else
// as its code in a box. Tabs are shown as spaces (8 columns apart unless
// opts->tab_width says). With opts->wrap, long lines are broken to the
// page's width (see latex.cpp).
void write_latex(const t_richedit *re, const t_doc_opts *opts, std::FILE *out, const t_follow *follow = nullptr);

// What a preamble needs for write_latex's environment: the packages and
// the definitions, as the standalone document with these options holds
// them (the theme's text, gutter and mark colours).
std::string latex_definitions(const t_doc_opts *opts);

// BBCode for forums, in UTF-8: a run's text colour as [color=#RRGGBB] (the
// default text colour left to the forum), [b], [i], [u] and [s], closed
// at each line end. The whole is wrapped in [code] unless opts->fragment.
// Control characters are shown as their pictures; a '[' of the script
// that a tag's name follows is kept apart from it by an empty [b][/b].
void write_bbcode(const t_richedit *re, const t_doc_opts *opts, std::FILE *out,
                  const t_follow *follow = nullptr);

// Nearest palette entries of a colour (see palette.cpp for the measure).
int nearest_xterm256(COLORREF c);  // 16 to 255: the colour cube and the grey ramp
int nearest_ansi16(COLORREF c);    // 0 to 15: SGR 30-37, then 90-97
int nearest_irc(COLORREF c);       // 0 to 15: the IRC colour codes

}  // namespace kelvara
