// Inputs built to stall, overflow or misread the scan: each must colour and
// end cleanly, through the same checks as the fuzz target (text unchanged,
// spans inside the text, the log closed once with nothing after, a second
// run the same).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "kelvara/richedit.h"
#include "engine/trace.h"
#include "engine/engine.h"
#include "engine/state.h"
#include "engine/tables.h"
#include "run_check.h"
#include "script_gen.h"
#include "test_support.h"

using namespace kelvara;

namespace {

std::string repeat(const std::string &s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t k = 0; k < times; k++) out += s;
  return out;
}

std::string log_in_temp_dir() {
  static std::string path = make_temp_dir() + "/debug.txt";
  return path;
}

TEST(Hostile, SmallInputsEndCleanly) {
  struct Row {
    const char *name;
    std::string text;
  } rows[] = {
      {"empty token at a colon after on", "on 1::TEXT:#:echo\r\n"},
      {"several colons after on", "on ::::\r\non 1:::\r\n"},
      {"colon at the end after on", "on 1:"},
      {"me prefix and nothing else", "on me:"},
      {"colons after raw and ctcp", "raw ::\r\nctcp :::x\r\n"},
      {"unclosed call at the end", "alias a { echo $f("},
      {"unclosed call before a line end", "alias a { echo $f(a\r\necho b\r\n}\r\n"},
      {"unclosed call on a one-line header", "on 1:TEXT:*:#:echo $f(a\r\necho (b) $g(\r\n"},
      {"nested unclosed calls", "echo $a($b($c(x"},
      {"closing brackets only", "echo ))))\r\n$a()))\r\n"},
      {"if at the very end", "alias a { if"},
      {"many blanks after if", "alias a { if" + std::string(300, ' ') + "(x) halt }\r\n"},
      {"many blanks after if up to the end", "if" + std::string(300, ' ')},
      {"blanks and a continuation after if",
       "if $&" + std::string(300, ' ') + "\r\n" + std::string(300, ' ') + "(x)"},
      {"continuation after if at the end", "if $&"},
      {"continuation at the end", "echo $&"},
      {"only CR", std::string(1000, '\r')},
      {"only LF", std::string(1000, '\n')},
      {"only NUL", std::string(1000, '\0')},
      {"CR at the very end", "alias a\r"},
  };
  std::string log = log_in_temp_dir();
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(check_run(r.text.data(), r.text.size(), log.c_str()), "");
  }
}

TEST(Hostile, EveryOneByteText) {
  std::string log = log_in_temp_dir();
  for (int b = 0; b < 256; b++) {
    char c = (char)b;
    EXPECT_EQ(check_run(&c, 1, log.c_str()), "") << "byte " << b;
  }
}

TEST(Hostile, RandomBinary) {
  std::mt19937 rng(20240611);
  std::string bytes(256 << 10, '\0');
  for (char &c : bytes) c = (char)(rng() & 0xFF);
  EXPECT_EQ(check_run(bytes.data(), bytes.size(), log_in_temp_dir().c_str()), "");
  // The same with every byte one of those the scanner acts on.
  static const char active[] = " \r\n\0$%@(),:;{}|!&.-";
  for (char &c : bytes) c = active[rng() % (sizeof active - 1)];
  EXPECT_EQ(check_run(bytes.data(), bytes.size(), log_in_temp_dir().c_str()), "");
}

// Large inputs: the log goes to the null device, so that its life cycle is
// still checked without keeping hundreds of megabytes of it.
TEST(Hostile, LargeInputsEndCleanly) {
  struct Row {
    const char *name;
    std::string text;
  } rows[] = {
      {"10 MB on one line",
       repeat("if ($a(b) == %c) { echo -a $upper(x,y) @w | var %q = 1,%r 2 } ; ", (10 << 20) / 64)},
      {"100,000 { then 100,000 }", "alias a " + repeat("{ ", 100000) + repeat("} ", 100000) + "\r\n"},
      {"100,000 { as one token", "alias a " + std::string(100000, '{') + std::string(100000, '}')},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(check_run(r.text.data(), r.text.size(), "/dev/null"), "");
  }
}

// Realistic scripts, with and without stray line ends, through the same
// checks: re-scanned headers, lists across lines and continuations among
// them.
TEST(Hostile, GeneratedScriptsPassTheChecks) {
  for (int stray : {0, 40}) {
    for (std::uint64_t seed = 1; seed <= 3; seed++) {
      t_gen_opts opts = {seed, 256 << 10, stray};
      std::string text;
      gen_script(&text, &opts);
      EXPECT_EQ(check_run(text.data(), text.size(), "/dev/null"), "")
          << "seed " << seed << " stray " << stray;
    }
  }
}

TEST(Hostile, MillionNestedCallsAreBounded) {
  // Nesting past the bound is scanned without recursion: no stack overflow,
  // and the innermost identifier is still coloured.
  std::string text = "echo " + repeat("$a(", 1000000);
  EXPECT_EQ(check_run(text.data(), text.size(), "/dev/null"), "");
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, text.c_str());
  t_colour_run run;
  run.control = &re;
  EXPECT_EQ(colour_run(&run, text.data(), (int)text.size()), 0);
  EXPECT_EQ(richedit_format_at(&re, (int)text.size() - 2).text, (COLORREF)color_ref[CAT_IDENT]);
}

// A log that cannot be created: no log, the same colours as with one.
TEST(Hostile, UncreatableLogStillColours) {
  std::string dir = make_temp_dir();
  write_file(dir + "/file", "a regular file");
  ASSERT_EQ(mkdir((dir + "/debug.txt").c_str(), 0755), 0);
  std::string text = crlf({"alias a {", "  if ($1) echo $upper(x) %y", "}"});
  const std::string bad_paths[] = {
      dir + "/debug.txt",         // a directory of that name
      dir + "/file/debug.txt",    // under a regular file
      dir + "/missing/debug.txt"  // under no directory at all
  };
  Coloured with_log = colour(text);
  for (const std::string &path : bad_paths) {
    SCOPED_TRACE(path);
    std::string copy = text;
    t_richedit re;
    richedit_init(&re);
    wm_settext(&re, copy.c_str());
    t_colour_run run;
    run.control = &re;
    run.log_name = path.c_str();
    EXPECT_EQ(colour_run(&run, copy.data(), (int)copy.size()), 0);
    EXPECT_FALSE(run_log_opened(&run));
    EXPECT_NE(run_log_error(&run), 0);
    EXPECT_EQ(copy, text);
    EXPECT_EQ(re.fmt, with_log.re.fmt);
    EXPECT_EQ(re.formats, with_log.re.formats);
  }
}

}  // namespace
