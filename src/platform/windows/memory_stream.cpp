// The Windows form of platform/memory_stream.h. The C runtime has no
// stream into memory: the bytes go to a temporary file that the system
// removes once it is closed (and when the process ends, however it ends),
// and close_memory_stream reads them back into the caller's buffer.
#include "platform/memory_stream.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace kelvara {

namespace {

// Where each open stream's bytes are to go.
struct t_open_stream {
  std::FILE *file;
  char **buf;
  std::size_t *size;
};
std::mutex open_streams_mutex;
std::vector<t_open_stream> open_streams;

std::FILE *temporary_stream() {
  wchar_t dir[MAX_PATH + 1], path[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"kvr", 0, path)) return nullptr;
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(path);
    return nullptr;
  }
  const int fd = _open_osfhandle((intptr_t)h, _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE *f = _fdopen(fd, "w+b");
  if (!f) _close(fd);
  return f;
}

}  // namespace

std::FILE *open_memory_stream(char **buf, std::size_t *size) {
  std::FILE *f = temporary_stream();
  if (!f) return nullptr;
  try {
    std::lock_guard<std::mutex> lock(open_streams_mutex);
    open_streams.push_back({f, buf, size});
  } catch (...) {
    std::fclose(f);
    return nullptr;
  }
  *buf = nullptr;
  *size = 0;
  return f;
}

int close_memory_stream(std::FILE *f) {
  t_open_stream s{};
  {
    std::lock_guard<std::mutex> lock(open_streams_mutex);
    for (std::size_t k = 0; k < open_streams.size(); k++)
      if (open_streams[k].file == f) {
        s = open_streams[k];
        open_streams.erase(open_streams.begin() + (long)k);
        break;
      }
  }
  if (!s.file) return std::fclose(f);
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  const long long n = ok ? _filelengthi64(_fileno(f)) : -1;
  char *bytes = n >= 0 ? (char *)std::malloc((std::size_t)n + 1) : nullptr;
  ok = ok && bytes && std::fseek(f, 0, SEEK_SET) == 0 && std::fread(bytes, 1, (std::size_t)n, f) == (std::size_t)n;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::free(bytes);
    return EOF;
  }
  bytes[n] = '\0';
  *s.buf = bytes;
  *s.size = (std::size_t)n;
  return 0;
}

}  // namespace kelvara
