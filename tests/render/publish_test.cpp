// Output for terminals, IRC and web pages: nearest palette colours, the
// terminal's own colours, the style sheet and its classes, titles, and the
// IRC kind's codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvara/richedit.h"
#include "writers/writers.h"
#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const char script[] = "alias hi {\r\n  echo $me ; x\r\n}\r\n";

// Each colour of the engine's tables, and a few others, against the entry
// that each palette gives it.
TEST(Palette, NearestEntries) {
  struct {
    COLORREF colour;  // 0x00BBGGRR
    int xterm256, ansi16, irc;
  } rows[] = {
      {0x000000, 16, 0, 1},     // black
      {0xFFFFFF, 231, 15, 0},   // white
      {0xFC0000, 21, 4, 12},    // identifier blue 0,0,252
      {0x0000FF, 196, 9, 4},    // variable red
      {0xFF00FF, 201, 13, 13},  // window magenta
      {0x00FC00, 46, 10, 9},    // command green 0,252,0
      {0xFFFF00, 51, 14, 11},   // label cyan
      {0x007FFC, 208, 3, 7},    // definition word orange 252,127,0
      {0x9C009C, 127, 5, 6},    // name purple 156,0,156
      {0x00007F, 88, 1, 5},     // event header maroon 127,0,0
      {0x009300, 28, 2, 3},     // comment green 0,147,0
      {0xABD3AD, 151, 7, 15},   // menu label 173,211,171
      {0x780000, 18, 4, 2},     // keyword navy 0,0,120
      {0x808080, 244, 8, 14},   // grey: the ramp, not the cube
      {0x767676, 243, 8, 14},   // grey 118: the ramp's entry exactly
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.colour);
    EXPECT_EQ(nearest_xterm256(row.colour), row.xterm256);
    EXPECT_EQ(nearest_ansi16(row.colour), row.ansi16);
    EXPECT_EQ(nearest_irc(row.colour), row.irc);
  }
}

// ANSI in each colour depth and background: the default format (black on
// white) and a category's colour (the identifier's blue, 0,0,252).
TEST(Terminal, ColourDepthsAndTheTerminalsOwnColours) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "x $me\r\n");
  struct {
    const char *options, *plain, *ident;
  } rows[] = {
      {"--colors=24bit", "\x1b[0;38;2;0;0;0;48;2;255;255;255mx ", "\x1b[0;38;2;0;0;252;48;2;255;255;255m$me"},
      {"--colors=256", "\x1b[0;38;5;16;48;5;231mx ", "\x1b[0;38;5;21;48;5;231m$me"},
      {"--colors=16", "\x1b[0;30;107mx ", "\x1b[0;34;107m$me"},
      {"--colors=24bit -b none", "\x1b[0;39;49mx ", "\x1b[0;38;2;0;0;252;49m$me"},
      {"--colors=256 --background=none", "\x1b[0;39;49mx ", "\x1b[0;38;5;21;49m$me"},
      {"--colors=16 -bnone", "\x1b[0;39;49mx ", "\x1b[0;34;49m$me"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.options);
    RenderRun r = run_render_in(dir, std::string("-f ansi a.mrc ") + row.options);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(row.plain) + row.ident + "\x1b[0m\n");
  }
  // Without --colors, COLORTERM tells the depth.
  struct {
    const char *env, *same_as;
  } depths[] = {{"COLORTERM=truecolor", "--colors=24bit"},
                {"COLORTERM=24bit", "--colors=24bit"},
                {"COLORTERM=", "--colors=256"},
                {"unset COLORTERM;", "--colors=256"}};
  for (const auto &d : depths) {
    SCOPED_TRACE(d.env);
    EXPECT_EQ(run_render_in(dir, "-f ansi a.mrc", "", d.env).out,
              run_render_in(dir, std::string("-f ansi a.mrc ") + d.same_as).out);
  }
}

// The text of the page's <style> element.
static std::string page_style(const std::string &page) {
  std::size_t from = page.find("<style>\n"), to = page.find("</style>");
  if (from == std::string::npos || to == std::string::npos) return "(no style)";
  return page.substr(from + 8, to - from - 8);
}

