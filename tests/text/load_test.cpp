// Loading a script: the byte-order mark, line-end normalisation and
// refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <type_traits>
#include <vector>

#include "kelvara/load.h"
#include "test_support.h"

using namespace kelvara;

// A load's result cannot be read as a truth value: `if (!load_script(...))`
// would take success for failure (LOAD_OK is 0), so it does not compile.
static_assert(!std::is_convertible_v<t_load_result, bool> && !std::is_convertible_v<t_load_result, int>);

namespace {

const std::string mark = "\xEF\xBB\xBF";  // the UTF-8 byte-order mark

TEST(Load, LineEndsBecomeCrLf) {
  struct {
    std::string in, out;
  } rows[] = {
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

// Line ends are looked for sixteen bytes at a time: each kind at every
// place of a block, and one right after another across a block's end.
TEST(Load, LineEndsAnywhereInABlockBecomeCrLf) {
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    for (std::size_t at = 0; at < 40; at++) {
      const std::string before(at, 'x'), after(at % 17, 'z');
      const std::string in = before + end + "y" + end + end + after;
      const std::string out = before + "\r\ny\r\n\r\n" + after;
      EXPECT_EQ(normalise_line_ends(in.data(), in.size()), out) << "end " << (int)end[0] << " at " << at;
    }
  }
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
  EXPECT_EQ(text, "untouched");
}

// Each refusal with the reason a message gives. A pipe with no writer and a
// device that never ends are refused unread: opening or reading them would
// block or never finish.
TEST(Load, RefusalsAndTheirReasons) {
  std::string dir = make_temp_dir();
  write_file(dir + "/empty.mrc", "");
  ASSERT_EQ(mkfifo((dir + "/pipe.mrc").c_str(), 0644), 0);
  struct {
    std::string path;
    t_load_result result;
    const char *reason;
  } rows[] = {
      {dir + "/missing.mrc", LOAD_CANNOT_OPEN, "No such file or directory"},
      {dir + "/empty.mrc/x", LOAD_CANNOT_OPEN, "Not a directory"},
      {dir, LOAD_CANNOT_OPEN, "Is a directory"},
      {dir + "/pipe.mrc", LOAD_NOT_REGULAR, "not a regular file"},
      {"/dev/zero", LOAD_NOT_REGULAR, "not a regular file"},
      {dir + "/empty.mrc", LOAD_EMPTY, "the file is empty"},
  };
  for (auto &r : rows) {
    std::string text = "untouched";
    errno = 0;
    t_load_result got = load_script(r.path.c_str(), &text);
    EXPECT_EQ(got, r.result) << r.path;
    EXPECT_EQ(load_error_text(got, errno), r.reason) << r.path;
    EXPECT_EQ(text, "untouched");
  }
}

// Reads bytes from a pipe that a second thread writes them to.
static t_load_result load_piped(const std::string &bytes, std::string *text, std::size_t max) {
  int p[2];
  if (pipe(p) != 0) return LOAD_READ_ERROR;
  std::thread writer([&] {
    sigset_t pipe_signal;  // a reader that stops early is EPIPE here
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(p[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += (std::size_t)n;
    }
    close(p[1]);
  });
  t_load_result rc = load_stream(p[0], text, max);
  close(p[0]);  // a writer still blocked gets EPIPE
  writer.join();
  return rc;
}

// Writes bytes into a pipe one at a time, each only once the reader has
// taken the one before, so that every read of load_stream gets one byte.
static t_load_result load_dripped(const std::string &bytes, std::string *text) {
  int p[2];
  if (pipe(p) != 0) return LOAD_READ_ERROR;
  std::thread writer([&] {
    for (char c : bytes) {
      if (write(p[1], &c, 1) != 1) break;
      int waiting = 1;
      while (ioctl(p[0], FIONREAD, &waiting) == 0 && waiting > 0) std::this_thread::yield();
    }
    close(p[1]);
  });
  t_load_result rc = load_stream(p[0], text);
  writer.join();
  close(p[0]);
  return rc;
}

// A leading UTF-8 byte-order mark is not part of the text, whichever way
// the bytes come: from the bytes in memory, a file, a stream in one piece
// or a byte at a time. Only the first three bytes can be the mark.
TEST(Load, LeadingByteOrderMarkIsDropped) {
  std::string dir = make_temp_dir();
  // Longer than a file's first read (64 KiB) and a stream's block.
  std::string long_text;
  for (int k = 0; long_text.size() < 200000; k++) long_text += "alias a" + std::to_string(k) + " { echo -a x }\r\n";
  std::string long_lf = long_text;
  long_lf.erase(std::remove(long_lf.begin(), long_lf.end(), '\r'), long_lf.end());
  struct {
    const char *what;
    std::string in, text;  // text "" : the load is LOAD_EMPTY
  } rows[] = {
      {"at the start", mark + "alias a {\n}\n", "alias a {\r\n}\r\n"},
      {"in the middle", "; a\r\n\xEF\xBB\xBF; b\r\n", "; a\r\n\xEF\xBB\xBF; b\r\n"},
      {"alone", "\xEF\xBB\xBF", ""},
      {"before a line end", "\xEF\xBB\xBF\n", "\r\n"},
      {"twice", "\xEF\xBB\xBF\xEF\xBB\xBF; x", "\xEF\xBB\xBF; x"},
      {"before Windows-1252 text", "\xEF\xBB\xBF; caf\xE9 \x93q\x94\r\n", "; caf\xE9 \x93q\x94\r\n"},
      {"two bytes of it", "\xEF\xBB; x", "\xEF\xBB; x"},
      {"two bytes alone", "\xEF\xBB", "\xEF\xBB"},
      {"other bytes", "\xEF\xBB\xBE; x", "\xEF\xBB\xBE; x"},
      {"before a long text", mark + long_text, long_text},
      {"before a long LF text", mark + long_lf, long_text},
      {"no mark, a long text", long_text, long_text},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    const t_load_result want = r.text.empty() ? LOAD_EMPTY : LOAD_OK;
    EXPECT_EQ(script_text(r.in.data(), r.in.size()), r.text);
    write_file(dir + "/s.mrc", r.in);
    std::string from_file = "untouched", from_pipe = "untouched", dripped = "untouched";
    EXPECT_EQ(load_script((dir + "/s.mrc").c_str(), &from_file), want);
    EXPECT_EQ(load_piped(r.in, &from_pipe, LOAD_MAX), want);
    std::vector<const std::string *> loaded = {&from_file, &from_pipe};
    // A long text a byte at a time would take seconds: long texts come in pieces only.
    if (r.in.size() < 1000) {
      EXPECT_EQ(load_dripped(r.in, &dripped), want);
      loaded.push_back(&dripped);
    }
    const std::string text = want == LOAD_OK ? r.text : "untouched";  // refused: left as it was
    for (const std::string *got : loaded) EXPECT_EQ(*got, text);
  }
}

// The limit holds for the normalised text, which LF-only and CR-only text
// outgrows and a leading mark falls short of: a text whose normalised length
// is the limit is taken, one byte more is refused, from a file and from a
// stream alike (a CR LF split between two reads of the stream counts once).
TEST(Load, LimitCountsTheNormalisedLength) {
  std::string dir = make_temp_dir();
  std::string split(65535, 'x');
  split += "\r\n\n";  // the CR LF across the stream's 64 KiB reads
  struct {
    const char *what;
    std::string in;
  } rows[] = {
      {"CR LF", "alias a\r\n echo\r\n"}, {"LF only", std::string(3000, '\n')},
      {"lone CR", "a\rb\r\rc\r"},        {"mixed", "a\r\n\nb\r\r\n\n\r"},
      {"across reads", split},           {"after a mark", mark + "a\nb\r"},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    std::string want = script_text(r.in.data(), r.in.size());
    write_file(dir + "/s.mrc", r.in);
    for (std::size_t max : {want.size(), want.size() - 1}) {
      t_load_result expect = max >= want.size() ? LOAD_OK : LOAD_TOO_LARGE;
      std::string from_file, from_pipe;
      EXPECT_EQ(load_script((dir + "/s.mrc").c_str(), &from_file, max), expect) << max;
      EXPECT_EQ(load_piped(r.in, &from_pipe, max), expect) << max;
      if (expect == LOAD_OK) {
        EXPECT_EQ(from_file, want);
        EXPECT_EQ(from_pipe, want);
      }
    }
  }
}

// A stream past the limit is refused as soon as it passes it, not at its
// end: the writer of an endless stream of line feeds finds its reader gone
// long before it has written its 16 MiB.
TEST(Load, StreamPastTheLimitIsRefusedWithoutReadingOn) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  const std::size_t total = 16 << 20;
  std::size_t sent = 0;
  std::thread writer([&] {
    std::string block(4096, '\n');
    while (sent < total) {
      ssize_t n = send(s[1], block.data(), block.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += (std::size_t)n;
    }
    close(s[1]);
  });
  std::string text;
  EXPECT_EQ(load_stream(s[0], &text, 100000), LOAD_TOO_LARGE);
  shutdown(s[0], SHUT_RDWR);
  writer.join();
  close(s[0]);
  EXPECT_LT(sent, total / 2);
  EXPECT_TRUE(text.empty());
}

// Files whose line ends are all CR LF are taken as they are; any other mix
// goes through the normalisation.
TEST(Load, FilesOfEveryLineEndMix) {
  std::string dir = make_temp_dir();
  struct {
    std::string in, out;
  } rows[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"a\r\n\nb", "a\r\n\r\nb"},
      {"\na", "\r\na"},
      {"a\r", "a\r\n"},
      {"x", "x"},
      {std::string(32, '\n'),
       [] {  // blocks full of bare line ends
         std::string crlf;
         for (int i = 0; i < 32; i++) crlf += "\r\n";
         return crlf;
       }()},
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
