// kelvara-render at the edges of the system: special files, links, owners
// and modes, full and read-only file systems, memory limits, signals'
// neighbours (pipes), and names that hold control characters. One row per
// command line: the files set up before, the exit status, the message, what
// reached standard output and every file of the folder afterwards (kind,
// mode, owner and content).
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const char script[] = "alias a {\r\n  echo $me & <b>\r\n}\r\n";

// What a row needs beyond a root shell.
enum Need { ANYWHERE, AS_ROOT, AS_NOBODY, TMPFS, NO_ASAN };

struct Outcome {
  int code;
  std::string out, err;
};

// Runs a shell command in dir with $R naming the renderer; standard output
// and standard error are captured outside dir unless the command redirects
// them itself.
Outcome run_in(const std::string &dir, const std::string &command) {
  static const std::string capture = make_temp_dir();
  std::string cmd = "cd '" + dir + "' && R='" KELVARA_RENDER_BIN "' && { " + command + " ; } >'" + capture +
                    "/out' 2>'" + capture + "/err'";
  int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(capture + "/out"),
          read_file(capture + "/err")};
}

bool shell_ok(const std::string &command) { return std::system(command.c_str()) == 0; }

// The references a file's content is named after.
struct References {
  std::string html, runs, log;
};

std::string content_name(const std::string &bytes, const References &ref) {
  if (bytes == script) return "script";
  if (bytes == "old\n") return "old";
  if (bytes == ref.html) return "html";
  if (bytes == ref.runs) return "runs";
  if (bytes == ref.log) return "log";
  return std::to_string(bytes.size()) + " bytes";
}

// An owner or group by name; "me" for the test's own.
std::string owner_name(uid_t uid) {
  if (uid == geteuid()) return "me";
  passwd *pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}