TEST(Publish, ThePrintedStyleSheetIsThePages) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  for (const char *options : {"", "--css-prefix=kv-", "-n", "-n --css-prefix=my_"}) {
    SCOPED_TRACE(options);
    RenderRun css = run_render_in(dir, std::string("--print-css ") + options);
    ASSERT_EQ(css.code, 0) << css.err;
    EXPECT_EQ(css.out, page_style(run_render_in(dir, std::string("-f html a.mrc ") + options).out));
    EXPECT_EQ(run_render_in(dir, std::string("--print-css -f html -o s.css ") + options).code, 0);
    EXPECT_EQ(read_file(dir + "/s.css"), css.out);
  }
}

TEST(Publish, PrefixClassesFragmentAndTitle) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  struct {
    const char *args;
    std::vector<std::string> has, lacks;
  } rows[] = {
      {"a.mrc -f html --css-prefix=kv-",
       {"pre.kv-pre{color:#000000;background:#FFFFFF}\n.kv-f0{",
        "<pre class=\"kv-pre\"><span class=\"kv-f6\">alias"},
       {".f0{", "class=\"f"}},
      {"a.mrc -f html --fragment --classes --css-prefix=kv-",
       {"<pre class=\"kv-pre\"><span class=\"kv-f6\">alias</span>"},
       {"style", "<html", "<title>"}},
      {"a.mrc -f html --fragment --classes", {"<pre><span class=\"f6\">alias</span>"}, {"style", "<title>"}},
      {"a.mrc -f html --fragment",
       {"<pre style=\"", "<span style=\"color:#FC7F00;background:#FFFFFF\">alias"},
       {"class"}},
      {"a.mrc -f html --classes", {"<span class=\"f6\">alias"}, {}},
      {"../$(basename $PWD)/a.mrc -f html", {"<title>a.mrc</title>"}, {"/"}},
      {"-f html", {"<title>standard input</title>"}, {}},
      {"a.mrc -f html --title='<A & B>'", {"<title>&lt;A &amp; B&gt;</title>"}, {}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.args);
    RenderRun r = run_render_in(dir, row.args, "a.mrc");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string &piece : row.has)
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
    std::string head = r.out.substr(0, r.out.find("<body>"));
    for (const std::string &piece : row.lacks) {
      std::string where =
          piece == "/" ? r.out.substr(r.out.find("<title>"), r.out.find("</title>") - r.out.find("<title>"))
                       : r.out;
      EXPECT_EQ(where.find(piece), std::string::npos) << piece << "\n" << r.out;
    }
  }
}

// A word for the shell that gives s as it is.
static std::string shell_word(const std::string &s) {
  std::string w = "'";
  for (char c : s) w += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return w + "'";
}

// The prefix is written into class names, selectors, ids and links as it
// is: one that would need escaping in any of them is refused before any
// input is read, from the command line and from the defaults alike.
TEST(Publish, CssPrefixesThatNeedEscapingAreRefused) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  const std::string refused[] = {
      "x\"><img src=x onerror=alert(1)>",  // out of the attribute
      "x}body{display:none}.y",            // out of the selector
      "a b", "a'b", "a&amp;b", "a<b", "a.b", "a:b", "a#b", "a/b", "a\\b", "a\tb", "\x1b[31m",
      "caf\xC3\xA9-", "\xE9",  // beyond ASCII, in UTF-8 and not
      "1a", "9", "-1x",        // a class name cannot begin so
  };
  const std::string said = "kelvara-render: --css-prefix is letters, digits, - and _ (not a digit first, nor - and a "
                           "digit), not '";
  for (const std::string &prefix : refused) {
    for (const char *args : {"-f html -n a.mrc", "-f html --fragment --classes -n -H 1 a.mrc", "--print-css"}) {
      SCOPED_TRACE(prefix + " with " + args);
      RenderRun r = run_render_in(dir, std::string(args) + " --css-prefix=" + shell_word(prefix));
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, said + prefix + "'\n");
    }
  }
  RenderRun from_defaults =
      run_render_in(dir, "-f html -n a.mrc", "", "KELVARA_RENDER_OPTS=--css-prefix=a.b");
  EXPECT_EQ(from_defaults.code, 1);
  EXPECT_EQ(from_defaults.out, "");
  EXPECT_NE(from_defaults.err.find("--css-prefix is letters"), std::string::npos) << from_defaults.err;

  // Prefixes that need no escaping name the gutter, the anchors, the links
  // and the marks.
  for (const std::string prefix : {"kv-", "my_", "_x", "-x-", "--", "A9-", "x", ""}) {
    SCOPED_TRACE(prefix);
    RenderRun r = run_render_in(dir, "-f html -n -H 1 a.mrc --css-prefix=" + shell_word(prefix));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string &piece : {"<span class=\"" + prefix + "ln\" id=\"" + prefix + "L1\">",
                                     "<a href=\"#" + prefix + "L1\">", "\n." + prefix + "hl,." + prefix + "hl span{"})
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
  }
}

