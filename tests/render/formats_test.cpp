// kelvara-render's document formats: golden files, line ends, standard
// input, and the text decoding rules.
//
// The golden files are tests/render/golden/NAME.mrc rendered by the commands in
// `goldens` below. To write them anew after a deliberate change of output,
// run the tests with KELVARA_REGEN_GOLDEN=1 set, e.g.
//   KELVARA_REGEN_GOLDEN=1 ctest --test-dir build -R Golden
// and read every changed file before committing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvara/richedit.h"
#include "render/render.h"
#include "writers/writers.h"
#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const std::string golden_dir = KELVARA_GOLDEN_DIR;

// utf8.mrc: valid UTF-8 with <, >, & and quotes, "é" inside an identifier
// and "ï" inside a variable, a four-byte character, mIRC control codes, a
// tab, and all three kinds of line end (CR LF, LF alone, CR alone).
// cp1252.mrc: Windows-1252 bytes (é, €, curly quotes, the undefined 81) and
// a NUL after which nothing is shown. lines.mrc: ten lines, an empty one
// among them, the last without a line end, and a run that goes on past a
// line end.
struct Golden {
  const char *script, *args, *golden;
};
const Golden goldens[] = {
    {"utf8.mrc", "--format html", "utf8.html"},
    {"utf8.mrc", "--format html --fragment", "utf8.fragment.html"},
    {"utf8.mrc", "--format ansi --colors=24bit", "utf8.ansi"},
    {"utf8.mrc", "--format rtf", "utf8.rtf"},
    {"cp1252.mrc", "--format html", "cp1252.html"},
    {"cp1252.mrc", "--format html --fragment", "cp1252.fragment.html"},
    {"cp1252.mrc", "--format ansi --colors=24bit", "cp1252.ansi"},
    {"cp1252.mrc", "--format rtf", "cp1252.rtf"},
    {"utf8.mrc", "--format irc", "utf8.irc"},
    {"cp1252.mrc", "--format irc", "cp1252.irc"},
    // Line numbers: a script of ten lines, in each kind that numbers lines.
    {"lines.mrc", "--format html -n", "lines.html"},
    {"lines.mrc", "--format html --fragment -n", "lines.fragment.html"},
    {"lines.mrc", "--format ansi --colors=24bit -n", "lines.ansi"},
    {"lines.mrc", "--format rtf -n", "lines.rtf"},
    {"lines.mrc", "--format irc -n", "lines.irc"},
    // LaTeX and BBCode; LaTeX's long lines broken to the page unless
    // --wrap=never.
    {"utf8.mrc", "--format latex --wrap=never", "utf8.tex"},
    {"cp1252.mrc", "--format latex --fragment --wrap=never", "cp1252.fragment.tex"},
    {"lines.mrc", "--format latex -n -H 2", "lines.tex"},
    {"utf8.mrc", "--format bbcode", "utf8.bbcode"},
    {"lines.mrc", "--format bbcode -n", "lines.bbcode"},
};

TEST(Golden, EachFormatMatchesItsFileByteForByte) {
  const bool regen = std::getenv("KELVARA_REGEN_GOLDEN") != nullptr;
  for (const Golden &g : goldens) {
    SCOPED_TRACE(g.golden);
    RenderRun r = run_render_in(golden_dir, std::string(g.script) + " " + g.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (regen)
      write_file(golden_dir + "/" + g.golden, r.out);
    else
      EXPECT_EQ(r.out, read_file(golden_dir + "/" + g.golden));
  }
}

// The same script with every line end as CR LF, as LF and as CR renders the
// same as with mixed ones, in every format.
TEST(Render, EveryKindOfLineEndGivesTheSameOutput) {
  std::string mixed = read_file(golden_dir + "/utf8.mrc");
  std::string lines[3];  // CR LF, LF, CR
  for (std::size_t k = 0; k < mixed.size(); k++) {
    char c = mixed[k];
    bool end = c == '\n' || c == '\r';
    if (c == '\r' && k + 1 < mixed.size() && mixed[k + 1] == '\n') k++;
    lines[0] += end ? std::string("\r\n") : std::string(1, c);
    lines[1] += end ? '\n' : c;
    lines[2] += end ? '\r' : c;
  }
  std::string dirs[4];
  for (int v = 0; v < 4; v++) {
    dirs[v] = make_temp_dir();
    write_file(dirs[v] + "/s.mrc", v < 3 ? lines[v] : mixed);
  }
  for (const char *format : {"html", "ansi", "rtf"}) {
    SCOPED_TRACE(format);
    std::string args = std::string("s.mrc --format ") + format;
    RenderRun want = run_render_in(dirs[3], args);
    ASSERT_EQ(want.code, 0) << want.err;
    for (int v = 0; v < 3; v++) EXPECT_EQ(run_render_in(dirs[v], args).out, want.out) << v;
  }
}

TEST(Render, StandardInputIsReadLikeAFile) {
  std::string dir = make_temp_dir();
  write_file(dir + "/lf.mrc", "alias a {\n  echo $me\n}\n");
  write_file(dir + "/crlf.mrc", "alias a {\r\n  echo $me\r\n}\r\n");
  RenderRun piped = run_render_in(golden_dir, "- --format html --fragment", "utf8.mrc");
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, read_file(golden_dir + "/utf8.fragment.html"));
  // Line ends are normalised as for a file; the page names standard input.
  RenderRun lf = run_render_in(dir, "- --format runs", "lf.mrc");
  EXPECT_EQ(lf.out, run_render_in(dir, "crlf.mrc --format runs").out);
  RenderRun page = run_render_in(dir, "- --format html", "crlf.mrc");
  EXPECT_NE(page.out.find("<title>standard input</title>"), std::string::npos);
}

