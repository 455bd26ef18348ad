// Reading a script from a file or an open descriptor with the Windows
// calls: the path in UTF-8, opened by its UTF-16 name; its text is made as
// text/script_text.cpp makes it.
#include "kelvara/load.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/read_file.h"
#include "platform/windows/wide.h"
#include "text/line_ends.h"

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

// Reads the file open as h, of size bytes, whole into *text.
static t_load_result load_regular(HANDLE h, unsigned long long size, std::string *text, std::size_t max) {
  t_file_text file(max);
  if (!file.expect(size)) return LOAD_TOO_LARGE;
  while (!file.whole()) {
    DWORD got = 0;
    if (!ReadFile(h, file.block(), (DWORD)file.block_size(), &got, nullptr)) {
      errno = errno_of_last_error();
      return LOAD_READ_ERROR;
    }
    if (got == 0) return LOAD_SHORT_READ;
    if (!file.take(got)) return LOAD_TOO_LARGE;
  }
  return file.finish(text);
}

static t_load_result load_open_file(HANDLE h, std::string *text, std::size_t max) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK) return LOAD_NOT_REGULAR;
  if (!GetFileInformationByHandle(h, &info)) {
    errno = errno_of_last_error();
    return LOAD_CANNOT_OPEN;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    errno = EISDIR;
    return LOAD_CANNOT_OPEN;
  }
  unsigned long long size = (unsigned long long)info.nFileSizeHigh << 32 | info.nFileSizeLow;
  return load_regular(h, size, text, max);
}

t_load_result load_script(const char *path, std::string *text, std::size_t max) {
  // Shared for every use, as a file another program has open for writing
  // is read on POSIX; a folder opens (for the message that it is one).
  HANDLE h = CreateFileW(wide_of_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_of_last_error();
    return LOAD_CANNOT_OPEN;
  }
  t_load_result rc;
  try {
    rc = load_open_file(h, text, max);
  } catch (const std::bad_alloc &) {
    rc = LOAD_NO_MEMORY;
  }
  int e = errno;
  CloseHandle(h);
  errno = e;
  return rc;
}

static t_load_result load_from(int fd, std::string *text, std::size_t max) {
  t_stream_text stream(max);
  struct _stati64 st;
  if (_fstati64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) {  // a redirected file: its size is known
    long long at = _telli64(fd);
    std::size_t left = st.st_size > at && at >= 0 ? (std::size_t)(st.st_size - at) : 0;
    if (!stream.expect(left)) return LOAD_TOO_LARGE;  // even without a mark at its start
  }
  for (;;) {
    int got = _read(fd, stream.block(), (unsigned)stream.block_size());
    if (got < 0 && errno == EPIPE) break;  // a pipe whose writer has gone: its end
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
  // A named pipe's client end does not wait for the server's writes to begin.
  HANDLE h = CreateFileW(wide_of_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_of_last_error();
    return LOAD_READ_ERROR;
  }
  const int in = _open_osfhandle((intptr_t)h, _O_RDONLY | _O_BINARY);
  if (in < 0) {
    CloseHandle(h);
    return LOAD_READ_ERROR;
  }
  t_load_result rc = load_stream(in, text);
  int saved = errno;
  _close(in);
  errno = saved;
  return rc;
}

}  // namespace kelvara
