// A trace log that cannot be created or written whole fails the render: exit
// 2, one line naming the log and the reason, and no output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "render_support.h"
#include "script_gen.h"
#include "test_support.h"

using namespace kelvara;

namespace {

// A 1 MiB tmpfs mounted on a directory for the life of the value, when this
// process may mount one (root); read-only when asked.
struct SmallFileSystem {
  std::string dir;
  bool mounted = false;
  SmallFileSystem(const std::string &d, bool read_only) : dir(d) {
    std::string cmd = std::string("mount -t tmpfs -o ") + (read_only ? "ro," : "") +
                      "size=1m kelvara-test '" + dir + "' 2>/dev/null";
    mounted = std::system(cmd.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted) (void)std::system(("umount '" + dir + "'").c_str());
  }
};

TEST(RenderTraceLog, ALogThatCannotBeWrittenFailsTheRenderAndKeepsNoOutput) {
  std::string dir = make_temp_dir();
  std::string script;
  t_gen_opts opts = {2, 128 << 10, 0};  // its log is over 2 MiB
  gen_script(&script, &opts);
  write_file(dir + "/a.mrc", script);
  for (const char *sub : {"full", "ro", "locked"}) ASSERT_EQ(mkdir((dir + "/" + sub).c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir + "/locked").c_str(), 0555), 0);
  SmallFileSystem full(dir + "/full", false), read_only(dir + "/ro", true);

  struct {
    std::string log;
    const char *reason;
    bool possible;  // what the row needs is there
  } rows[] = {
      {"/dev/full", "No space left on device", true},
      {"full/t.log", "No space left on device", full.mounted},
      {"ro/t.log", "Read-only file system", read_only.mounted},
      {"locked/t.log", "Permission denied", geteuid() != 0},  // root writes there
  };
  for (auto &row : rows) {
    SCOPED_TRACE(row.log);
    if (!row.possible) {
      std::printf("(row %s left out: it needs root, or a user other than root)\n", row.log.c_str());
      continue;
    }
    const std::string message =
        "kelvara-render: " + row.log + ": cannot write the trace log: " + row.reason + "\n";
    for (const char *args : {"a.mrc --format html -o out.html --trace ", "a.mrc --trace "}) {
      SCOPED_TRACE(args);
      RenderRun r = run_render_in(dir, args + row.log);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, message);
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir_listing(dir), "a.mrc full locked ro ");  // no output, no temporary file
  }
}

}  // namespace