// The END of the last line of a runs output: the length of the text that
// was coloured.
static long coloured_length(const std::string &runs) {
  if (runs.empty()) return 0;
  std::size_t before = runs.rfind('\n', runs.size() - 2);  // the end of the line before the last
  std::string last = runs.substr(before == std::string::npos ? 0 : before + 1);
  return std::stol(last.substr(last.find(' ') + 1));
}

// A UTF-8 byte-order mark at the start of a script is not part of its text:
// a script with it renders as the same script without it, in runs and html,
// from a file, from standard input redirected and from a pipe, and the
// positions of runs and of the trace log count from the byte after it. Only
// the first three bytes can be the mark.
TEST(Render, LeadingByteOrderMarkIsNotPartOfTheScript) {
  const std::string mark = "\xEF\xBB\xBF";
  std::string dir = make_temp_dir();
  struct {
    const char *what;
    std::string bytes, text;  // text: what is coloured
  } rows[] = {
      {"at the start", mark + "alias foo {\r\n echo -a hi\r\n}\r\n", "alias foo {\r\n echo -a hi\r\n}\r\n"},
      {"in the middle", "alias foo {\n\xEF\xBB\xBF echo }\n", "alias foo {\r\n\xEF\xBB\xBF echo }\r\n"},
      {"alone", "\xEF\xBB\xBF", ""},
      {"before Windows-1252 text", mark + "alias caf\xE9 { echo \x93$me\x94 }\n",
       "alias caf\xE9 { echo \x93$me\x94 }\r\n"},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    write_file(dir + "/marked.mrc", r.bytes);
    write_file(dir + "/plain.mrc", r.text);
    for (const char *format : {"runs", "html --title=T"}) {
      SCOPED_TRACE(format);
      const std::string args = std::string(" --format ") + format;
      RenderRun want = run_render_in(dir, "plain.mrc" + args);
      ASSERT_EQ(want.code, 0) << want.err;
      EXPECT_EQ(run_render_in(dir, "marked.mrc" + args).out, want.out);
      EXPECT_EQ(run_render_in(dir, "-" + args, "marked.mrc").out, want.out);
      EXPECT_EQ(run_render_in(dir, "-" + args, "/dev/stdin", "cat marked.mrc |").out, want.out);
    }
    RenderRun runs = run_render_in(dir, "marked.mrc --format runs --trace marked.log");
    EXPECT_EQ(coloured_length(runs.out), (long)r.text.size());
    run_render_in(dir, "plain.mrc --format runs --trace plain.log");
    EXPECT_EQ(read_file(dir + "/marked.log"), read_file(dir + "/plain.log"));
  }
  // The definition on the first line is coloured: "alias" in its colour.
  write_file(dir + "/b.mrc", mark + "alias foo {\r\n echo -a hi\r\n}\r\n");
  EXPECT_EQ(run_render_in(dir, "b.mrc --format runs").out.substr(0, 20), "0 5 FC7F00 FFFFFF 0\n");
}

// The control's text with [min, max) painted in text colour c.
static void paint(t_richedit *re, int min, int max, COLORREF c) {
  CHARFORMAT2 cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = c;
  em_setsel(re, min, max);
  em_setcharformat(re, SCF_SELECTION, &cf);
}

static std::string written(void (*write)(const t_richedit *, std::FILE *), const t_richedit &re) {
  char *buf = nullptr;
  std::size_t n = 0;
  std::FILE *f = open_memstream(&buf, &n);
  write(&re, f);
  std::fclose(f);
  std::string s(buf, n);
  std::free(buf);
  return s;
}

static void html_fragment(const t_richedit *re, std::FILE *f) {
  t_doc_opts d;
  d.fragment = true;
  write_html(re, &d, f);
}
static void ansi_text(const t_richedit *re, std::FILE *f) {
  t_doc_opts d;
  write_ansi(re, &d, f);
}
static void rtf_document(const t_richedit *re, std::FILE *f) {
  t_doc_opts d;
  write_rtf(re, &d, f);
}

