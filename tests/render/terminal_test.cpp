// kelvara-render at a terminal: ansi on the terminal's own background with
// no --format, a pager for a text longer than the screen, the dark theme on
// a dark terminal; through a pipe, the output as it always was. The
// terminal is a tmux pane, read back with capture-pane, or a
// pseudo-terminal of the test's own that answers the renderer's query.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the renderer on script (none: standard input, the terminal) on a
// pseudo-terminal of its own, with env (NAME=VALUE words) and args, and
// returns what it wrote, its line ends as written (the terminal's CR LF
// made LF). The terminal answers the query of its background colour
// (OSC 11) with osc11 and the query of its attributes with its own answer,
// each only when it is not empty; typed is typed once the renderer says
// that it reads standard input.
std::string run_on_terminal(const std::string &script, const std::string &args, const std::string &env,
                            const std::string &osc11, const std::string &attributes,
                            const std::string &typed = "") {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const std::string command = "unset KELVARA_RENDER_OPTS COLORTERM COLORFGBG; export XDG_CONFIG_HOME=/nonexistent " +
                                env + "; exec '" + KELVARA_RENDER_BIN + "' --paging=never " + args +
                                (script.empty() ? "" : " '" + script + "'");
    execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
    _exit(127);
  }
  std::string got;
  bool asked = false, waits = false;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the renderer has ended
    got.append(buf, (std::size_t)n);
    const std::string query = "\033]11;?\033\\\033[c";
    if (!asked && got.find(query) != std::string::npos) {
      asked = true;
      got.erase(got.find(query), query.size());
      const std::string answer = osc11 + attributes;
      if (!answer.empty() && write(master, answer.data(), answer.size()) < 0) break;
    }
    if (!waits && !typed.empty() && got.find("standard input;") != std::string::npos) {
      waits = true;
      if (write(master, typed.data(), typed.size()) < 0) break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text;
  for (std::size_t k = 0; k < got.size(); k++)
    if (!(got[k] == '\r' && k + 1 < got.size() && got[k + 1] == '\n')) text += got[k];
  return text;
}

TEST(RenderTerminal, DarkThemeOnADarkTerminal) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", lines_of(3));
  const std::string light = run_render_in(dir, "-f ansi -b none a.mrc", "", "COLORTERM=").out;
  const std::string dark = run_render_in(dir, "-f ansi -b none --theme=dark a.mrc", "", "COLORTERM=").out;
  ASSERT_NE(light, dark);
  const std::string black = "\033]11;rgb:0000/0000/0000\033\\", navy = "\033]11;rgb:1c/1c/3a\a",
                    white = "\033]11;rgb:ffff/ffff/ffff\033\\", attributes = "\033[?62;22c";
  const struct {
    const char *what;
    std::string env, args, osc11, attributes;
    bool dark;
  } rows[] = {
      {"a black background", "", "", black, attributes, true},
      {"two hex digits a colour, ended by BEL", "", "", navy, attributes, true},
      {"a white background", "", "", white, attributes, false},
      {"a terminal that knows no OSC 11", "", "", "", attributes, false},
      {"a terminal that answers nothing", "", "", "", "", false},
      {"COLORFGBG's dark background", "COLORFGBG='15;0'", "", "", "", true},
      {"COLORFGBG before the terminal's answer", "COLORFGBG='0;default;15'", "", black, attributes, false},
      {"a theme given", "", "--theme=light", black, attributes, false},
      {"a theme among the defaults", "KELVARA_RENDER_OPTS=--theme=light", "", black, attributes, false},
      {"a white background given", "", "-b none -b white", black, attributes, false},
  };
  for (const auto &row : rows) {
    const std::string shown = run_on_terminal(dir + "/a.mrc", row.args, row.env, row.osc11, row.attributes);
    if (row.args.find("white") != std::string::npos) {
      EXPECT_EQ(shown, run_render_in(dir, "-f ansi -b white a.mrc", "", "COLORTERM=").out) << row.what;
      continue;
    }
    EXPECT_EQ(shown, row.dark ? dark : light) << row.what;
  }
}

TEST(RenderTerminal, SaysWhatItWaitsForAtATerminal) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias a { echo -a %x }\n");
  const std::string ansi = run_render_in(dir, "-f ansi -b none a.mrc", "", "COLORTERM=").out;
  // The script typed, and its end (Ctrl+D at a line's start).
  const std::string shown = run_on_terminal("", "", "", "", "\033[?62;22c", "alias a { echo -a %x }\n\004");
  const std::string said =
      "kelvara-render: reading a script from standard input; Ctrl+D ends it (--help for more)\n";
  EXPECT_EQ(shown.find(said), 0u) << shown;
  // What the terminal echoed of the typed text, then the script in colour.
  EXPECT_NE(shown.find(ansi, said.size()), std::string::npos) << shown;
  // A file named: nothing is said.
  EXPECT_EQ(run_on_terminal(dir + "/a.mrc", "", "", "", "\033[?62;22c"), ansi);
}

}  // namespace
