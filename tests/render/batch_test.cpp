// kelvara-render on many files and folders: one output per script under
// -d, each the same as a call for that script alone; runs of several
// scripts under header lines; failures reported one by one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "render_support.h"
#include "script_gen.h"
#include "test_support.h"

using namespace kelvara;

namespace fs = std::filesystem;

namespace {

// A folder "scripts" of generated scripts, two levels deep, with a file that
// is no script and, as a script that cannot be read, a link to nowhere.
// Returns the scripts' paths below "scripts".
std::vector<std::string> make_scripts(const std::string &dir) {
  // The names stand in the order in which the batch lists them, which the index page test relies
  // on. The blank in "d e.mrc" makes callers quote it in shell commands and shows up encoded in
  // links.
  const std::vector<std::string> names = {"a.mrc", "b.mrc", "deep/c.mrc", "deep/er/d e.mrc", "z.mrc"};
  fs::create_directories(dir + "/scripts/deep/er");
  for (std::size_t k = 0; k < names.size(); k++) {
    // Each script gets options of its own, from {100, 2000, 20} to {104, 4800, 20}, so that an
    // output written under another script's name would be noticed.
    t_gen_opts opts = {100 + k, 2000 + 700 * k, 20};
    std::string text;
    gen_script(&text, &opts);
    write_file(dir + "/scripts/" + names[k], text);
  }
  write_file(dir + "/scripts/notes.txt", "not a script");
  // A dangling link fails to open for root too, which a file without read permission would not.
  // Because of it, a batch over this folder ends with code 2 even though the other scripts are
  // written.
  EXPECT_EQ(symlink("nowhere", (dir + "/scripts/deep/broken.mrc").c_str()), 0);
  return names;
}

// Renders the folder once per output format, then each script by itself with the same options, and
// compares the bytes. The script that fails and the file that is skipped must be reported without
// disturbing the rest.
TEST(Batch, EachOutputIsWhatACallForItsScriptAloneWrites) {
  std::string dir = make_temp_dir();
  std::vector<std::string> names = make_scripts(dir);
  const struct {
    const char *options, *extension;
  } kinds[] = {{"-f html", ".html"},
               {"-f ansi --colors=256 -n", ".ans"},
               {"-f rtf", ".rtf"},
               {"-f irc -n", ".irc"},
               {"", ".runs"}};
  // Only the start of the message is fixed here; the system's own error text follows it.
  const std::string failed = "kelvara-render: scripts/deep/broken.mrc: ";
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.options);
    fs::remove_all(dir + "/out");
    RenderRun r = run_render_in(dir, std::string(kind.options) + " -j 2 -d out scripts");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.substr(0, failed.size()), failed);
    const std::string summary = "kelvara-render: skipped 1 file whose name does not match *.mrc (--include chooses)\n";
    ASSERT_GT(r.err.size(), summary.size()) << r.err;
    // The first line break must be the one just before the summary, so the errors are exactly two
    // lines: the failure and the summary. With 150 bytes of errors and a summary of 90, it has to
    // be at 59.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - summary.size() - 1) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - summary.size()), summary);
    EXPECT_EQ(r.out, "");
    for (const std::string &name : names) {
      SCOPED_TRACE(name);
      RenderRun alone = run_render_in(dir, std::string(kind.options) + " 'scripts/" + name + "'");
      ASSERT_EQ(alone.code, 0) << alone.err;
      std::string written = read_file(dir + "/out/" + name + kind.extension);
      // Guards the comparison below: two empty or nearly empty outputs would agree as well.
      EXPECT_GT(written.size(), 100u);
      // Compared inside EXPECT_TRUE so that a mismatch does not print both whole outputs.
      EXPECT_TRUE(written == alone.out);
    }
    EXPECT_FALSE(fs::exists(dir + "/out/notes.txt" + std::string(kind.extension)));
    EXPECT_FALSE(fs::exists(dir + "/out/deep/broken.mrc" + std::string(kind.extension)));
  }
}

