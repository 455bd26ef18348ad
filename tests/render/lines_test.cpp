// Lines in every document kind: ranges cut from the whole script's
// colouring, marked lines, the first line's number, tabs as spaces, and
// the options' values and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const std::string golden_dir = KELVARA_GOLDEN_DIR;

static std::vector<std::string> split_lines(const std::string &s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t k; (k = s.find('\n', start)) != std::string::npos; start = k + 1)
    lines.push_back(s.substr(start, k - start));
  if (start < s.size()) lines.push_back(s.substr(start));
  return lines;
}

// The kinds whose every line stands alone (what a line shows does not hang
// on the lines before it in the output): a range's output is the range's
// lines of the whole output, numbers and colours as they stand.
TEST(Lines, ARangeIsCutFromTheWholeScriptsOutput) {
  struct {
    const char *kind;
    std::size_t head;  // lines of the output before the script's first
  } kinds[] = {{"ansi --colors=24bit", 0}, {"irc", 0}, {"bbcode", 1}, {"latex --fragment", 1}};
  for (const auto &k : kinds) {
    for (const char *numbered : {"", " -n", " -n --line-start=98"}) {
      SCOPED_TRACE(std::string(k.kind) + numbered);
      const std::string args = std::string("lines.mrc -f ") + k.kind + numbered;
      std::vector<std::string> whole = split_lines(run_render_in(golden_dir, args).out);
      RenderRun cut = run_render_in(golden_dir, args + " -r 2:3 -r 9: -r 5");
      ASSERT_EQ(cut.code, 0) << cut.err;
      std::vector<std::string> got = split_lines(cut.out);
      std::vector<std::string> want;
      for (std::size_t n = 0; n < whole.size(); n++) {
        const std::size_t line = n + 1 - k.head;  // the script's line, from 1
        const bool shown = n < k.head || line > 10 || line == 2 || line == 3 || line == 5 || line >= 9;
        if (shown) want.push_back(whole[n]);
      }
      EXPECT_EQ(got, want);
    }
  }
}

// A range of one line in each kind: the line inside the menu keeps the
// colour that the menu gives its item (#ABD3AD), which the line coloured
// alone would not have; the lines around it are not shown.
TEST(Lines, ARangeKeepsTheColoursThatTheLinesBeforeItGive) {
  struct {
    const char *kind, *item_colour;
  } kinds[] = {
      {"html", "#ABD3AD"},        {"html --fragment", "#ABD3AD"},
      {"ansi --colors=24bit", "38;2;171;211;173"}, {"rtf", "\\red171\\green211\\blue173"},
      {"irc", "\x03" "15"},       {"latex", "0.6706,0.8275,0.6784"},
      {"bbcode", "[color=#ABD3AD]Item"},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.kind);
    RenderRun r = run_render_in(golden_dir, std::string("lines.mrc -f ") + k.kind + " -r 9");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(k.item_colour), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Item"), std::string::npos);
    EXPECT_EQ(r.out.find("menu"), std::string::npos);
    EXPECT_EQ(r.out.find("chan"), r.out.rfind("chan"));  // once: line 9 only
    EXPECT_EQ(r.out.find("comment"), std::string::npos);
  }
}

// Marked lines: the marked line, and only it, carries the mark in each kind
// that marks; the page stays well nested.
TEST(Lines, MarkedLinesCarryTheMark) {
  struct {
    const char *kind, *mark;
    int marked;  // the output's line that holds the mark (from 0)
  } kinds[] = {
      {"html --fragment", "<span style=\"background:#FFF5B0\">", 4},
      {"html --fragment --classes", "<span class=\"hl\">", 4},
      {"ansi --colors=24bit", "\x1b[K", 4},
      {"latex --fragment", "\\KVm{", 5},
  };
  for (const auto &k : kinds) {
    for (const char *numbered : {"", " -n"}) {
      SCOPED_TRACE(std::string(k.kind) + numbered);
      RenderRun r = run_render_in(golden_dir, std::string("lines.mrc -f ") + k.kind + numbered + " -H 5");
      ASSERT_EQ(r.code, 0) << r.err;
      std::vector<std::string> lines = split_lines(r.out);
      for (std::size_t n = 0; n < lines.size(); n++)
        EXPECT_EQ(lines[n].find(k.mark) != std::string::npos, (int)n == k.marked) << n << ": " << lines[n];
    }
  }
  // On a marked line every run is painted on the mark's background.
  RenderRun ansi = run_render_in(golden_dir, "lines.mrc -f ansi --colors=24bit -b none -H 5");
  std::string line5 = split_lines(ansi.out)[4];
  EXPECT_EQ(line5.find("49m"), std::string::npos) << line5;
  EXPECT_EQ(line5.find("48;2;255;255;255"), std::string::npos) << line5;
  EXPECT_NE(line5.find("38;2;0;0;0;48;2;255;245;176m"), std::string::npos) << line5;
  // A marked line in a page whose runs go on past a line end: every span
  // closes on its own line.
  RenderRun page = run_render_in(golden_dir, "lines.mrc -f html -n -H 1:10");
  for (const std::string &line : split_lines(page.out)) {
    std::size_t opens = 0, closes = 0;
    for (std::size_t k = 0; (k = line.find("<span", k)) != std::string::npos; k++) opens++;
    for (std::size_t k = 0; (k = line.find("</span>", k)) != std::string::npos; k++) closes++;
    if (line.find("class=\"hl\"") != std::string::npos) {
      EXPECT_EQ(opens, closes) << line;
    }
  }
}

