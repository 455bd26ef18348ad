// The trace log's exact bytes and its life cycle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "engine/run_work.h"
#include "engine/trace.h"
#include "engine/engine.h"
#include "engine/state.h"
#include "engine/tables.h"
#include "test_support.h"

using namespace kelvara;

namespace {

// Follows one call through the log. Spans are half open: echo is 15 to 19, four bytes. At the "("
// at 25 a nested scan starts with br[0] = 0 and br[1] = 1, and ends at 31, just after the ")" at
// 30. The "}" then shows br[0] = 1 again, so the outer brace depth has survived the nested scan.
TEST(TraceLog, FullRunMatchesByteForByte) {
  std::string text = crlf({"alias foo {", "  echo $left($1,2)", "}"});
  // 13, 20 and 3 bytes with the line ends; the offsets in the expected log are counted from these.
  ASSERT_EQ(text.size(), 36u);
  Coloured c = colour(text);
  std::string expected = crlf({
      "str = alias - state : -1 - br[0] = 0 - br[1] = 0 - menu : 0 if : 0",
      "color de 0 a 5 couleur 32764",
      "str = foo - state : 4 - br[0] = 0 - br[1] = 0 - menu : 0 if : 0",
      "color de 6 a 9 couleur 10223772",
      "str = { - state : 5 - br[0] = 0 - br[1] = 0 - menu : 0 if : 0",
      "str = echo - state : 5 - br[0] = 1 - br[1] = 0 - menu : 0 if : 0",
      "color de 15 a 19 couleur 64512",
      "str = $left - state : 1 - br[0] = 1 - br[1] = 0 - menu : 0 if : 0",
      "color de 20 a 25 couleur 16515072",
      "line to tok avant avant br[1] = 0",
      "line to tok i avant = 25 br[1] = 0",
      "pas parse tok str[mse->i] = ( avec i = 25 et j = 25, state : 1 et save = -1, br[0] = 0 et br[1] = 1",
      "mse->ident = 1",
      "str = $1 - state : 1 - br[0] = 0 - br[1] = 1 - menu : 0 if : 0",
      "color de 26 a 28 couleur 16515072",
      "mse->ident = 1",
      "pas parse tok str[mse->i] = , avec i = 28 et j = 28, state : 1 et save = -1, br[0] = 0 et br[1] = 1",
      "str = 2 - state : 1 - br[0] = 0 - br[1] = 1 - menu : 0 if : 0",
      "pas parse tok str[mse->i] = ) avec i = 30 et j = 30, state : 1 et save = -1, br[0] = 0 et br[1] = 1",
      "line to tok apr\xE9s i = 31 br[1] = 0",
      "str = } - state : 0 - br[0] = 1 - br[1] = 0 - menu : 0 if : 0",
  });
  EXPECT_EQ(c.log, expected);
  EXPECT_EQ(c.text, text);
}

// Each line format by itself: text-mode line feeds, raw CR, tokens copied
// as bytes and never read as a format.
TEST(TraceLog, LineFormatsAreExact) {
  std::string dir = make_temp_dir();
  std::string path = dir + "/log.txt";
  t_log storage, *log = &storage;
  ASSERT_TRUE(log_open(log, path.c_str()));
  t_mse mse{};
  // log_tok prints these five fields after the token, exclif as the number behind "if :". The
  // negative br[0] checks that a sign is written.
  mse.state = 7;
  mse.br[0] = -2;
  mse.br[1] = 3;
  mse.menu = 1;
  mse.exclif = 1;
  log_tok(log, "%d%s\xE9", &mse);  // a token holding format marks and a high byte
  log_tok(log, "a\nb\rc", &mse);   // LF inside a token becomes CR LF, CR stays
  log_span(log, 5, 9, -1);
  // After the log come the byte met, i, j, the state, save, br[0] and br[1], in the order they are
  // printed. A CR byte is written as it is; the LF in the next call comes out as CR LF.
  log_empty(log, '\r', 12, 12, 0, -2, 1, 0);
  log_empty(log, '\n', 3, 3, 1, -1, 0, 0);
  log_comma(log, 0);
  // These three lines surround a nested scan: two before it, the second with the index, and one
  // after it with the index where it ended.
  log_nest1(log, 2);
  log_nest2(log, 40, 2);
  log_nest3(log, 47, 2);
  log_close(log);
  EXPECT_EQ(read_file(path),
            "str = %d%s\xE9 - state : 7 - br[0] = -2 - br[1] = 3 - menu : 1 if : 1\r\n"
            "str = a\r\nb\rc - state : 7 - br[0] = -2 - br[1] = 3 - menu : 1 if : 1\r\n"
            "color de 5 a 9 couleur -1\r\n"
            "pas parse tok str[mse->i] = \r avec i = 12 et j = 12, state : 0 et save = -2, br[0] = 1 et "
            "br[1] = 0\r\n"
            "pas parse tok str[mse->i] = \r\n avec i = 3 et j = 3, state : 1 et save = -1, br[0] = 0 et "
            "br[1] = 0\r\n"
            "mse->ident = 0\r\n"
            "line to tok avant avant br[1] = 2\r\n"
            "line to tok i avant = 40 br[1] = 2\r\n"
            "line to tok apr\xE9s i = 47 br[1] = 2\r\n");
}

// Numbers as "%d" writes them, at every decimal length and both limits.
TEST(TraceLog, NumbersAreSignedDecimal) {
  // Pairs such as 99 and 100 or 999999999 and 1000000000 sit on either side of a new digit.
  // INT_MIN is the special case: its magnitude, 2147483648, does not fit in an int, so it cannot
  // simply be negated and printed.
  const int values[] = {0,       9,        10,       99,        100,       12345,      999999,
                        1000000, 16515072, 99999999, 100000000, 999999999, 1000000000, INT_MAX,
                        -1,      -2,       -10,      -99,       -100,      -123456789, INT_MIN};
  std::string dir = make_temp_dir();
  std::string path = dir + "/log.txt";
  t_log storage, *log = &storage;
  ASSERT_TRUE(log_open(log, path.c_str()));
  std::string expected;
  // Room enough: three times INT_MIN at 11 characters plus 23 of fixed text and line end make 56,
  // and the NUL 57.
  char line[96];
  for (int v : values) {
    // The same value goes into all three places, so each number of the line is tested with it.
    log_span(log, v, v, v);
    std::snprintf(line, sizeof line, "color de %d a %d couleur %d\r\n", v, v, v);
    expected += line;
  }
  log_close(log);
  EXPECT_EQ(read_file(path), expected);
}

TEST(TraceLog, LongTokenCrossesTheBuffer) {
  std::string dir = make_temp_dir();
  std::string path = dir + "/log.txt";
  // 3 MiB in one token. The loop below puts an LF at 0, 1000, 2000 and so on, 3146 in all, and
  // each grows to two bytes, so the token takes 3148874 bytes in the log and input and output
  // positions drift apart.
  std::string token(3 << 20, 'x');
  for (std::size_t k = 0; k < token.size(); k += 1000) token[k] = '\n';
  std::string expected_token;
  for (char ch : token) expected_token += (ch == '\n') ? std::string("\r\n") : std::string(1, ch);
  t_log storage, *log = &storage;
  ASSERT_TRUE(log_open(log, path.c_str()));
  t_mse mse{};
  log_tok(log, token.c_str(), &mse);
  log_close(log);
  EXPECT_EQ(read_file(path),
            "str = " + expected_token + " - state : 0 - br[0] = 0 - br[1] = 0 - menu : 0 if : 0\r\n");
}

// The second close has no effect, so closes stays 1. The write after it does not reach the file
// but is counted in late_writes, which lets a test notice a wrong order of calls.
TEST(TraceLog, ClosedOnceAndNothingWrittenAfter) {
  std::string dir = make_temp_dir();
  std::string path = dir + "/log.txt";
  t_log storage, *log = &storage;
  ASSERT_TRUE(log_open(log, path.c_str()));
  log_comma(log, 1);
  log_close(log);
  log_close(log);
  log_comma(log, 1);
  EXPECT_EQ(log->closes, 1);
  EXPECT_EQ(log->late_writes, 1);
  EXPECT_EQ(read_file(path), "mse->ident = 1\r\n");
}

// The entry writes "debug.txt" in the current directory.
class InDirectory : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so the old one is saved before the change
  // and TearDown goes back to it; otherwise later tests would run in the temporary directory. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    dir_ = make_temp_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }
  std::string old_, dir_;
};

