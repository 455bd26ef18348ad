// kelvara-render's files: -o, refusals, failed writes, exit codes and
// messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const char script[] = "alias a {\r\n  echo $me & <b>\r\n}\r\n";

TEST(RenderOutput, WritesTheFileThatStandardOutputWouldGet) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  for (const char *format : {"runs", "html", "ansi", "rtf"}) {
    SCOPED_TRACE(format);
    std::string args = std::string("a.mrc --format ") + format;
    RenderRun to_stdout = run_render_in(dir, args);
    RenderRun to_file = run_render_in(dir, args + " -o out");
    ASSERT_EQ(to_file.code, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(to_file.err, "");
    EXPECT_EQ(read_file(dir + "/out"), to_stdout.out);
    EXPECT_EQ(run_render_in(dir, args + " -o -").out, to_stdout.out);
  }
  EXPECT_EQ(dir_listing(dir), "a.mrc out ");  // no temporary file left over
}

TEST(RenderOutput, ReplacingAFileKeepsItsModeAndFollowsALink) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  write_file(dir + "/out.html", "old");
  chmod((dir + "/out.html").c_str(), 0640);
  ASSERT_EQ(symlink("out.html", (dir + "/link.html").c_str()), 0);
  RenderRun r = run_render_in(dir, "a.mrc --format html -o link.html");
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat((dir + "/link.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((dir + "/out.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(dir + "/out.html").rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(RenderOutput, ErrorsExitWithTheirCodeAndNameTheFile) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", script);
  write_file(dir + "/empty.mrc", "");
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("a.mrc", (dir + "/link.mrc").c_str()), 0);
  ASSERT_EQ(link((dir + "/a.mrc").c_str(), (dir + "/hard.mrc").c_str()), 0);
  struct {
    std::string args, in;
    int code;
    const char *message;
    std::string out = "";  // where standard output goes, when not captured
  } rows[] = {
      {"missing.mrc --format html", "", 2, "kelvara-render: missing.mrc: No such file or directory"},
      {"a.mrc -o a.mrc", "", 2, "kelvara-render: a.mrc: the output would overwrite the input"},
      {"a.mrc -o ./a.mrc", "", 2, "./a.mrc: the output would overwrite the input"},
      {"a.mrc -o sub/../a.mrc", "", 2, "sub/../a.mrc: the output would overwrite the input"},
      {"a.mrc -o link.mrc", "", 2, "link.mrc: the output would overwrite the input"},
      {"link.mrc -o hard.mrc", "", 2, "hard.mrc: the output would overwrite the input"},
      {"- -o a.mrc", "a.mrc", 2, "a.mrc: the output would overwrite the input"},
      {"- --trace a.mrc", "a.mrc", 2, "standard input: the trace log would overwrite the input"},
      {"a.mrc --trace t.log -o ./t.log", "", 2, "./t.log: the output and the trace log"},
      {"a.mrc -o nodir/out.html", "", 2, "kelvara-render: nodir/out.html: cannot write the output"},
      {"a.mrc -o sub", "", 2, "sub: cannot write the output: Is a directory"},
      {"a.mrc --format rtf -o /dev/full", "", 2, "/dev/full: cannot write the output: No space"},
      {"a.mrc --format html", "", 2, "standard output: cannot write the output: No space", "/dev/full"},
      {"a.mrc --format ansi --fragment", "", 1, "--fragment goes only with --format html"},
      {"a.mrc -o", "", 1, "-o needs a value"},
  };
  for (auto &row : rows) {
    SCOPED_TRACE(row.args);
    RenderRun r = run_render_in(dir, row.args, row.in, "", row.out);
    EXPECT_EQ(r.code, row.code);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(read_file(dir + "/a.mrc"), script);
  EXPECT_EQ(dir_listing(dir), "a.mrc empty.mrc hard.mrc link.mrc sub ");
}

// A write that fails half way (here at the file size limit) leaves the
// output path as it was and no temporary file behind.
TEST(RenderOutput, AFailedWriteLeavesNoHalfWrittenFile) {
  std::string dir = make_temp_dir();
  std::string big;
  while (big.size() < 64 * 1024) big += script;
  write_file(dir + "/big.mrc", big);
  write_file(dir + "/out.html", "old");
  for (const char *target : {"out.html", "new.html"}) {
    SCOPED_TRACE(target);
    RenderRun r = run_render_in(dir, std::string("big.mrc --format html -o ") + target, "", "ulimit -f 8 &&");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(std::string(target) + ": cannot write the output: File too large"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(read_file(dir + "/out.html"), "old");
  EXPECT_EQ(dir_listing(dir), "big.mrc out.html ");
}

// 1 once process pid has a file open in dir (an unnamed output file shows
// as "dir/#INODE (deleted)").
bool has_file_open_in(pid_t pid, const std::string &dir) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int fd = 0; fd < 64; fd++) {
    char to[4096];
    ssize_t n = readlink((fds + "/" + std::to_string(fd)).c_str(), to, sizeof to - 1);
    if (n > 0 && std::string(to, (std::size_t)n).rfind(dir + "/", 0) == 0) return true;
  }
  return false;
}

// A signal while the renderer waits for its input, with its output file
// already open (a new output as an unnamed file, one that replaces a file
// under a temporary name): a signal that ends it leaves the folder as it
// was; a signal ignored at start (as under nohup) stays ignored, and the
// run completes once the input comes.
TEST(RenderOutput, SignalsEndTheRunCleanlyOrStayIgnored) {
  struct {
    int sig;
    bool ignored, replaces;
  } rows[] = {
      {SIGTERM, false, false}, {SIGINT, false, true},  {SIGHUP, false, false}, {SIGPIPE, false, true},
      {SIGTERM, false, true},  {SIGHUP, true, false},  {SIGTERM, true, true},
  };
  for (auto &row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.sig)) + (row.ignored ? " ignored at start" : "") +
                 (row.replaces ? ", replacing a file" : ", a new file"));
    std::string dir = make_temp_dir();
    if (row.replaces) write_file(dir + "/out.html", "old");
    const std::string before = dir_listing(dir);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(input[0], STDIN_FILENO);
      close(input[1]);
      signal(row.sig, row.ignored ? SIG_IGN : SIG_DFL);  // as the shell would leave it
      if (chdir(dir.c_str()) == 0)
        execl(KELVARA_RENDER_BIN, KELVARA_RENDER_BIN, "-", "--format", "html", "-o", "out.html",
              (char *)nullptr);
      _exit(127);
    }
    close(input[0]);
    for (int k = 0; k < 1000 && !has_file_open_in(pid, dir); k++) usleep(10000);
    if (row.replaces) {
      EXPECT_NE(dir_listing(dir).find(".kelvara-render."), std::string::npos);
    }
    kill(pid, row.sig);
    if (row.ignored) {
      usleep(100000);
      EXPECT_EQ(write(input[1], script, sizeof script - 1), (ssize_t)sizeof script - 1);
    }
    close(input[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (row.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(dir_listing(dir), "out.html ");
      EXPECT_EQ(read_file(dir + "/out.html").rfind("<!DOCTYPE html>", 0), 0u);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.sig) << status;
      EXPECT_EQ(dir_listing(dir), before);
      if (row.replaces) {
        EXPECT_EQ(read_file(dir + "/out.html"), "old");
      }
    }
  }
}

