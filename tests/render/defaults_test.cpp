// kelvara-render's defaults from its configuration file and from
// KELVARA_RENDER_OPTS: which source wins, how lines and words are read,
// and the messages for a bad default, which name where it was written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "render/defaults.h"
#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const char script[] = "alias hi {\r\n  echo $me ; x\r\n}\r\n";

// A word for the shell, as it stands.
std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Where the configuration file is looked for.
enum { IN_XDG, IN_HOME, RELATIVE_XDG };

TEST(RenderDefaults, SourcesAndTheirOrder) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  const std::string directory = "<a folder>";
  struct {
    const char *conf;  // the file's text; null: no file
    const char *env;   // KELVARA_RENDER_OPTS; null: unset
    std::string args;
    int code;
    std::string message;       // a piece of standard error; empty: none
    std::string same_as = "";  // a command line without defaults giving the same output
    std::string out_has = "";  // else a piece of the output
    int where = IN_XDG;
  } rows[] = {
      // Each source alone, and the order: file, variable, command line.
      {"--format=ansi\n", nullptr, "a.mrc", 0, "", "-f ansi a.mrc"},
      {"# kind and depth\r\n\r\n  -f ansi   # a comment\r\n--colors 16", nullptr, "a.mrc", 0, "",
       "-f ansi --colors=16 a.mrc"},
      {nullptr, "-n -f irc", "a.mrc", 0, "", "-n -f irc a.mrc"},
      {"-f ansi\n-n\n", "-f irc", "a.mrc", 0, "", "-n -f irc a.mrc"},
      {"-f ansi\n", "-f irc", "-f rtf a.mrc", 0, "", "-f rtf a.mrc"},
      {"-f ansi\n", nullptr, "-", 0, "", "-f ansi a.mrc"},
      {nullptr, "-f ansi", "-o - a.mrc", 0, "", "-f ansi a.mrc"},
      {"-f ansi\n", "-n", "--no-config a.mrc", 0, "", "a.mrc"},
      // Quotes as in a shell, in both sources.
      {"--title \"two words\"\n", nullptr, "-f html a.mrc", 0, "", "", "<title>two words</title>"},
      {nullptr, "--title='it'\\''s' -f html", "a.mrc", 0, "", "", "<title>it's</title>"},
      {"--title \"a \\\"b\\\"\" -f html\n", nullptr, "a.mrc", 0, "", "", "<title>a \"b\"</title>"},
      // Defaults for html pages are left out of other kinds, not refused.
      {"--css-prefix=kv-\n--fragment\n--title=T\n", nullptr, "-f ansi a.mrc", 0, "", "-f ansi a.mrc"},
      {"--css-prefix=kv-\n--fragment\n--classes\n", nullptr, "-f html a.mrc", 0, "",
       "-f html --fragment --classes --css-prefix=kv- a.mrc"},
      {"--css-prefix=kv-\n", nullptr, "-f ansi --css-prefix=x a.mrc", 1,
       "--css-prefix goes only with --format html"},
      // The file's place: XDG_CONFIG_HOME when it is absolute, else ~/.config.
      {"-f irc\n", nullptr, "a.mrc", 0, "", "-f irc a.mrc", "", IN_HOME},
      {"-f irc\n", nullptr, "a.mrc", 0, "", "-f irc a.mrc", "", RELATIVE_XDG},
      // Bad defaults: the message names the file and line, or the variable.
      {"-n\n\n--format nope\n", nullptr, "a.mrc", 1, "/render.conf:3: unknown format 'nope'"},
      {"--title\nT\n", nullptr, "a.mrc", 1, "/render.conf:1: --title needs a value"},
      {"--nope\n", nullptr, "a.mrc", 1, "/render.conf:1: unknown option '--nope'"},
      {"--title \"open\n", nullptr, "a.mrc", 1, "/render.conf:1: a quote is not closed"},
      {"-f html b.mrc\n", nullptr, "a.mrc", 1, "/render.conf:1: 'b.mrc' is not an option"},
      {"--\n", nullptr, "a.mrc", 1, "/render.conf:1: -- ends the options on the command line only"},
      {nullptr, "--colors=9", "a.mrc", 1,
       "kelvara-render: KELVARA_RENDER_OPTS: --colors is 24bit, 256 or 16"},
      {nullptr, "-f 'html", "a.mrc", 1, "kelvara-render: KELVARA_RENDER_OPTS: a quote is not closed"},
      {nullptr, "a.mrc", "a.mrc", 1, "KELVARA_RENDER_OPTS: 'a.mrc' is not an option"},
      // Options that belong to one run are never defaults.
      {"-o out.html\n", nullptr, "a.mrc", 1, "render.conf:1: -o/--output goes on the command line only"},
      {"--trace=t.log\n", nullptr, "a.mrc", 1, "render.conf:1: --trace goes on the command line only"},
      {nullptr, "--help", "a.mrc", 1, "KELVARA_RENDER_OPTS: -h/--help goes on the command line only"},
      {nullptr, "--no-config", "a.mrc", 1, "--no-config goes on the command line only"},
      // A file that cannot be read; --no-config reads neither source; an
      // error of the command line comes first.
      {directory.c_str(), nullptr, "a.mrc", 2, "/render.conf: Is a directory"},
      {"--nope\n", "--colors=9", "--no-config -f irc a.mrc", 0, "", "-f irc a.mrc"},
      {"--nope\n", nullptr, "--bad a.mrc", 1, "kelvara-render: unknown option '--bad'"},
  };
  int k = 0;
  for (auto &row : rows) {
    SCOPED_TRACE(std::string(row.conf ? row.conf : "(no file)") + " | " + (row.env ? row.env : "(unset)") +
                 " | " + row.args);
    const std::string home = dir + "/home" + std::to_string(k++);
    const std::string config = row.where == IN_XDG ? home + "/xdg" : home + "/.config";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((config + "/kelvara").c_str(), 0755), 0);
    if (row.conf == directory.c_str())
      ASSERT_EQ(mkdir((config + "/kelvara/render.conf").c_str(), 0755), 0);
    else if (row.conf)
      write_file(config + "/kelvara/render.conf", row.conf);
    std::string prefix = "HOME=" + quoted(home);
    if (row.where == IN_XDG) prefix += " XDG_CONFIG_HOME=" + quoted(config);
    if (row.where == RELATIVE_XDG) prefix += " XDG_CONFIG_HOME=xdg";
    if (row.where == IN_HOME) prefix = "unset XDG_CONFIG_HOME; " + prefix;
    if (row.env) prefix += " KELVARA_RENDER_OPTS=" + quoted(row.env);
    RenderRun r = run_render_in(dir, row.args, "a.mrc", prefix);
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
}

