// The loaders at the largest text and its neighbours (LOAD_MAX - 2 to
// LOAD_MAX + 1), with a byte-order mark and with line ends that
// normalising makes longer, from sparse files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kelvara/load.h"
#include "test_support.h"

using namespace kelvara;

namespace {

// A sparse file of `size` bytes, with `head` at its start and `tail` at its
// end.
void make_sparse(const std::string &path, std::size_t size, const std::string &head, const std::string &tail) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (off_t)size), 0);
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), (ssize_t)head.size());
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), (off_t)(size - tail.size())), (ssize_t)tail.size());
  close(fd);
}

TEST(SizeLimit, TheLoadersTakeTextsUpToTheLargestAfterNormalisation) {
  // The limit is on the text: without a leading byte-order mark, line ends
  // made CR LF. Each file is read by load_script and, opened, by
  // load_stream where the row is at the limit (each load of 2 GiB takes
  // some seconds).
  const std::string mark = "\xEF\xBB\xBF";
  struct {
    const char *what;
    std::size_t file_size;
    std::string head, tail;
    std::size_t text_size;  // 0: refused
    bool as_stream;
  } rows[] = {
      {"the largest - 2", LOAD_MAX - 2, "", "x", LOAD_MAX - 2, false},
      {"the largest - 1", LOAD_MAX - 1, "", "x", LOAD_MAX - 1, false},
      {"the largest", LOAD_MAX, "", "x", LOAD_MAX, true},
      {"one more", LOAD_MAX + 1, "", "x", 0, true},
      {"the largest with a mark before it", LOAD_MAX + 3, mark, "x", LOAD_MAX, true},
      {"one more with a mark before it", LOAD_MAX + 4, mark, "x", 0, true},
      {"a bare LF making the largest", LOAD_MAX - 1, "", "\n", LOAD_MAX, true},
      {"a bare LF making one more", LOAD_MAX, "", "\n", 0, true},
      {"a lone CR at the end making one more", LOAD_MAX, "", "\r", 0, false},
  };
  const std::string path = make_temp_dir() + "/s.mrc";
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    make_sparse(path, r.file_size, r.head, r.tail);
    const t_load_result want = r.text_size ? LOAD_OK : LOAD_TOO_LARGE;
    std::string text;
    EXPECT_EQ(load_script(path.c_str(), &text), want);
    EXPECT_EQ(text.size(), r.text_size);
    if (r.text_size) {
      EXPECT_EQ(text.back(), r.tail == "\n" ? '\n' : 'x');
      EXPECT_EQ(text[0], 0);  // the mark dropped
    }
    text = std::string();
    if (!r.as_stream) continue;
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(load_stream(fd, &text), want);
    EXPECT_EQ(text.size(), r.text_size);
    close(fd);
  }
  unlink(path.c_str());
}

}  // namespace