std::string group_name(gid_t gid) {
  if (gid == getegid()) return "me";
  group *gr = getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

// Each entry of dir (and of its folders), sorted: "name->target" for a
// link, "name|" for a pipe, "name/ MODE" for a folder, "name MODE
// OWNER:GROUP CONTENT" for a file, with " xN" when it has N hard links.
std::string folder_state(const std::string &dir, const References &ref, const std::string &prefix = "") {
  std::vector<std::string> names = sorted_names(dir + "/" + prefix);
  std::string s;
  for (const auto &n : names) {
    std::string name = prefix + n, path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", (unsigned)(st.st_mode & 07777));
    if (S_ISLNK(st.st_mode)) {
      char to[256] = {0};
      ssize_t k = readlink(path.c_str(), to, sizeof to - 1);
      s += name + "->" + std::string(to, k > 0 ? (std::size_t)k : 0) + "\n";
    } else if (S_ISFIFO(st.st_mode)) {
      s += name + "|\n";
    } else if (S_ISDIR(st.st_mode)) {
      s += name + "/ " + mode + "\n" + folder_state(dir, ref, name + "/");
    } else {
      s += name + " " + mode + " " + owner_name(st.st_uid) + ":" + group_name(st.st_gid) + " " +
           (st.st_size < (1 << 24) ? content_name(read_file(path), ref)
                                   : std::to_string(st.st_size) + " bytes");
      if (st.st_nlink > 1) s += " x" + std::to_string(st.st_nlink);
      s += "\n";
    }
  }
  return s;
}

// Whether a row's need is met here; otherwise why not.
std::string unmet(Need need) {
  switch (need) {
    case ANYWHERE:
      return "";
    case AS_ROOT:
      return geteuid() == 0 ? "" : "needs root";
    case AS_NOBODY:
      if (geteuid() != 0) return "needs root to run a command as nobody";
      if (!shell_ok("runuser -u nobody -- true 2>/dev/null")) return "runuser -u nobody does not work here";
      return "";
    case TMPFS: {
      if (geteuid() != 0) return "needs root to mount a tmpfs";
      std::string probe = make_temp_dir();
      if (!shell_ok("mount -t tmpfs -o size=1m tmpfs '" + probe + "' 2>/dev/null"))
        return "cannot mount a tmpfs here";
      shell_ok("umount '" + probe + "'");
      return "";
    }
    case NO_ASAN:
#if defined(__SANITIZE_ADDRESS__)
      return "AddressSanitizer cannot start under a memory limit";
#else
      return "";
#endif
  }
  return "";
}

TEST(RenderEdges, CommandLinesAndTheFilesAfterwards) {
  References ref;
  {
    std::string dir = make_temp_dir();
    write_file(dir + "/a.mrc", script);
    ref.html = run_in(dir, "$R a.mrc --format html").out;
    ref.runs = run_in(dir, "$R a.mrc").out;
    ASSERT_EQ(run_in(dir, "$R a.mrc --trace t.log").code, 0);
    ref.log = read_file(dir + "/t.log");
    ASSERT_FALSE(ref.html.empty() || ref.runs.empty() || ref.log.empty());
  }
  const std::string as_nobody = "chmod 777 . && ";
  const std::string big = "yes 'alias a { echo $me & <b> }' | head -c 1500000 > big.mrc && ";
  const std::string tmpfs = "mkdir mnt && mount -t tmpfs -o size=1m tmpfs mnt && ";
  struct Row {
    const char *what;
    Need need;
    std::string setup, command;
    int code;
    std::string message;   // the whole of standard error is this line, or empty
    std::string after;     // the folder afterwards, beside a.mrc
    std::string out = "";  // what reached standard output, by content_name
  } rows[] = {
      // Links as -o.
      {"-o a dangling link", ANYWHERE, "ln -s nowhere.html link.html", "$R a.mrc -o link.html", 2,
       "link.html: cannot follow the symbolic link: No such file or directory", "link.html->nowhere.html\n"},
      {"-o a loop of links", ANYWHERE, "ln -s l2 l1 && ln -s l1 l2", "$R a.mrc -o l1", 2,
       "l1: cannot follow the symbolic link: Too many levels of symbolic links", "l1->l2\nl2->l1\n"},
      {"-o a link to a file of another folder", ANYWHERE,
       "mkdir sub && echo old > sub/out.html && chmod 640 sub/out.html && ln -s sub/out.html link.html",
       "$R a.mrc --format html -o link.html", 0, "",
       "link.html->sub/out.html\nsub/ 755\nsub/out.html 640 me:me html\n"},
      {"--trace naming a link to the output", ANYWHERE, "ln -s out.html tr.txt",
       "$R a.mrc -o out.html --trace tr.txt", 2,
       "out.html: the output and the trace log would be the same file", "tr.txt->out.html\n"},

      // The file replaced: modes, owners, links.
      {"a 0444 target, as root (as the shell's > would)", AS_ROOT, "echo old > ro.html && chmod 444 ro.html",
       "$R a.mrc --format html -o ro.html", 0, "", "ro.html 444 me:me html\n"},
      {"a 0444 target, as its owner", AS_NOBODY,
       as_nobody + "echo old > ro.html && chmod 444 ro.html && chown nobody ro.html",
       "runuser -u nobody -- $R a.mrc --format html -o ro.html", 2,
       "ro.html: cannot write the output: Permission denied", "ro.html 444 nobody:me old\n"},
      {"another user's file, as root", AS_ROOT,
       "echo old > theirs.html && chown nobody:nogroup theirs.html && chmod 640 theirs.html",
       "$R a.mrc --format html -o theirs.html", 0, "", "theirs.html 640 nobody:nogroup html\n"},
      {"a group-writable file of root, as a member of its group", AS_NOBODY,
       as_nobody + "echo old > shared.html && chown root:nogroup shared.html && chmod 664 shared.html",
       "runuser -u nobody -- $R a.mrc --format html -o shared.html", 0,
       "shared.html: its owner or group could not be kept: Operation not permitted",
       "shared.html 664 nobody:nogroup html\n"},
      {"a set-user-id and set-group-id target", ANYWHERE, "echo old > s.html && chmod 6755 s.html",
       "$R a.mrc --format html -o s.html", 0, "", "s.html 755 me:me html\n"},
      {"a target with two hard links", ANYWHERE, "echo old > h1.html && ln h1.html h2.html",
       "$R a.mrc --format html -o h1.html", 0, "", "h1.html 644 me:me html x2\nh2.html 644 me:me html x2\n"},

      // Folders that cannot take the file.
      {"-o into a read-only folder", AS_NOBODY,
       as_nobody + "mkdir ro && echo old > ro/out.html && chmod 666 ro/out.html && chmod 555 ro",
       "runuser -u nobody -- $R a.mrc -o ro/out.html", 2,
       "ro/out.html: cannot write the output: Permission denied", "ro/ 555\nro/out.html 666 me:me old\n"},
      {"-o onto a full 1 MiB tmpfs", TMPFS, big + tmpfs + "echo old > mnt/out.html",
       "$R big.mrc --format html -o mnt/out.html", 2,
       "mnt/out.html: cannot write the output: No space left on device",
       "big.mrc 644 me:me 1500000 bytes\nmnt/ 1777\nmnt/out.html 644 me:me old\n"},

      // Inputs that are no regular file, and memory limits.
      {"a named pipe with no writer reads as empty", ANYWHERE, "mkfifo pipe.mrc", "timeout 10 $R pipe.mrc", 0,
       "", "pipe.mrc|\n"},
      {"a device that never ends", ANYWHERE, "", "$R /dev/zero -o out.html", 2,
       "/dev/zero: the file is too large (at most 2147483646 bytes, 2 GiB - 2, after line-end normalisation)", ""},
      {"a folder without scripts", ANYWHERE, "mkdir sub", "$R sub", 0, "", "sub/ 755\n"},
      {"standard input from /dev/zero under ulimit -v", NO_ASAN, "",
       "(ulimit -v 300000 && $R - --format html -o out.html < /dev/zero)", 2,
       "standard input: memory exhausted", ""},
      {"a sparse 2 GiB file under ulimit -v", NO_ASAN, "truncate -s 2000000000 sparse.mrc",
       "(ulimit -v 300000 && $R sparse.mrc -o out.html)", 2, "sparse.mrc: memory exhausted",
       "sparse.mrc 644 me:me 2000000000 bytes\n"},

      // Standard output onto the input or the log; the log on standard output.
      {"standard output appended to the input", ANYWHERE, "", "$R a.mrc >> a.mrc", 2,
       "a.mrc: input file is output file", ""},
      {"standard output appended to the input read as -", ANYWHERE, "", "$R - < a.mrc >> a.mrc", 2,
       "standard input: input file is output file", ""},
      {"standard output onto the trace log", ANYWHERE, "", "$R a.mrc --trace t.log > t.log", 2,
       "t.log: the output and the trace log would be the same file", "t.log 644 me:me 0 bytes\n"},
      {"--trace - with -o", ANYWHERE, "", "$R a.mrc --format html -o out.html --trace -", 0, "",
       "out.html 644 me:me html\n", "log"},
      {"--trace - with -o -", ANYWHERE, "", "$R a.mrc -o - --trace -", 1,
       "--trace -: the output and the trace log would both go to standard output", ""},
      {"--trace - without -o", ANYWHERE, "", "$R a.mrc --trace -", 1,
       "--trace -: the output and the trace log would both go to standard output", ""},

      // The trace log: written beside its path, renamed once complete.
      {"--trace naming a link", ANYWHERE, "echo old > victim.txt && ln -s victim.txt t.log",
       "$R a.mrc --trace t.log", 0, "", "t.log 644 me:me log\nvictim.txt 644 me:me old\n", "runs"},
      {"--trace onto a full 1 MiB tmpfs", TMPFS, big + tmpfs + "echo old > mnt/t.log",
       "$R big.mrc --format html -o out.html --trace mnt/t.log", 2,
       "mnt/t.log: cannot write the trace log: No space left on device",
       "big.mrc 644 me:me 1500000 bytes\nmnt/ 1777\nmnt/t.log 644 me:me old\n"},
      {"--trace into a read-only folder", AS_NOBODY,
       as_nobody + "mkdir ro && echo old > ro/t.log && chmod 666 ro/t.log && chmod 555 ro",
       "runuser -u nobody -- $R a.mrc --trace ro/t.log", 2,
       "ro/t.log: cannot write the trace log: Permission denied", "ro/ 555\nro/t.log 666 me:me old\n"},

      // Names and failed writes of --help and --version.
      {"a name with a newline and an escape", ANYWHERE, "", "$R \"$(printf 'a\\nb\\033[31m.mrc')\"", 2,
       "a\\nb\\033[31m.mrc: No such file or directory", ""},
      {"--help onto a full device", ANYWHERE, "", "$R --help > /dev/full", 1,
       "write error: No space left on device", ""},
      {"--version onto a full device", ANYWHERE, "", "$R --version > /dev/full", 1,
       "write error: No space left on device", ""},
  };
  std::vector<std::string> skipped;
  for (auto &row : rows) {
    SCOPED_TRACE(row.what);
    std::string why = unmet(row.need);
    if (!why.empty()) {
      skipped.push_back(std::string(row.what) + ": " + why);
      continue;
    }
    std::string dir = make_temp_dir();
    chmod(dir.c_str(), 0755);
    write_file(dir + "/a.mrc", script);
    if (!row.setup.empty()) {
      ASSERT_TRUE(shell_ok("cd '" + dir + "' && " + row.setup)) << row.setup;
    }
    Outcome r = run_in(dir, row.command);
    std::string after = folder_state(dir, ref);
    if (row.need == TMPFS) shell_ok("umount '" + dir + "/mnt'");
    EXPECT_EQ(r.code, row.code) << r.err;
    EXPECT_EQ(r.err, row.message.empty() ? "" : "kelvara-render: " + row.message + "\n");
    EXPECT_EQ(r.out.empty() ? "" : content_name(r.out, ref), row.out);
    EXPECT_EQ(after, "a.mrc 644 me:me script\n" + row.after);
  }
  for (const auto &s : skipped) std::cout << "skipped row: " << s << "\n";
}

}  // namespace