// A title is text of the page's <title> whatever it holds: markup,
// quotes, control characters and bytes that are not UTF-8.
TEST(Publish, TitlesAreTextWhateverTheyHold) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  struct {
    const char *title, *shown;
  } rows[] = {
      {"</title><script>alert(1)</script>", "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<!-- x", "&lt;!-- x"},
      {"\"q\" & 'a'", "\"q\" &amp; 'a'"},
      {"\x1b[31mred\nline", "\xE2\x90\x9B[31mred\xE2\x90\x8Aline"},
      {"caf\xE9 &amp;", "caf\xC3\xA9 &amp;amp;"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.title);
    RenderRun r = run_render_in(dir, "-f html a.mrc --title=" + shell_word(row.title));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("<title>") + row.shown + "</title>\n<style>"), std::string::npos) << r.out;
  }
}

static std::string irc_of(const t_richedit &re, bool own_default) {
  char *buf = nullptr;
  std::size_t n = 0;
  std::FILE *f = open_memstream(&buf, &n);
  t_doc_opts d;
  d.own_default = own_default;
  write_irc(&re, &d, f);
  std::fclose(f);
  std::string s(buf, n);
  std::free(buf);
  return s;
}

static void paint(t_richedit *re, int min, int max, COLORREF text, COLORREF back, std::uint32_t effects) {
  CHARFORMAT2 cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_BACKCOLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  cf.crTextColor = text;
  cf.crBackColor = back;
  cf.dwEffects = effects;
  em_setsel(re, min, max);
  em_setcharformat(re, SCF_SELECTION, &cf);
}

// The script's own formatting codes are shown as pictures; a colour code
// is never followed by a comma or a digit that it would take for its own.
TEST(Irc, CodesPicturesAndLineEnds) {
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, "a,1\x02\x03\x0F\x16\x1D\x1F\x1E\x11\r\nb");
  paint(&re, 0, 1, 0x0000FF, 0xFFFFFF, 0);                           // a: red
  paint(&re, 1, 3, 0xFC0000, 0xFFFFFF, CFE_BOLD | CFE_UNDERLINE);    // ,1: blue, bold, underlined
  paint(&re, 3, 6, 0x007FFC, 0x00FFFF, CFE_ITALIC | CFE_STRIKEOUT);  // controls: orange on yellow
  const std::string pictures =
      "\xE2\x90\x82\xE2\x90\x83\xE2\x90\x8F\xE2\x90\x96\xE2\x90\x9D\xE2\x90\x9F\xE2\x90\x9E\xE2\x90\x91";
  EXPECT_EQ(irc_of(re, true),
            "\x03"
            "04a\x0F\x03"
            "12\x02\x1F,1\x0F\x03"
            "07,08\x1D\x1E"
            "\xE2\x90\x82\xE2\x90\x83\xE2\x90\x8F\x0F" +
                pictures.substr(9) +
                "\n"
                "b");
  EXPECT_EQ(irc_of(re, false).substr(0, 14),
            "\x03"
            "04,00a\x0F\x03"
            "12,00");
  // A colour alone before a comma: an empty pair of bold codes between.
  paint(&re, 0, 3, 0x0000FF, 0xFFFFFF, 0);
  paint(&re, 1, 3, 0xFC0000, 0xFFFFFF, 0);
  EXPECT_EQ(irc_of(re, true).substr(0, 12),
            "\x03"
            "04a\x0F\x03"
            "12\x02\x02,1");
}

}  // namespace
