// kelvara-render at a terminal: ansi on the terminal's own background with
// no --format, a pager for a text longer than the screen; through a pipe,
// the output as it always was. The terminal is a tmux pane, read back with
// capture-pane.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

// tmux servers of the test's own, each on a socket of its own in a fresh
// folder.
class Tmux {
 public:
  Tmux() : dir_(make_temp_dir()) {}

  // Runs command in a fresh pane of rows x 100 in folder cwd and returns
  // what the pane shows once it is done: its lines with their colours as
  // escape sequences (capture-pane -e).
  std::string run(const std::string &cwd, const std::string &command, int rows) {
    const std::string tmux = "tmux -S '" + dir_ + "/sock" + std::to_string(++runs_) + "' ";
    write_file(dir_ + "/cmd", "cd '" + cwd + "' || exit\nunset KELVARA_RENDER_OPTS COLORTERM\nexport XDG_CONFIG_HOME='" +
                                  dir_ + "/no-config'\n" + command + "\ntouch '" + dir_ + "/done" +
                                  std::to_string(runs_) + "'\nsleep 60\n");
    EXPECT_EQ(shell(tmux + "-f /dev/null new-session -d -x 100 -y " + std::to_string(rows) +
                    " \"TERM=xterm-256color sh '" + dir_ + "/cmd'\""),
              0);
    // Done when the command has left its mark (capture-pane shows the pane
    // as it is).
    EXPECT_EQ(shell("for k in $(seq 300); do [ -e '" + dir_ + "/done" + std::to_string(runs_) +
                    "' ] && exit 0; sleep 0.1; done; exit 1"),
              0);
    shell(tmux + "capture-pane -p -e > '" + dir_ + "/pane'");
    shell(tmux + "kill-server");
    return read_file(dir_ + "/pane");
  }

 private:
  static int shell(const std::string &cmd) {
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string dir_;
  int runs_ = 0;
};

std::string lines_of(int n) {
  std::string s;
  for (int k = 1; k <= n; k++) s += "alias a" + std::to_string(k) + " { echo -a %x }\r\n";
  return s;
}

TEST(RenderTerminal, DefaultsAtATerminal) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/short.mrc", lines_of(3));
  write_file(dir + "/long.mrc", lines_of(40));
  const std::string bin = std::string("'") + KELVARA_RENDER_BIN + "'";
  // A pager that marks the lines it is given and reads no keys.
  const std::string marking = "PAGER='sed s/^/paged:/' ";
  const struct {
    std::string command;
    bool coloured;      // ansi, with no background of its own
    bool paged;         // through the pager
    std::string shows;  // a piece of the pane's text
  } rows[] = {
      {bin + " short.mrc", true, false, "alias"},
      {marking + bin + " short.mrc", true, false, "alias"},
      {marking + bin + " long.mrc", true, true, "paged:"},
      {marking + bin + " --paging=never long.mrc", true, false, "a40"},
      {marking + bin + " --paging=always short.mrc", true, true, "paged:"},
      {marking + bin + " --theme=dark short.mrc", true, false, "alias"},
      {marking + bin + " -f runs long.mrc", false, true, "paged:1027 1031 000000 FFFFFF 0"},
      {bin + " -f runs --paging=never short.mrc", false, false, "69 71 FF0000 FFFFFF 0"},
      {bin + " short.mrc | cat", false, false, "69 71 FF0000 FFFFFF 0"},
      {bin + " -o out.ans short.mrc; cat out.ans", true, false, "alias"},
      {bin + " -b white short.mrc", true, false, "alias"},
  };
  Tmux tmux;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.command);
    std::string pane = tmux.run(dir, row.command, 20);
    EXPECT_NE(pane.find(row.shows), std::string::npos) << pane;
    EXPECT_EQ(pane.find("paged:") != std::string::npos, row.paged) << pane;
    EXPECT_EQ(pane.find("\x1b[") != std::string::npos, row.coloured) << pane;
    // The terminal's own background, unless a white one is asked for or
    // the file's default (white) is kept.
    const bool white = row.command.find("-b white") != std::string::npos ||
                       row.command.find("out.ans") != std::string::npos;
    EXPECT_EQ(pane.find("48;5;231") != std::string::npos || pane.find("48;5;15") != std::string::npos ||
                  pane.find("107m") != std::string::npos,
              white && row.coloured)
        << pane;
  }
}

TEST(RenderTerminal, ThroughAPipe) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", lines_of(3));
  // A pipe keeps the runs, and pages only when always is asked for.
  RenderRun plain = run_render_in(dir, "a.mrc");
  EXPECT_EQ(plain.out, run_render_in(dir, "-f runs a.mrc").out);
  EXPECT_EQ(plain.out.rfind("0 5 FC7F00 FFFFFF 0\n", 0), 0u);
  RenderRun paged = run_render_in(dir, "--paging=always a.mrc", "", "PAGER='sed s/^/p:/'");
  EXPECT_EQ(paged.out.rfind("p:0 5 FC7F00 FFFFFF 0\n", 0), 0u);
  // A pager that cannot be run: the text comes anyway.
  RenderRun missing = run_render_in(dir, "--paging=always a.mrc", "", "PAGER=/nonexistent/pager");
  EXPECT_EQ(missing.code, 0);
  EXPECT_EQ(missing.out, plain.out);
  RenderRun bad = run_render_in(dir, "--paging=sometimes a.mrc");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "kelvara-render: --paging is auto, always or never, not 'sometimes'\n");
}

}  // namespace
