// kelvara-render as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

struct Result {
  int code;
  std::string out, err;
};

// Runs the renderer with args in dir, capturing stdout and stderr.
static Result run_render(const std::string &dir, const std::string &args) {
  std::string cmd = "cd '" + dir + "' && '" KELVARA_RENDER_BIN "' " + args + " >out.txt 2>err.txt";
  int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir + "/out.txt"),
          read_file(dir + "/err.txt")};
}

TEST(Render, RunsOfAScriptAndItsTrace) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias hi {\n  echo $me ; x\n}\n");  // LF only: normalised
  std::string before = read_file(dir + "/a.mrc");
  Result r = run_render(dir, "a.mrc --trace t.log --format runs");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "0 5 FC7F00 FFFFFF 0\n"
            "5 6 000000 FFFFFF 0\n"
            "6 8 9C009C FFFFFF 0\n"
            "8 14 000000 FFFFFF 0\n"
            "14 18 00FC00 FFFFFF 0\n"
            "18 19 000000 FFFFFF 0\n"
            "19 22 0000FC FFFFFF 0\n"
            "22 31 000000 FFFFFF 0\n");
  EXPECT_EQ(read_file(dir + "/a.mrc"), before);
  std::string log = read_file(dir + "/t.log");
  EXPECT_EQ(log.rfind("str = alias", 0), 0u);
  // Options before the file, and no trace log unless asked for.
  Result again = run_render(dir, "--format runs a.mrc");
  EXPECT_EQ(again.out, r.out);
  EXPECT_NE(access((dir + "/debug.txt").c_str(), F_OK), 0);
}

// --encoding reads the text in the encoding named; the positions stay bytes.
TEST(Render, ChosenEncoding) {
  std::string dir = make_temp_dir();
  write_file(dir + "/g.mrc", "; \xE1\xE2\r\n");
  Result r = run_render(dir, "g.mrc --format ansi --encoding ISO-8859-7");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("; \xCE\xB1\xCE\xB2"), std::string::npos) << r.out;
  EXPECT_EQ(run_render(dir, "g.mrc --encoding ISO-8859-7").out, run_render(dir, "g.mrc").out);
}

TEST(Render, ErrorsExitNonZeroWithAMessage) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias a\r\n");
  write_file(dir + "/empty.mrc", "");
  struct { std::string args; int code; const char *message; } rows[] = {
      {"missing.mrc", 2, "missing.mrc: No such file or directory"},
      {"empty.mrc", 2, "empty.mrc: the file is empty"},
      {"a.mrc --format nope", 1, "unknown format 'nope'"},
      {"a.mrc --trace", 1, "--trace needs a value"},
      {"a.mrc b.mrc", 1, "more than one input file"},
      {"", 1, "no input file"},
      {"a.mrc --trace a.mrc", 2, "would overwrite the input"},
      {"a.mrc --trace nodir/t.log", 2, "cannot write the trace log"},
      {"a.mrc --encoding NO-SUCH", 1, "NO-SUCH: unknown encoding"},
      {"a.mrc --encoding UTF-16", 1, "UTF-16: the encoding does not read ASCII as ASCII"},
  };
  for (auto &row : rows) {
    SCOPED_TRACE(row.args);
    Result r = run_render(dir, row.args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(read_file(dir + "/a.mrc"), "alias a\r\n");
}

}  // namespace