TEST_F(InDirectory, EmptyTextLeavesEmptyLogAndSecondRunReplacesFirst) {
  // Old content shows that even a run over an empty text, which logs no token, creates the log
  // anew and leaves it empty.
  write_file("debug.txt", "old content");
  t_richedit re;
  richedit_init(&re);
  // line_to_tok takes no run as an argument and works on this default one, so the control has to
  // be set here first.
  t_colour_run *run = default_colour_run();
  run->control = &re;
  std::string empty;
  EXPECT_EQ(line_to_tok(empty.data(), 0), 0);
  EXPECT_EQ(read_file("debug.txt"), "");
  EXPECT_EQ(run_trace_log(run)->closes, 1);

  std::string text = "alias a\r\n";
  line_to_tok(text.data(), (int)text.size());
  EXPECT_NE(read_file("debug.txt").find("str = alias"), std::string::npos);
  std::string other = "on 1:TEXT:x:#:echo\r\n";
  line_to_tok(other.data(), (int)other.size());
  std::string second = read_file("debug.txt");
  EXPECT_NE(second.find("str = TEXT"), std::string::npos);
  // The alias line of the run before must be gone: a run replaces the log and does not append to
  // it.
  EXPECT_EQ(second.find("str = alias"), std::string::npos);
  // The default run outlives this test but re does not, so the pointer is cleared before re is
  // destroyed.
  run->control = nullptr;
}

TEST_F(InDirectory, UncreatableLogStillColours) {
  // Opening a directory for writing fails with EISDIR, the error expected below. The log is
  // optional to a run: colour_run still returns 0 and paints the alias at offset 0.
  ASSERT_EQ(mkdir("debug.txt", 0755), 0);  // a directory takes the log's name
  t_richedit re;
  richedit_init(&re);
  t_colour_run run;
  run.control = &re;
  run.log_name = "debug.txt";
  std::string text = "alias a\r\n";
  wm_settext(&re, text.c_str());
  EXPECT_EQ(colour_run(&run, text.data(), (int)text.size()), 0);
  EXPECT_FALSE(run_log_opened(&run));
  EXPECT_EQ(run_log_error(&run), EISDIR);
  EXPECT_EQ(richedit_format_at(&re, 0).text, (COLORREF)color_ref[CAT_ALIAS]);
}

// Both a negative length and a null text give -1 before anything is painted. A length of 0 with a
// valid pointer is different: that is an empty text and returns 0.
TEST(Entry, NegativeLengthIsRefusedUntouched) {
  std::string text = "alias a";
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, text.c_str());
  t_colour_run run;
  run.control = &re;
  EXPECT_EQ(colour_run(&run, text.data(), -5), -1);
  EXPECT_EQ(colour_run(&run, nullptr, 3), -1);
  EXPECT_EQ(text, "alias a");
  EXPECT_EQ(re.formats.size(), 1u);  // nothing painted
}

}  // namespace
