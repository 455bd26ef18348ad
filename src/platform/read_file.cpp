// Reading a file or a stream with the POSIX calls.
#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvara {

t_input_file::~t_input_file() {
  if (!owned_) return;
  const int e = errno;
  close(fd_);
  errno = e;
}

bool t_input_file::open_file(const char *path, t_input_kind *kind, unsigned long long *size) {
  fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  owned_ = true;
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  *kind = S_ISDIR(st.st_mode) ? t_input_kind::folder : S_ISREG(st.st_mode) ? t_input_kind::regular : t_input_kind::other;
  *size = S_ISREG(st.st_mode) ? (unsigned long long)st.st_size : 0;
  // Opened without blocking so that a pipe could not hold the open; a
  // regular file is read with ordinary reads (O_NONBLOCK is the only status
  // flag it was opened with).
  if (*kind == t_input_kind::regular) fcntl(fd_, F_SETFL, 0);
  return true;
}

bool t_input_file::open_stream(const char *path) {
  fd_ = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  owned_ = true;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return true;
}

void t_input_file::use_descriptor(int fd) { fd_ = fd; }

bool t_input_file::bytes_left(unsigned long long *left) const {
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  *left = st.st_size > at && at >= 0 ? (unsigned long long)(st.st_size - at) : 0;
  return true;
}

long long t_input_file::read(char *buf, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, buf, n);
    if (got < 0 && errno == EINTR) continue;
    return (long long)got;
  }
}

}  // namespace kelvara