TEST(Batch, AnHtmlBatchLinksEveryPageFromItsIndex) {
  std::string dir = make_temp_dir();
  make_scripts(dir);
  // This name needs both kinds of escaping: percent codes in the link's address and HTML entities
  // in its text.
  write_file(dir + "/one <&>.mrc", "alias x\r\n");
  RenderRun r = run_render_in(dir, "-f html -d out scripts 'one <&>.mrc'");
  EXPECT_EQ(r.code, 2);
  // Entries follow the order of the arguments, with a folder's scripts sorted inside it, so "one"
  // comes after "z.mrc". Paths are relative to the folder given, the slash stays unencoded in
  // links, and broken.mrc has no entry because it has no page.
  EXPECT_EQ(read_file(dir + "/out/index.html"),
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Index</title>\n</head>\n"
            "<body>\n<ul>\n"
            "<li><a href=\"a.mrc.html\">a.mrc</a></li>\n"
            "<li><a href=\"b.mrc.html\">b.mrc</a></li>\n"
            "<li><a href=\"deep/c.mrc.html\">deep/c.mrc</a></li>\n"
            "<li><a href=\"deep/er/d%20e.mrc.html\">deep/er/d e.mrc</a></li>\n"
            "<li><a href=\"z.mrc.html\">z.mrc</a></li>\n"
            "<li><a href=\"one%20%3C%26%3E.mrc.html\">one &lt;&amp;&gt;.mrc</a></li>\n"
            "</ul>\n</body>\n</html>\n");
  EXPECT_NE(read_file(dir + "/out/deep/c.mrc.html").find("<title>c.mrc</title>"), std::string::npos);
}

// The outputs do not depend on how many workers make them.
TEST(Batch, OneWorkerWritesWhatTwoWrite) {
  std::string dir = make_temp_dir();
  std::vector<std::string> names = make_scripts(dir);
  for (const char *jobs : {"1", "2"}) {
    // The pattern '*' takes in notes.txt as well, which is why it joins the names below. The code
    // is still 2 because of the broken link. The umask is set in the shell that starts the
    // program, so the test's own mask is untouched.
    RenderRun r =
        run_render_in(dir, std::string("-f html --include='*' -d out") + jobs + " -j " + jobs + " scripts",
                      "", "umask 027 &&");
    EXPECT_EQ(r.code, 2) << r.err;
  }
  names.push_back("notes.txt");
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    std::string one = read_file(dir + "/out1/" + name + ".html");
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == read_file(dir + "/out2/" + name + ".html"));
    struct stat st;  // new files take the creation mask, whichever thread makes them
    ASSERT_EQ(stat((dir + "/out2/" + name + ".html").c_str(), &st), 0);
    // 0666 without the bits of 027 is 0640. A file left with the 0600 that mkstemp gives would
    // fail here.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
  EXPECT_EQ(read_file(dir + "/out1/index.html"), read_file(dir + "/out2/index.html"));
}

TEST(Batch, RunsOfSeveralScriptsComeUnderAHeaderEach) {
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias a\r\n");
  write_file(dir + "/b.mrc", "; b\r\n");
  // A single script is written without a header, so these two outputs are the bare parts from
  // which the expected texts below are put together.
  std::string runs_a = run_render_in(dir, "a.mrc").out, runs_b = run_render_in(dir, "b.mrc").out;
  // An empty line stands before each header except the first. A script that cannot be read gets no
  // header, "-" is shown as standard input, and a folder given as "." keeps that prefix in the
  // names.
  struct {
    const char *args, *in;
    int code;
    std::string out, err;
  } rows[] = {
      {"a.mrc b.mrc", "", 0, "==> a.mrc <==\n" + runs_a + "\n==> b.mrc <==\n" + runs_b, ""},
      {"a.mrc missing.mrc b.mrc", "", 2, "==> a.mrc <==\n" + runs_a + "\n==> b.mrc <==\n" + runs_b,
       "kelvara-render: missing.mrc: "},
      {"- a.mrc", "b.mrc", 0, "==> standard input <==\n" + runs_b + "\n==> a.mrc <==\n" + runs_a, ""},
      {".", "", 0, "==> ./a.mrc <==\n" + runs_a + "\n==> ./b.mrc <==\n" + runs_b, ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.args);
    RenderRun r = run_render_in(dir, row.args, row.in);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err.substr(0, row.err.size()), row.err);
  }
}

