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

// Reads at most this much per call, so that a text whose normalised length
// passes the limit is refused after one more block, not at its end.
enum { READ_BLOCK = 8 << 20 };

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

// Reads the file open as h, of size bytes from where it stands, whole into
// *text.
static t_load_result load_regular(HANDLE h, unsigned long long size, std::string *text, std::size_t max) {
  std::string raw;
  raw.resize((std::size_t)size);
  std::size_t n = 0;
  long long growth = 0;
  unsigned after_cr = 0;
  while (n < raw.size()) {
    DWORD got = 0;
    if (!ReadFile(h, raw.data() + n, (DWORD)std::min<std::size_t>(raw.size() - n, READ_BLOCK), &got, nullptr)) {
      errno = errno_of_last_error();
      return LOAD_READ_ERROR;
    }
    if (got == 0) return LOAD_SHORT_READ;
    growth += line_end_growth(raw.data() + n, got, &after_cr);
    n += got;
    if (raw.size() + (std::size_t)growth > max) return LOAD_TOO_LARGE;
  }
  if (growth == 0) {
    *text = std::move(raw);
  } else {
    std::string out = normalise_line_ends(raw.data(), raw.size());
    *text = std::move(out);
  }
  return LOAD_OK;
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
  // A leading byte-order mark is read past.
  char head[3];
  DWORD got = 0;
  if (size >= 3 && ReadFile(h, head, 3, &got, nullptr) && got == 3 && byte_order_mark_length(head, 3)) {
    size -= 3;
  } else {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return LOAD_READ_ERROR;
  }
  if (size == 0) return LOAD_EMPTY;
  if (size > max) return LOAD_TOO_LARGE;  // refused before reading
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
