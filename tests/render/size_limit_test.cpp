// The largest script at the renderer's file path: LOAD_MAX and its
// neighbours, from the file on disk to the runs written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kelvara/load.h"
#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

TEST(SizeLimit, TheRendererTakesScriptsUpToTheLargestAndRefusesLonger) {
  // One variable token ("%%%...") to the end of the file, which the engine
  // passes sixteen bytes at a time (a sparse file reads as NULs, which it
  // takes two bytes a step): written once, one byte longer than the
  // largest, and cut shorter for each row.
  const std::string dir = make_temp_dir();
  const std::string path = dir + "/big.mrc";
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(8 << 20, '%');
    for (std::size_t left = LOAD_MAX + 1; left > 0;) {
      const std::size_t k = std::min(left, block.size());
      ASSERT_EQ(write(fd, block.data(), k), (ssize_t)k);
      left -= k;
    }
    close(fd);
  }
  // A run's line without its numbers: the variable's colours.
  write_file(dir + "/small.mrc", "%%%");
  const RenderRun small = run_render_in(dir, "small.mrc -f runs");
  ASSERT_EQ(small.out.rfind("0 3 ", 0), 0u) << small.out;
  const std::string colours = small.out.substr(4);

  const std::size_t sizes[] = {LOAD_MAX + 1, LOAD_MAX, LOAD_MAX - 1, LOAD_MAX - 2};
  for (std::size_t n : sizes) {
    SCOPED_TRACE(n);
    ASSERT_EQ(truncate(path.c_str(), (off_t)n), 0);
    const RenderRun r = run_render_in(dir, "big.mrc -f runs");
    if (n <= LOAD_MAX) {
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, "0 " + std::to_string(n) + " " + colours);
    } else {
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err,
                "kelvara-render: big.mrc: the file is too large (at most 2147483646 bytes, 2 GiB - 2, after "
                "line-end normalisation)\n");
      EXPECT_EQ(r.out, "");
    }
  }
  unlink(path.c_str());
}

}  // namespace
