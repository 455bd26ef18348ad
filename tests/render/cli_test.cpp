// kelvara-render as a user runs it: options, standard input and streams,
// empty input, and the output kind from the output's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const char script[] = "alias hi {\r\n  echo $me ; x\r\n}\r\n";

TEST(Render, RunsOfAScriptAndItsTrace) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias hi {\n  echo $me ; x\n}\n");  // LF only: normalised
  std::string before = read_file(dir + "/a.mrc");
  RenderRun r = run_render_in(dir, "a.mrc --trace t.log --format runs");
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
  RenderRun again = run_render_in(dir, "--format runs a.mrc");
  EXPECT_EQ(again.out, r.out);
  EXPECT_NE(access((dir + "/debug.txt").c_str(), F_OK), 0);
}

// --encoding reads the text in the encoding named; the positions stay bytes.
TEST(Render, ChosenEncoding) {
  std::string dir = make_temp_dir();
  write_file(dir + "/g.mrc", "; \xE1\xE2\r\n");
  RenderRun r = run_render_in(dir, "g.mrc --format ansi --encoding ISO-8859-7");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("; \xCE\xB1\xCE\xB2"), std::string::npos) << r.out;
  EXPECT_EQ(run_render_in(dir, "g.mrc --encoding ISO-8859-7").out, run_render_in(dir, "g.mrc").out);
}

