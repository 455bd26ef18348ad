// Reading a file or a stream with the system's calls: bytes only. The text
// room makes a script's text from them (src/text/load.cpp); nothing here
// knows marks, line ends or limits.
#pragma once

#include <cstddef>

namespace kelvara {

// What an opened path is.
enum class t_input_kind { regular, folder, other };

// A file or stream open for reading. What it opened it closes when it goes,
// errno kept as it was.
class t_input_file {
 public:
  t_input_file() = default;
  ~t_input_file();
  t_input_file(const t_input_file &) = delete;
  t_input_file &operator=(const t_input_file &) = delete;

  // Opens path for reading without waiting for a writer (a pipe nobody
  // writes to does not hold the open), shared with other programs that
  // have it open; *kind tells what it is, and *size the size of a regular
  // file, whose reads then wait for their bytes as usual. False with errno
  // when it cannot be opened or looked at.
  bool open_file(const char *path, t_input_kind *kind, unsigned long long *size);
  // Opens the pipe or device at path without waiting for a writer; its
  // reads then wait for bytes. False with errno.
  bool open_stream(const char *path);
  // Reads from the open descriptor fd, which stays open.
  void use_descriptor(int fd);

  // The bytes from where a regular file stands to its end; false when it
  // is no regular file (a pipe, a terminal) or cannot be looked at.
  bool bytes_left(unsigned long long *left) const;
  // Reads up to n bytes into buf: how many, 0 at the end, -1 with errno
  // on an error. An interrupted read is read again; on Windows a pipe
  // whose writer has gone is at its end.
  long long read(char *buf, std::size_t n);

 private:
  int fd_ = -1;
  bool owned_ = false;       // fd_ is closed here
  [[maybe_unused]] void *handle_ = nullptr;  // Windows: the file open_file opened, read with its own calls
};

}  // namespace kelvara