// Two workers replacing earlier outputs, each with its temporary file, when
// a signal ends the batch: neither temporary file is left, and the earlier
// outputs stay as they were.
TEST(Batch, ASignalLeavesNoWorkersTemporaryFile) {
  std::string dir = make_temp_dir();
  fs::create_directories(dir + "/scripts");
  fs::create_directories(dir + "/out");
  for (int k = 0; k < 2; k++) {
    // The second option is 4 << 20 here, against a few thousand in make_scripts, so that both
    // workers are busy long enough to be caught in the middle of their work.
    t_gen_opts opts = {(std::uint64_t)(7 + k), std::size_t(4) << 20, 20};
    std::string text;
    gen_script(&text, &opts);
    std::string name = std::string(1, (char)('a' + k)) + ".mrc";
    write_file(dir + "/scripts/" + name, text);
    write_file(dir + "/out/" + name + ".html", "old");
  }
  // Taken once the old outputs exist and before the batch starts, so that any file added or left
  // behind changes the listing.
  const std::string before = dir_listing(dir + "/out");
  // The program is started by fork and exec, without a shell between, so that pid is the renderer
  // itself: the signal reaches it and waitpid reports how it ended. The child leaves by _exit so
  // that it does not run the test program's exit handlers or flush its buffers a second time.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) == 0)
      execl(KELVARA_RENDER_BIN, KELVARA_RENDER_BIN, "-f", "html", "-j", "2", "-d", "out", "scripts",
            (char *)nullptr);
    _exit(127);
  }
  auto temps = [&] {
    std::string listing = dir_listing(dir + "/out");
    int n = 0;
    // Stepping at past each match makes the search go on behind it; without that the loop would
    // find the same name forever.
    for (std::size_t at = 0; (at = listing.find(".kelvara-render.", at)) != std::string::npos; at++) n++;
    return n;
  };
  // Waits for both temporary files to exist at once, up to 20000 sleeps of 500 microseconds, or
  // about ten seconds. Only then does the signal hit two workers that are both writing.
  for (int k = 0; k < 20000 && temps() < 2; k++) usleep(500);
  EXPECT_EQ(temps(), 2);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // The process must die of SIGTERM itself, not exit with a code after cleaning up, so that
  // whoever started it can see why it ended.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(dir_listing(dir + "/out"), before);
  EXPECT_EQ(read_file(dir + "/out/a.mrc.html"), "old");
}

// Signals at random moments of a -j 2 batch that replaces earlier outputs
// of many small scripts: whatever the moment, no temporary file is left.
TEST(Batch, SignalsAtRandomMomentsLeaveNoTemporaryFile) {
  std::string dir = make_temp_dir();
  fs::create_directories(dir + "/in");
  // Many tiny scripts mean many files created and put in place, so a random moment often falls
  // close to one of those steps.
  for (int k = 0; k < 1500; k++)
    write_file(dir + "/in/s" + std::to_string(k) + ".mrc", "alias a" + std::to_string(k) + " { echo -a $me }\r\n");
  // This full run serves twice: it leaves the outputs that the later runs replace, and its
  // duration sets the range from which the moments of the signals are drawn.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_render_in(dir, "-f html -j 2 -d out in").code, 0);
  const long whole_us =
      (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  auto temps_left = [&] {
    // rfind with position 0 can match only at the start of the name, so this tests for a prefix.
    for (const auto &e : fs::recursive_directory_iterator(dir + "/out"))
      if (e.path().filename().string().rfind(".kelvara-render.", 0) == 0) return true;
    return false;
  };
  // A fixed seed repeats the same random numbers in each run; the delays still scale with the
  // measured duration.
  std::srand(7);
  for (int round = 0; round < 20; round++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) == 0)
        execl(KELVARA_RENDER_BIN, KELVARA_RENDER_BIN, "-f", "html", "-j", "2", "-d", "out", "in", (char *)nullptr);
      _exit(127);
    }
    // The max keeps the remainder from dividing by zero. If the full run took 300000 microseconds,
    // the delay lies between 0 and 299999, so the signal may come before the exec or after the
    // batch has ended. The pid stays valid in either case, since the child has not been waited for
    // yet.
    usleep((useconds_t)(std::rand() % std::max(whole_us, 1L)));
    kill(pid, SIGTERM);
    int status = 0;
    // The status is not checked, because a batch that finished before its signal is a fair
    // outcome. The wait has to come before the look at the folder, or the process could still be
    // cleaning up.
    waitpid(pid, &status, 0);
    ASSERT_FALSE(temps_left()) << "round " << round;
  }
}