// The kind that the output file's name tells beats a default kind; a name
// that tells none leaves the default.
TEST(RenderDefaults, TheOutputNameBeatsADefaultKind) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  ASSERT_EQ(mkdir((dir + "/kelvara").c_str(), 0755), 0);
  write_file(dir + "/kelvara/render.conf", "-f html\n");
  const std::string prefix = "XDG_CONFIG_HOME=" + quoted(dir);
  ASSERT_EQ(run_render_in(dir, "a.mrc -o p.ans", "", prefix).code, 0);
  ASSERT_EQ(run_render_in(dir, "a.mrc -o p.txt", "", prefix).code, 0);
  EXPECT_EQ(read_file(dir + "/p.ans"), run_render_in(dir, "a.mrc -f ansi").out);
  EXPECT_EQ(read_file(dir + "/p.txt"), run_render_in(dir, "a.mrc -f html").out);
}

// What a terminal says of its background, read from COLORFGBG and from its
// answer to OSC 11.
TEST(RenderDefaults, ATerminalsBackground) {
  const struct {
    const char *colorfgbg;
    t_terminal_look look;
  } said[] = {
      {"15;0", TERMINAL_DARK},     {"0;15", TERMINAL_LIGHT},  {"7;8", TERMINAL_DARK},
      {"0;7", TERMINAL_LIGHT},     {"15;default;0", TERMINAL_DARK},
      {"15;default", TERMINAL_UNKNOWN}, {"15;16", TERMINAL_UNKNOWN}, {"15;", TERMINAL_UNKNOWN},
      {"15;-1", TERMINAL_UNKNOWN}, {"15;0x", TERMINAL_UNKNOWN}, {"", TERMINAL_UNKNOWN},
      {nullptr, TERMINAL_UNKNOWN},
  };
  for (const auto &row : said)
    EXPECT_EQ(background_of_colorfgbg(row.colorfgbg), row.look) << (row.colorfgbg ? row.colorfgbg : "(unset)");
  const struct {
    std::string answer;
    t_terminal_look look;
  } answers[] = {
      {"\033]11;rgb:0000/0000/0000\033\\", TERMINAL_DARK},
      {"\033]11;rgb:ffff/ffff/ffff\033\\", TERMINAL_LIGHT},
      {"\033]11;rgb:FF/FF/FF\a", TERMINAL_LIGHT},
      {"\033]11;rgb:f/f/f\a", TERMINAL_LIGHT},
      {"\033]11;rgb:fdf6/e3e3/d0d0\a", TERMINAL_LIGHT},  // a pale yellow
      {"\033]11;rgb:0000/2b2b/3636\a", TERMINAL_DARK},   // a dark blue-green
      {"\033]11;rgb:7f7f/7f7f/7f7f\a", TERMINAL_DARK},   // just under half
      {"\033]11;rgb:8080/8080/8080\a", TERMINAL_LIGHT},
      {"typed\033]11;rgb:0/0/0\a", TERMINAL_DARK},       // keys typed before the answer
      {"\033]11;rgb:0000/0000/0000", TERMINAL_UNKNOWN},  // not ended
      {"\033]11;rgb:0000/0000\033\\", TERMINAL_UNKNOWN},
      {"\033]11;rgb:00000/0/0\033\\", TERMINAL_UNKNOWN},
      {"\033]11;rgba:0/0/0/0\033\\", TERMINAL_UNKNOWN},
      {"\033]10;rgb:0/0/0\033\\", TERMINAL_UNKNOWN},
      {"", TERMINAL_UNKNOWN},
  };
  for (const auto &row : answers) EXPECT_EQ(background_of_answer(row.answer), row.look) << row.answer.substr(1);
}

}  // namespace
