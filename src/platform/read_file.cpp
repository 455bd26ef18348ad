// Reading a script from a file or an open descriptor, with the system's
// calls; its text is made as text/script_text.cpp makes it.
#include "kelvara/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/read_file.h"
#include "text/line_ends.h"

namespace kelvara {

// Reads the regular file open as fd, of size bytes, whole into *text.
static t_load_result load_regular(int fd, off_t size, std::string *text, std::size_t max) {
  t_file_text file(max);
  if (!file.expect((unsigned long long)size)) return LOAD_TOO_LARGE;
  while (!file.whole()) {
    ssize_t got = read(fd, file.block(), file.block_size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LOAD_READ_ERROR;
    if (got == 0) return LOAD_SHORT_READ;
    if (!file.take((std::size_t)got)) return LOAD_TOO_LARGE;
  }
  return file.finish(text);
}

static t_load_result load_open_file(int fd, std::string *text, std::size_t max) {
  struct stat st;
  if (fstat(fd, &st) != 0) return LOAD_CANNOT_OPEN;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return LOAD_CANNOT_OPEN;
  }
  if (!S_ISREG(st.st_mode)) return LOAD_NOT_REGULAR;
  // Opened without blocking so that a pipe could not hold the open; a
  // regular file is read with ordinary reads (O_NONBLOCK is the only status
  // flag it was opened with).
  fcntl(fd, F_SETFL, 0);
  return load_regular(fd, st.st_size, text, max);
}

t_load_result load_script(const char *path, std::string *text, std::size_t max) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LOAD_CANNOT_OPEN;
  t_load_result rc;
  try {
    rc = load_open_file(fd, text, max);
  } catch (const std::bad_alloc &) {
    rc = LOAD_NO_MEMORY;
  }
  int e = errno;
  close(fd);
  errno = e;
  return rc;
}

static t_load_result load_from(int fd, std::string *text, std::size_t max) {
  t_stream_text stream(max);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {  // a redirected file: its size is known
    off_t at = lseek(fd, 0, SEEK_CUR);
    std::size_t left = st.st_size > at && at >= 0 ? (std::size_t)(st.st_size - at) : 0;
    if (!stream.expect(left)) return LOAD_TOO_LARGE;  // even without a mark at its start
  }
  for (;;) {
    ssize_t got = read(fd, stream.block(), stream.block_size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LOAD_READ_ERROR;
    if (got == 0) break;
    if (!stream.take((std::size_t)got)) return LOAD_TOO_LARGE;
  }
  return stream.finish(text);
}

t_load_result load_stream(int fd, std::string *text, std::size_t max) {
  try {
    return load_from(fd, text, max);
  } catch (const std::bad_alloc &) {
    return LOAD_NO_MEMORY;
  }
}

t_load_result load_named_stream(const char *path, std::string *text) {
  int in = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return LOAD_READ_ERROR;
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  t_load_result rc = load_stream(in, text);
  int saved = errno;
  close(in);
  errno = saved;
  return rc;
}

}  // namespace kelvara