// Two scripts whose outputs would be one file: the first is written, the
// second reported.
TEST(Batch, TwoScriptsWithOneOutputPlace) {
  std::string dir = make_temp_dir();
  fs::create_directories(dir + "/x");
  fs::create_directories(dir + "/y");
  write_file(dir + "/x/a.mrc", "alias x\r\n");
  write_file(dir + "/y/a.mrc", "alias y\r\n");
  // A script named directly is written under its file name alone, so x/a.mrc and y/a.mrc both lead
  // to out/a.mrc.rtf. The order of the arguments decides which one gets it.
  RenderRun r = run_render_in(dir, "-f rtf -d out x/a.mrc y/a.mrc");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "kelvara-render: y/a.mrc: its output a.mrc.rtf is already that of x/a.mrc\n");
  EXPECT_EQ(read_file(dir + "/out/a.mrc.rtf"), run_render_in(dir, "-f rtf x/a.mrc").out);
}

// The regular files and links below dir/sub, by their paths below dir,
// sorted, one per line.
std::string files_below(const std::string &dir, const std::string &sub) {
  std::vector<std::string> paths;
  // With an error code the walk does not throw: a folder that is missing gives an empty list,
  // which then shows up as a difference in the comparison.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir + "/" + sub, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_directory looks through links, so the second test is what keeps a link to a folder in the
    // list. The walk itself does not descend into such links.
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    paths.push_back(it->path().string().substr(dir.size() + 1));
  }
  // Folders are read in no fixed order. The sort goes by bytes, so B.MRC comes before a.mrc in the
  // expected lists.
  std::sort(paths.begin(), paths.end());
  std::string s;
  for (const std::string &p : paths) s += p + "\n";
  return s;
}

// A folder 41 levels of 100-letter names deep: its path is longer than
// PATH_MAX from its 41st level on.
const std::string long_name(100, 'x');
// The path has 2 + 101 * levels characters: 4042 at 40 levels and 4143 at 41, with PATH_MAX at
// 4096 on Linux.
std::string deep_path(int levels) {
  std::string p = "in";
  for (int k = 0; k < levels; k++) p += "/" + long_name;
  return p;
}