// Each command line against what it must give: its exit status, a piece of
// its message (empty: no message at all), and its output, either equal to
// that of a reference command line or holding a piece of text.
TEST(Render, CommandLines) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  write_file(dir + "/-x.mrc", script);
  write_file(dir + "/empty.mrc", "");
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  // The writer goes to the background with its output away from the test's
  // (its open of the pipe waits for the reader, holding them meanwhile),
  // and is given a head start, as the renderer reads a pipe that no one
  // has opened yet as empty.
  const std::string feed_fifo = "((timeout 20 cat a.mrc >fifo) >/dev/null 2>&1 &) && sleep 0.2 &&";
  const std::string page = "<!DOCTYPE html>";
  struct {
    std::string args, in, prefix;
    int code;
    std::string message;
    std::string same_as = "";  // a command line whose output this one's equals
    std::string out_has = "";  // else: a piece of the output (empty: no output)
  } rows[] = {
      // The GNU forms of options, anywhere, and "--".
      {"--format=html a.mrc", "", "", 0, "", "a.mrc --format html"},
      {"-f html a.mrc", "", "", 0, "", "a.mrc --format html"},
      {"a.mrc -fhtml", "", "", 0, "", "a.mrc --format html"},
      {"-nf ansi --colors 16 a.mrc", "", "", 0, "", "a.mrc --format=ansi --line-numbers --colors=16"},
      {"-- -x.mrc", "", "", 0, "", "a.mrc"},
      {"-f html -- -x.mrc -o", "", "", 1, "several inputs need -d"},
      // Standard input, pipes and devices.
      {"", "a.mrc", "", 0, "", "a.mrc"},
      {"-", "a.mrc", "", 0, "", "a.mrc"},
      {"/dev/stdin", "a.mrc", "", 0, "", "a.mrc"},
      {"-f html", "/dev/stdin", "cat a.mrc |", 0, "", "", "<span class=\"f1\">$me</span>"},
      {"fifo", "", feed_fifo, 0, "", "a.mrc"},
      // A page's default title: the file's name, or "standard input" for a
      // stream, whatever name leads to it.
      {"-f html sub/../a.mrc", "", "", 0, "", "", "<title>a.mrc</title>"},
      {"-f html", "a.mrc", "", 0, "", "", "<title>standard input</title>"},
      {"-f html fifo", "", feed_fifo, 0, "", "", "<title>standard input</title>"},
      {"-f html /dev/stdin", "/dev/stdin", "cat a.mrc |", 0, "", "", "<title>standard input</title>"},
      {"-f html --title=T fifo", "", feed_fifo, 0, "", "", "<title>T</title>"},
      // Empty input: the empty document of each kind.
      {"", "", "", 0, ""},
      {"empty.mrc", "", "", 0, ""},
      {"-f html", "empty.mrc", "", 0, "", "", "<body>\n<pre></pre>\n</body>"},
      {"-f html --fragment", "", "", 0, "", "", "<pre style=\"color:#000000;background:#FFFFFF\"></pre>\n"},
      {"empty.mrc -f rtf", "", "", 0, "", "", "\\f0\\fs20\n}\n"},
      {"empty.mrc -f ansi -n", "", "", 0, ""},
      // Inputs that cannot be read.
      {"missing.mrc", "", "", 2, "kelvara-render: missing.mrc: No such file or directory"},
      {"a.mrc --trace a.mrc", "", "", 2, "would overwrite the input"},
      {"a.mrc --trace nodir/t.log", "", "", 2, "cannot write the trace log"},
      {"-f html sub", "", "", 2, "kelvara-render: sub: "},
      // Usage errors.
      {"--nope a.mrc", "", "", 1, "unknown option '--nope'"},
      {"-x.mrc", "", "", 1, "unknown option '-x'"},
      {"a.mrc --fragment=yes -f html", "", "", 1, "--fragment takes no value"},
      {"a.mrc --trace", "", "", 1, "--trace needs a value"},
      {"a.mrc -o", "", "", 1, "-o needs a value"},
      {"a.mrc --format nope", "", "", 1,
       "unknown format 'nope' (the kinds are runs, html, ansi, rtf, irc, latex and bbcode)\n"},
      {"-f terminal a.mrc", "", "", 1,
       "unknown format 'terminal' (the kinds are runs, html, ansi, rtf, irc, latex and bbcode)"},
      {"a.mrc --colors=8", "", "", 1, "--colors is 24bit, 256 or 16"},
      {"a.mrc -b grey", "", "", 1, "--background is none or white"},
      {"a.mrc -d out -j 0", "", "", 1, "--jobs needs a number"},
      {"a.mrc -d out -o x", "", "", 1, "-o and -d do not go together"},
      {"a.mrc a.mrc -f rtf", "", "", 1, "several inputs need -d DIR"},
      {"a.mrc a.mrc --trace t.log", "", "", 1, "--trace takes one input"},
      {"a.mrc -f ansi --title=T", "", "", 1, "--title goes only with --format html"},
      {"a.mrc -f rtf --classes", "", "", 1, "--classes goes only with --format html"},
      {"--print-css a.mrc", "", "", 1, "--print-css takes no input"},
      {"--print-css -f ansi", "", "", 1, "--print-css goes only with --format html"},
      // Help and version.
      {"-V a.mrc", "", "", 0, "", "", "kelvara-render " KELVARA_VERSION_TEXT "\nLicense: MIT\n"},
      {"--version", "", "", 0, "", "-V"},
      {"a.mrc -h", "", "", 0, "", "", "usage: kelvara-render [OPTION]... [PATH]...\n"},
      {"a.mrc --encoding NO-SUCH", "", "", 1, "NO-SUCH: unknown encoding"},
      {"a.mrc --encoding UTF-16", "", "", 1, "UTF-16: the encoding does not read ASCII as ASCII"},
  };
  for (auto &row : rows) {
    SCOPED_TRACE("'" + row.args + "' <" + row.in);
    RenderRun r = run_render_in(dir, row.args, row.in, row.prefix);
    EXPECT_EQ(r.code, row.code);
    if (row.message.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    if (!row.same_as.empty())
      EXPECT_EQ(r.out, run_render_in(dir, row.same_as).out);
    else if (!row.out_has.empty())
      EXPECT_NE(r.out.find(row.out_has), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(read_file(dir + "/a.mrc"), script);
}

// Without --format, the output's name tells the kind; --format wins.
TEST(Render, TheOutputNameTellsTheKind) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  struct {
    const char *args, *output, *same_as;
  } rows[] = {
      {"-o p.html", "p.html", "-f html"},
      {"-o P.HTM", "P.HTM", "-f html"},
      {"-o p.rtf", "p.rtf", "-f rtf"},
      {"--output=p.ans --colors=24bit", "p.ans", "-f ansi --colors=24bit"},
      {"-o p.irc", "p.irc", "-f irc"},
      {"-o p.txt", "p.txt", "-f runs"},
      {"-o p.html -f runs", "p.html", "-f runs"},
      {"-o - ", nullptr, "-f runs"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.args);
    RenderRun r = run_render_in(dir, std::string("a.mrc ") + row.args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string got = row.output ? read_file(dir + "/" + row.output) : r.out;
    EXPECT_EQ(got, run_render_in(dir, std::string("a.mrc ") + row.same_as).out);
  }
}

TEST(Render, HelpNamesEveryOptionOnce) {
  RenderRun help = run_render_in(make_temp_dir(), "--help");
  EXPECT_EQ(help.code, 0);
  for (const char *option :
       {"-f, --format=KIND", "-o, --output=PATH", "-d, --output-dir=DIR", "-j, --jobs=N", "--include=GLOB",
        "-n, --line-numbers", "-b, --background=MODE", "--colors=DEPTH", "--css-prefix=P", "--print-css",
        "--classes", "--fragment", "--title=TEXT", "--trace=PATH", "--no-config", "-h, --help", "-V, --version"}) {
    std::string line = (option[1] == '-' ? "\n      " : "\n  ") + std::string(option) + " ";
    std::size_t at = help.out.find(line);
    EXPECT_NE(at, std::string::npos) << option;
    EXPECT_EQ(help.out.find(line, at + 1), std::string::npos) << option;
  }
}

}  // namespace
