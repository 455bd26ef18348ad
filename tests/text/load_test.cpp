// Loading a script: line-end normalisation and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelvara/load.h"
#include "test_support.h"

namespace {

TEST(Load, LineEndsBecomeCrLf) {
  struct { std::string in, out; } rows[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\n\r\n\r\rb", "a\r\n\r\n\r\n\r\nb"},
      {"\r", "\r\n"},
      {"\n\n", "\r\n\r\n"},
      {std::string("\0\xE9\t\n", 4), std::string("\0\xE9\t\r\n", 5)},
      {"no line end", "no line end"},
  };
  for (auto &r : rows) EXPECT_EQ(normalise_line_ends(r.in.data(), r.in.size()), r.out);
}

TEST(Load, ReadsWholeFileAndRefusesBadOnes) {
  std::string dir = make_temp_dir();
  write_file(dir + "/unix.mrc", "alias a\necho\n");
  write_file(dir + "/empty.mrc", "");
  std::string text = "untouched";
  EXPECT_EQ(load_script((dir + "/unix.mrc").c_str(), &text), LOAD_OK);
  EXPECT_EQ(text, "alias a\r\necho\r\n");
  EXPECT_EQ(text.c_str()[text.size()], '\0');

  text = "untouched";
  EXPECT_EQ(load_script((dir + "/empty.mrc").c_str(), &text), LOAD_EMPTY);
  EXPECT_EQ(load_script((dir + "/missing.mrc").c_str(), &text), LOAD_CANNOT_OPEN);
  EXPECT_EQ(load_script(dir.c_str(), &text), LOAD_CANNOT_OPEN);  // a directory
  EXPECT_EQ(text, "untouched");
}

// Files whose line ends are all CR LF are taken as they are; any other mix
// goes through the normalisation.
TEST(Load, FilesOfEveryLineEndMix) {
  std::string dir = make_temp_dir();
  struct { std::string in, out; } rows[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"a\r\n\nb", "a\r\n\r\nb"},
      {"\na", "\r\na"},
      {"a\r", "a\r\n"},
      {"x", "x"},
  };
  for (auto &r : rows) {
    write_file(dir + "/s.mrc", r.in);
    std::string text;
    ASSERT_EQ(load_script((dir + "/s.mrc").c_str(), &text), LOAD_OK);
    EXPECT_EQ(text, r.out);
  }
  // The check goes sixteen bytes at a time: each kind of line end placed
  // across the edges of those blocks, among good CR LF pairs.
  for (std::size_t at : {14, 15, 16, 17, 31, 32, 47}) {
    for (const char *end : {"\r\n", "\r", "\n", "\r\r\n", "\n\r"}) {
      std::string in = std::string(at, 'x') + end + "yy\r\n" + std::string(20, 'z') + "\r\n";
      write_file(dir + "/s.mrc", in);
      std::string text;
      ASSERT_EQ(load_script((dir + "/s.mrc").c_str(), &text), LOAD_OK);
      EXPECT_EQ(text, normalise_line_ends(in.data(), in.size())) << at << " " << end;
    }
  }
}

TEST(Load, TooLargeIsRefusedBeforeReading) {
  // Sparse files, nothing to read. At 1 TiB a loader that read before it
  // looked at the size could not even hold the bytes.
  const off_t sizes[] = {(off_t)LOAD_MAX + 1, (off_t)LOAD_MAX + 10, (off_t)1 << 40};
  std::string dir = make_temp_dir();
  for (off_t size : sizes) {
    SCOPED_TRACE(size);
    std::string path = dir + "/huge.mrc";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), size), 0);
    fclose(f);
    std::string text;
    EXPECT_EQ(load_script(path.c_str(), &text), LOAD_TOO_LARGE);
    EXPECT_TRUE(text.empty());
    unlink(path.c_str());
  }
}

}  // namespace