// A character whose bytes hold different formats is written whole, in the
// format of its first byte; so is a CR LF pair.
TEST(Decoding, ACharacterTakesTheFormatOfItsFirstByte) {
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re,
             "a\xC3\xA9"
             "b\r\nc");        // a é b CR LF c
  paint(&re, 2, 5, 0x0000FF);  // from é's second byte to the CR
  paint(&re, 5, 6, 0x00FF00);  // the LF alone
  EXPECT_EQ(written(html_fragment, re),
            "<pre style=\"color:#000000;background:#FFFFFF\">"
            "a\xC3\xA9"
            "<span style=\"color:#FF0000;background:#FFFFFF\">b\n</span>"
            "c</pre>\n");
  std::string rtf = written(rtf_document, re);
  EXPECT_NE(rtf.find("{\\cf1\\chcbpat2\\highlight2 a\\'e9}{\\cf3\\chcbpat2\\highlight2 b\\par\n}"
                     "{\\cf1\\chcbpat2\\highlight2 c}"),
            std::string::npos)
      << rtf;
  std::string ansi = written(ansi_text, re);
  EXPECT_NE(ansi.find("a\xC3\xA9\x1b[0;38;2;255;0;0;48;2;255;255;255mb\x1b[0m\n"), std::string::npos) << ansi;
}

}  // namespace

namespace {

static void html_page(const t_richedit *re, std::FILE *f) {
  t_doc_opts d;
  write_html(re, &d, f);
}

// Effects never come from the compiled-in colour tables, but the control
// holds them, and each format shows them, even in the default colours.
TEST(Formats, EffectsOfTheControlAreShown) {
  struct {
    std::uint32_t mask;
    const char *html, *ansi, *rtf;
  } rows[] = {
      {CFM_BOLD, "font-weight:bold", ";1m", "\\b "},
      {CFM_ITALIC, "font-style:italic", ";3m", "\\i "},
      {CFM_UNDERLINE, "text-decoration:underline", ";4m", "\\ul "},
      {CFM_STRIKEOUT, "text-decoration:line-through", ";9m", "\\strike "},
      {CFM_UNDERLINE | CFM_STRIKEOUT, "text-decoration:underline line-through", ";4;9m", "\\ul\\strike "},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.html);
    t_richedit re;
    richedit_init(&re);
    wm_settext(&re, "ab");
    CHARFORMAT2 cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = row.mask;
    cf.dwEffects = row.mask;  // the effect bits equal their mask bits
    em_setsel(&re, 1, 2);
    em_setcharformat(&re, SCF_SELECTION, &cf);
    std::string fragment = written(html_fragment, re);
    EXPECT_NE(fragment.find(std::string(row.html) + "\">b</span>"), std::string::npos) << fragment;
    std::string page = written(html_page, re);
    EXPECT_NE(page.find(std::string(".f1{color:#000000;background:#FFFFFF;") + row.html + "}"),
              std::string::npos)
        << page;
    // Default text has no span of its own; the same colours with an effect do.
    EXPECT_NE(page.find("<pre>a<span class=\"f1\">b</span></pre>"), std::string::npos) << page;
    std::string ansi = written(ansi_text, re);
    EXPECT_NE(ansi.find(std::string(row.ansi) + "b"), std::string::npos) << ansi;
    std::string rtf = written(rtf_document, re);
    EXPECT_NE(rtf.find(std::string(row.rtf) + "b}"), std::string::npos) << rtf;
  }
}

// Runs whose ends cross every decimal length up to seven digits, and a run
// of a million positions: each line shows START and END as decimal numbers,
// START the END of the line before.
TEST(Formats, RunsShowEveryPositionInDecimal) {
  std::vector<int> ends = {1,      9,      10,     11,      99,      100,     101,
                           999,    1000,   1001,   9999,    10000,   99990,   99999,
                           100000, 100001, 999999, 1000000, 1000001, 2000009, 2000010};
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, std::string((std::size_t)ends.back(), 'x').c_str());
  int start = 0;
  for (std::size_t k = 0; k < ends.size(); k++) {  // alternate colours: every end closes a run
    CHARFORMAT2 cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = k % 2 ? 0x00123456 : 0x00ABCDEF;
    em_setsel(&re, start, ends[k]);
    em_setcharformat(&re, SCF_SELECTION, &cf);
    start = ends[k];
  }
  std::string expected;
  start = 0;
  for (std::size_t k = 0; k < ends.size(); k++) {
    expected += std::to_string(start) + " " + std::to_string(ends[k]) + (k % 2 ? " 563412" : " EFCDAB") +
                " FFFFFF 0\n";
    start = ends[k];
  }
  EXPECT_EQ(written([](const t_richedit *r, std::FILE *f) { write_runs(r, f); }, re), expected);
}

}  // namespace