// A signal while a target with two hard links is rewritten in place from
// the complete temporary file (caught the moment the target is truncated):
// the copy ends first, then the signal ends the run, so that both names
// show the whole page and no temporary file is left.
TEST(RenderOutput, ASignalWaitsForTheCopyIntoAHardLinkedTarget) {
  std::string dir = make_temp_dir();
  std::string text;
  for (int k = 0; text.size() < (std::size_t(4) << 20); k++)
    text += "alias a" + std::to_string(k) + " { echo -a $me & <b> %x [ $+ $1- ] }\r\n";
  write_file(dir + "/big.mrc", text);
  ASSERT_EQ(run_render_in(dir, "big.mrc -f html -o page.html").code, 0);
  const std::string page = read_file(dir + "/page.html");
  ASSERT_EQ(link((dir + "/page.html").c_str(), (dir + "/other.html").c_str()), 0);
  int caught = 0;
  for (int round = 0; round < 3; round++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) == 0)
        execl(KELVARA_RENDER_BIN, KELVARA_RENDER_BIN, "big.mrc", "-f", "html", "-o", "page.html",
              (char *)nullptr);
      _exit(127);
    }
    int status = 0;
    struct stat st;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (stat((dir + "/page.html").c_str(), &st) == 0 && (std::size_t)st.st_size < page.size()) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        caught++;
        break;
      }
    }
    EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status;
    EXPECT_TRUE(read_file(dir + "/page.html") == page);
    EXPECT_EQ(dir_listing(dir), "big.mrc other.html page.html ");
  }
  EXPECT_GT(caught, 0);
}

TEST(RenderOutput, HelpAndVersionSucceed) {
  std::string dir = make_temp_dir();
  RenderRun help = run_render_in(dir, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: kelvara-render [OPTION]... [PATH]...", 0), 0u);
  for (const char *word : {"html", "ansi", "rtf", "irc", "--fragment", "--output=PATH", "standard input"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  RenderRun version = run_render_in(dir, "--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("kelvara-render ", 0), 0u);
}

}  // namespace
