// Reading a file or a stream with the Windows calls: the path in UTF-8,
// opened by its UTF-16 name; a file read with ReadFile, a stream through
// the C runtime's descriptor.
#include "platform/read_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/windows/wide.h"

namespace kelvara {

// errno for the last Windows error.
static int errno_of_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

t_input_file::~t_input_file() {
  const int e = errno;
  if (handle_) CloseHandle((HANDLE)handle_);
  if (owned_) _close(fd_);
  errno = e;
}

bool t_input_file::open_file(const char *path, t_input_kind *kind, unsigned long long *size) {
  // Shared for every use, as a file another program has open for writing
  // is read on POSIX; a folder opens (for the message that it is one).
  HANDLE h = CreateFileW(wide_of_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_of_last_error();
    return false;
  }
  handle_ = h;
  *size = 0;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    *kind = t_input_kind::other;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    errno = errno_of_last_error();
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    *kind = t_input_kind::folder;
    return true;
  }
  *kind = t_input_kind::regular;
  *size = (unsigned long long)info.nFileSizeHigh << 32 | info.nFileSizeLow;
  return true;
}

bool t_input_file::open_stream(const char *path) {
  // A named pipe's client end does not wait for the server's writes to begin.
  HANDLE h = CreateFileW(wide_of_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_of_last_error();
    return false;
  }
  fd_ = _open_osfhandle((intptr_t)h, _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(h);
    return false;
  }
  owned_ = true;
  return true;
}

void t_input_file::use_descriptor(int fd) { fd_ = fd; }

bool t_input_file::bytes_left(unsigned long long *left) const {
  struct _stati64 st;
  if (_fstati64(fd_, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
  const long long at = _telli64(fd_);
  *left = st.st_size > at && at >= 0 ? (unsigned long long)(st.st_size - at) : 0;
  return true;
}

long long t_input_file::read(char *buf, std::size_t n) {
  if (handle_) {
    DWORD got = 0;
    if (!ReadFile((HANDLE)handle_, buf, (DWORD)n, &got, nullptr)) {
      errno = errno_of_last_error();
      return -1;
    }
    return got;
  }
  const int got = _read(fd_, buf, (unsigned)n);
  if (got < 0 && errno == EPIPE) return 0;  // a pipe whose writer has gone: its end
  return got;
}

}  // namespace kelvara