// The gutter's numbers start at --line-start; a page's numbers are links to
// their lines' anchors.
TEST(Lines, NumbersStartWhereAskedAndLinkToTheirLines) {
  struct {
    const char *kind, *first, *last;
  } kinds[] = {
      {"html --fragment --classes", "id=\"L0\"><a href=\"#L0\">0</a>", "id=\"L9\"><a href=\"#L9\">9</a>"},
      {"ansi", "\x1b[90m0\x1b[0m", "\x1b[90m9\x1b[0m"},
      {"rtf", "{\\plain\\f0\\fs20 0 }", "{\\plain\\f0\\fs20 9 }"},
      {"irc", "\x03" "140\x0F", "\x03" "149\x0F"},
      {"latex --fragment", "\\KVn{0}", "\\KVn{9}"},
      {"bbcode", "[color=#808080]0[/color]", "[color=#808080]9[/color]"},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.kind);
    RenderRun r = run_render_in(golden_dir, std::string("lines.mrc -n --line-start=0 -f ") + k.kind);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(k.first), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(k.last), std::string::npos);
  }
  RenderRun page = run_render_in(golden_dir, "lines.mrc -n --line-start=100 -f html --css-prefix=s-");
  EXPECT_NE(page.out.find("<span class=\"s-ln\" id=\"s-L109\"><a href=\"#s-L109\">109</a> </span>"),
            std::string::npos);
}

// Tabs as spaces to the next stop, counted in characters (a character of
// several bytes is one column); 0 keeps them, and LaTeX shows them 8 apart.
TEST(Lines, TabsAreShownAsSpacesToTheNextStop) {
  std::string dir = make_temp_dir();
  write_file(dir + "/t.mrc", "alias t {\r\n\techo \xC3\xA9\tx\r\n}\r\n");
  struct {
    const char *kind, *want;
  } kinds[] = {
      {"html --fragment --tab-width=4", ">    echo<"},
      {"html --fragment --tab-width=4", "\xC3\xA9  x"},
      {"ansi --tab-width=3", "\xC3\xA9   x"},  // from column 9 to 12
      {"irc --tab-width=4", "\xC3\xA9  x"},
      {"bbcode --tab-width=4", "\xC3\xA9  x"},
      {"rtf --tab-width=4", "\\'e9  x"},
      {"html --fragment", "\xC3\xA9\tx"},
      {"html --fragment --tab-width=0", "\xC3\xA9\tx"},
      {"latex --fragment", "0}~~~~~~~~echo"},
      {"latex --fragment --wrap=never", "}~~x"},  // é at column 13, then to column 16
      {"latex --fragment --tab-width=2", "0}~~echo"},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.kind);
    RenderRun r = run_render_in(dir, std::string("t.mrc -f ") + k.kind);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(k.want), std::string::npos) << r.out;
  }
}

// Values and the kinds that take them.
TEST(Lines, OptionValuesAndKinds) {
  struct {
    const char *args;
    int code;
    const char *err;
  } rows[] = {
      {"-f html -r 3:2", 1, "--line-range takes lines as N:M, N:, :M, N or N:+K from 1, not '3:2'"},
      {"-f html -r 0", 1, "--line-range takes lines"},
      {"-f html -r :", 1, "--line-range takes lines"},
      {"-f html -r 2:x", 1, "--line-range takes lines"},
      {"-f html -r -2", 1, "--line-range takes lines"},
      {"-f html --highlight-line=a", 1, "--highlight-line takes lines"},
      {"-f html --tab-width=65", 1, "--tab-width needs a number from 0 to 64, not '65'"},
      {"-f html --line-start=-1", 1, "--line-start needs a number from 0, not '-1'"},
      {"-f runs -r 1", 1, "--line-range does not go with --format runs"},
      {"-f rtf -H 1", 1, "--highlight-line goes only with --format html, ansi or latex"},
      {"-f irc --fragment", 1, "--fragment goes only with --format html, latex or bbcode"},
      {"-f latex --wrap=sometimes", 1, "--wrap is auto or never, not 'sometimes'"},
      {"-f ansi --wrap=never", 0, ""},
      {"-f html -r :3 -r 9:+1 -r 5", 0, ""},
      {"-f latex -H 2: --tab-width=0", 0, ""},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.args);
    RenderRun run = run_render_in(golden_dir, std::string("lines.mrc ") + r.args);
    EXPECT_EQ(run.code, r.code);
    EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
  }
  // :3, 9:+1 and 5: lines 1-3, 5, 9-10.
  RenderRun r = run_render_in(golden_dir, "lines.mrc -f bbcode --fragment -r :3 -r 9:+1 -r 5");
  EXPECT_EQ(split_lines(r.out).size(), 6u) << r.out;
  // Ranges from the defaults give way to the command line's.
  RenderRun d = run_render_in(golden_dir, "lines.mrc -f bbcode --fragment -r 9", "",
                              "KELVARA_RENDER_OPTS='-r 1:3' ");
  EXPECT_EQ(split_lines(d.out).size(), 1u) << d.out;
}

}  // namespace