// Walks of folders given to a batch: which scripts a folder gives, the
// folders and links it leaves out, outputs that would be inputs, names in
// messages, and what every row writes.
TEST(Batch, WalksOfTheFoldersGiven) {
  const std::string script = "alias a\r\n";
  // Ends in "&& " so that a row can append its own commands. The doubled backslashes leave \r\n
  // for the shell's printf to turn into a line ending.
  const std::string make_in = "mkdir in && printf 'alias a\\r\\n' > in/a.mrc && ";
  // The shell variable n gets a real escape character and a real line break. Messages and headers
  // must show them as \033 and \n, so that a name can neither control the terminal nor pass for a
  // line of its own, while the output file keeps the raw name.
  const std::string odd_name = "n=\"$(printf 'x\\033[2J\\nfake.mrc')\" && ";
  struct Row {
    const char *what;
    // Root may read files whatever their mode, so rows about missing permissions have to run as
    // another user.
    bool as_nobody;
    std::string setup, args;
    int code;
    // Compared in full, so an empty string demands that nothing at all is reported.
    std::string err;
    std::string listed;  // the folder whose files are compared with `files`
    std::string files;
    // In the rows about overwriting, this shows that the input survived: d/a.html must still hold
    // the script, not the page made from d/a. In the row with bytes 377 and 376, it shows that the
    // index page writes them as the UTF-8 characters U+00FF and U+00FE.
    std::string file = "", has = "";  // a file written and a part of it
    std::string out_has = "";
    bool limits_memory = false;  // AddressSanitizer cannot start under ulimit -v
  } rows[] = {
      {"upper-case extensions, and a summary of what was skipped", false,
       make_in + "cp in/a.mrc in/B.MRC && cp in/a.mrc in/c.Mrc && echo x > in/n.txt", "-f html -d out in", 0,
       "kelvara-render: skipped 1 file whose name does not match *.mrc (--include chooses)\n", "out",
       "out/B.MRC.html\nout/a.mrc.html\nout/c.Mrc.html\nout/index.html\n"},
      {"a pattern given is taken as written", false, make_in + "cp in/a.mrc in/B.MRC && echo x > in/n.txt",
       "--include='*.mrc' -f html -d out in", 0,
       "kelvara-render: skipped 2 files whose name does not match *.mrc (--include chooses)\n", "out",
       "out/a.mrc.html\nout/index.html\n"},
      {"an unreadable folder and an unreadable script, as another user", true,
       "chmod 777 . && " + make_in +
           "cp in/a.mrc in/z.mrc && cp in/a.mrc in/b.mrc && chmod 000 in/b.mrc && mkdir in/locked in/m && "
           "cp in/a.mrc in/locked/c.mrc && chmod 000 in/locked && cp in/a.mrc in/m/d.mrc",
       "-f html -d out in", 2,
       "kelvara-render: in/locked: cannot read the folder: Permission denied\n"
       "kelvara-render: in/b.mrc: Permission denied\n",
       "out", "out/a.mrc.html\nout/index.html\nout/m/d.mrc.html\nout/z.mrc.html\n"},
      {"a folder deeper than PATH_MAX", false,
       make_in + "cp in/a.mrc in/z.mrc && cd in && bash -c 'for k in $(seq 42); do mkdir " + long_name +
           " && cd " + long_name + " || exit 1; done; printf \"alias a\\r\\n\" > deep.mrc'",
       "-f runs -d out in", 2,
       "kelvara-render: " + deep_path(41) + ": cannot read the folder: File name too long\n", "out",
       "out/a.mrc.runs\nout/z.mrc.runs\n"},
      {"an output that is an input of the batch", false,
       "mkdir d && printf 'alias a\\r\\n' > d/a && cp d/a d/a.html", "-f html --include='*' -d d d", 2,
       "kelvara-render: d/a.html: the output of d/a would overwrite an input of the batch\n", "d",
       "d/a\nd/a.html\nd/a.html.html\nd/index.html\n", "d/a.html", script},
      {"the index page that is an input of the batch", false,
       "mkdir d && printf 'alias a\\r\\n' > d/a && cp d/a d/index.html", "-f html --include='a' -d d d d/index.html",
       2,
       "kelvara-render: d/index.html: the index page would overwrite an input of the batch\n"
       "kelvara-render: skipped 1 file whose name does not match a (--include chooses)\n",
       "d",
       "d/a\nd/a.html\nd/index.html\nd/index.html.html\n", "d/index.html", script},
      {"an output folder inside the folder walked is not walked", false,
       make_in + "mkdir -p in/out/sub && cp in/a.mrc in/out/old.mrc && cp in/a.mrc in/out/sub/s.mrc",
       "-f html -d in/out in", 0, "", "in",
       "in/a.mrc\nin/out/a.mrc.html\nin/out/index.html\nin/out/old.mrc\nin/out/sub/s.mrc\n"},
      {"a link out of the folders given is not followed", false,
       make_in + "printf 'alias s\\r\\n' > secret.mrc && ln -s ../secret.mrc in/leak.mrc && "
                 "ln -s a.mrc in/inner.mrc && mkdir other && ln -s ../in/a.mrc other/across.mrc",
       "-f runs -d out in other", 0,
       "kelvara-render: skipped 1 link to a file outside the folders given (--follow-links follows them)\n",
       "out", "out/a.mrc.runs\nout/across.mrc.runs\nout/inner.mrc.runs\n"},
      {"--follow-links follows it", false,
       make_in + "printf 'alias s\\r\\n' > secret.mrc && ln -s ../secret.mrc in/leak.mrc",
       "--follow-links -f runs -d out in", 0, "", "out", "out/a.mrc.runs\nout/leak.mrc.runs\n"},
      {"a link named on the command line is followed", false,
       make_in + "printf 'alias s\\r\\n' > secret.mrc && ln -s ../secret.mrc in/leak.mrc",
       "-f runs -d out in/leak.mrc", 0, "", "out", "out/leak.mrc.runs\n"},
      {"names with control characters in messages", false,
       "mkdir x y && " + odd_name + "printf 'alias a\\r\\n' > \"x/$n\" && cp \"x/$n\" \"y/$n\"",
       "-f html -d out x y", 2,
       "kelvara-render: y/x\\033[2J\\nfake.mrc: its output x\\033[2J\\nfake.mrc.html is already that of "
       "x/x\\033[2J\\nfake.mrc\n",
       "out", "out/index.html\nout/x\033[2J\nfake.mrc.html\n"},
      {"names with control characters in the headers of runs", false,
       "mkdir x && " + odd_name + "printf 'alias a\\r\\n' > \"x/$n\"", "x", 0, "", "x",
       "x/x\033[2J\nfake.mrc\n", "", "", "==> x/x\\033[2J\\nfake.mrc <==\n"},
      {"runs of several large scripts joined under a memory limit", false,
       make_in + "cp in/a.mrc in/z.mrc && yes 'alias a { echo -a $me & <b> %x [ $+ $1- ] }' | head -c 8000000 "
                 "> in/big1.mrc && cp in/big1.mrc in/big2.mrc && cp in/big1.mrc in/m3.mrc",
       "-f runs -j 2 in > /dev/null", 0, "", "in", "in/a.mrc\nin/big1.mrc\nin/big2.mrc\nin/m3.mrc\nin/z.mrc\n",
       "", "", "", true},
      {"a name that is not UTF-8 in the index page", false,
       make_in + "cp in/a.mrc \"in/$(printf 'a\\377\\376.mrc')\"", "-f html -d out in", 0, "", "out",
       "out/a.mrc.html\nout/a\377\376.mrc.html\nout/index.html\n", "out/index.html",
       ">a\xc3\xbf\xc3\xbe.mrc</a>"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // The trial call of runuser finds out whether switching users works here at all; where it does
    // not, the row is skipped with a note instead of failing.
    if (row.as_nobody && (geteuid() != 0 || std::system("runuser -u nobody -- true 2>/dev/null") != 0)) {
      std::cout << "skipped row: " << row.what << ": needs root and runuser\n";
      continue;
    }
#if defined(__SANITIZE_ADDRESS__)
    if (row.limits_memory) {
      std::cout << "skipped row: " << row.what << ": AddressSanitizer cannot start under a memory limit\n";
      continue;
    }
#endif
    std::string dir = make_temp_dir();
    // Lets the other user enter the folder, whatever mode it was created with.
    chmod(dir.c_str(), 0755);
    ASSERT_EQ(std::system(("cd '" + dir + "' && " + row.setup).c_str()), 0) << row.setup;
    // The limit is 200000 KiB of address space, for a batch whose three large scripts hold
    // 24,000,000 bytes before rendering. ulimit is a shell builtin and needs the "&&", while
    // runuser takes the program as its arguments.
    RenderRun r = run_render_in(dir, row.args, "",
                                row.as_nobody ? "runuser -u nobody --" : row.limits_memory ? "ulimit -v 200000 &&" : "");
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.err, row.err);
    // The complete listing catches outputs that should not exist as well as missing ones.
    EXPECT_EQ(files_below(dir, row.listed), row.files);
    if (!row.file.empty()) {
      EXPECT_NE(read_file(dir + "/" + row.file).find(row.has), std::string::npos);
    }
    if (!row.out_has.empty()) {
      EXPECT_NE(r.out.find(row.out_has), std::string::npos) << r.out;
    }
    std::system(("rm -rf '" + dir + "'").c_str());  // deep paths too
  }
}

}  // namespace
