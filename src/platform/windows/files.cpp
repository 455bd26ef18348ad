// The Windows form of platform/files.h. A file's identity is its volume's
// serial number and its file index; paths are UTF-8, opened by their
// UTF-16 names. A file is replaced by writing a temporary file beside it,
// flushing it to the disk, and moving it over the target with MoveFileExW
// and write-through. A target that another program
// holds open without sharing its deletion cannot be replaced: the commit
// fails with EACCES, the target keeps its content and the temporary file
// goes. Windows has no unnamed files, so a new output is written under a
// temporary name too.
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/ending_signals.h"
#include "platform/windows/wide.h"

namespace kelvara {

namespace {

// errno for the last Windows error.
int errno_of_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}

bool fail_with(int e) {
  errno = e;
  return false;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The folder and the last component of path; false when it ends in a
// separator (a folder).
bool split_path(const std::string &path, std::string *dir, std::string *base) {
  std::size_t at = path.find_last_of("\\/");
  // A drive's own folder: C:name is C: and name.
  if (at == std::string::npos && path.size() >= 2 && path[1] == ':') at = 1;
  if (at == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    *dir = path.substr(0, at + 1);  // keeps C:\ and \ whole
    if (dir->size() > 1 && is_separator(dir->back()) && !(dir->size() == 3 && (*dir)[1] == ':')) dir->pop_back();
    *base = path.substr(at + 1);
  }
  return !base->empty();
}

// What a path or a handle names: its volume and file index, whether it is
// a folder or a file on a disk.
struct t_identity {
  bool exists = false;
  bool folder = false;
  bool disk = false;  // a file on a disk, not a device or a pipe
  DWORD volume = 0;
  unsigned long long index = 0;
  std::wstring name;  // the last component when it does not exist
};

bool identity_of_handle(HANDLE h, t_identity *id) {
  BY_HANDLE_FILE_INFORMATION info;
  id->disk = GetFileType(h) == FILE_TYPE_DISK;
  if (!id->disk || !GetFileInformationByHandle(h, &info)) return id->exists = !id->disk && h != INVALID_HANDLE_VALUE;
  id->exists = true;
  id->folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  id->volume = info.dwVolumeSerialNumber;
  id->index = (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow;
  return true;
}

// The identity of what path names, links followed; false when nothing.
bool identity_of_path(const std::string &path, t_identity *id) {
  HANDLE h = CreateFileW(wide_of_utf8(path.c_str()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = identity_of_handle(h, id);
  CloseHandle(h);
  return ok;
}

// Which file a path to be written names: the file when it exists, else its
// folder and its name (compared without regard to case, as Windows names).
bool output_identity(const char *path, t_identity *id) {
  if (identity_of_path(path, id)) return true;
  std::string dir, base;
  if (!split_path(path, &dir, &base) || !identity_of_path(dir, id) || !id->folder) return false;
  *id = t_identity{false, false, true, id->volume, id->index, wide_of_utf8(base.c_str())};
  return true;
}

bool same_name(const std::wstring &a, const std::wstring &b) {
  return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// The stream that writes to the file open as fd; unbuffered, as on POSIX:
// the writers hand it blocks of up to a megabyte.
std::FILE *stream_of(int fd) {
  std::FILE *f = _fdopen(fd, "wb");
  if (f) setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

// Moves the complete file from over to, which it replaces when it exists,
// written through to the disk before it returns. (ReplaceFileW, which would
// also keep the target's attributes, fails under Wine on a plain
// replacement.)
bool move_over(const std::wstring &from, const std::wstring &to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  const int e = errno_of_last_error();
  // Still there: held open by another program without sharing, or not
  // ours to replace (the system's reasons vary: "not found" among them).
  if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES && e != ENOSPC) return fail_with(EACCES);
  return fail_with(e);
}

}  // namespace

int same_output(const char *a, const char *b) {
  t_identity x, y;
  if (!output_identity(a, &x) || !output_identity(b, &y)) return 0;
  return x.exists == y.exists && x.disk && !x.folder && x.volume == y.volume && x.index == y.index &&
         same_name(x.name, y.name);
}

int is_open_file(const char *path, int fd) {
  t_identity p, f;
  HANDLE h = (HANDLE)_get_osfhandle(fd);
  if (h == INVALID_HANDLE_VALUE || !identity_of_handle(h, &f) || !f.disk || f.folder) return 0;
  if (!identity_of_path(path, &p)) return 0;
  return p.volume == f.volume && p.index == f.index;
}

int same_file(const char *a, const char *b) {
  t_identity x, y;
  if (!identity_of_path(a, &x) || !identity_of_path(b, &y) || !x.disk) return 0;
  return x.volume == y.volume && x.index == y.index;
}

int same_open_file(int a, int b) {
  t_identity x, y;
  HANDLE ha = (HANDLE)_get_osfhandle(a), hb = (HANDLE)_get_osfhandle(b);
  if (ha == INVALID_HANDLE_VALUE || hb == INVALID_HANDLE_VALUE) return 0;
  if (!identity_of_handle(ha, &x) || !identity_of_handle(hb, &y) || !x.disk || x.folder) return 0;
  return x.volume == y.volume && x.index == y.index;
}

void replacement_discard(t_replacement *o) {
  if (o->file) std::fclose(o->file);
  o->file = nullptr;
  if (!o->temp.empty()) DeleteFileW(wide_of_utf8(o->temp.c_str()).c_str());
  o->temp.clear();
  temp_forget(&o->slot);
}

bool replacement_is_staged(const t_replacement *o) { return !o->temp.empty(); }

bool replacement_open(t_replacement *o, const char *path, bool *at_link) {
  *at_link = false;
  o->target = path;
  const std::wstring wide = wide_of_utf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
    if (GetLastError() == ERROR_PATH_NOT_FOUND) return fail_with(ENOENT);
  }
  if (exists) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail_with(EISDIR);
    // Refused as a read-only file is: not writable.
    if (attributes & FILE_ATTRIBUTE_READONLY) return fail_with(EACCES);
    t_identity id;
    if (identity_of_path(path, &id) && !id.disk) {  // a device (NUL, CON, a pipe): written directly
      if (!(o->file = _wfopen(wide.c_str(), L"wb"))) return fail_with(errno);
      return true;
    }
  }
  std::string dir, base;
  if (!split_path(o->target, &dir, &base)) return fail_with(EISDIR);
  std::string tmpl = dir + "\\.kelvara-render.XXXXXX";
  int fd = temp_create(&tmpl, &o->slot);
  if (fd < 0) return fail_with(errno);
  o->temp = tmpl;
  if (!(o->file = stream_of(fd))) {
    int e = errno;
    _close(fd);
    replacement_discard(o);
    return fail_with(e);
  }
  return true;
}

bool replacement_commit(t_replacement *o) {
  // errno still holds the reason of a write that failed earlier.
  bool ok = std::fflush(o->file) == 0 && !std::ferror(o->file);
  int e = errno;
  // On the disk before it takes the target's place.
  if (ok && !o->temp.empty() && !FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(o->file)))) {
    ok = false;
    e = errno_of_last_error();
  }
  if (std::fclose(o->file) != 0 && ok) {
    ok = false;
    e = errno;
  }
  o->file = nullptr;
  if (ok && !o->temp.empty()) {
    ok = move_over(wide_of_utf8(o->temp.c_str()), wide_of_utf8(o->target.c_str()));
    e = errno;
  }
  if (!ok) {
    replacement_discard(o);
    errno = e ? e : EIO;
    return false;
  }
  o->temp.clear();
  temp_forget(&o->slot);
  return true;
}

bool file_beside_open(t_file_beside *t, const char *path) {
  std::string dir, base;
  if (path) {
    t->path = path;
    if (!split_path(path, &dir, &base)) return fail_with(EISDIR);
    const DWORD attributes = GetFileAttributesW(wide_of_utf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail_with(EISDIR);
    t_identity id;
    if (attributes != INVALID_FILE_ATTRIBUTES && identity_of_path(path, &id) && !id.disk) {
      t->direct = true;  // a device or a pipe is written directly, never replaced
      return true;
    }
  } else {
    wchar_t temp_dir[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, temp_dir)) return fail_with(ENOENT);
    dir = utf8_of_wide(temp_dir);
    if (!dir.empty() && is_separator(dir.back())) dir.pop_back();
  }
  std::string tmpl = dir + "\\.kelvara-trace.XXXXXX";
  int fd = temp_create(&tmpl, &t->slot);
  if (fd < 0) return fail_with(errno);
  t->temp = tmpl;
  _close(fd);  // written by name
  return true;
}

const char *file_beside_name(const t_file_beside *t) { return t->direct ? t->path.c_str() : t->temp.c_str(); }

std::FILE *file_beside_write(const char *name) {
  HANDLE h = CreateFileW(wide_of_utf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_of_last_error();
    return nullptr;
  }
  int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE *f = _fdopen(fd, "wb");
  if (!f) {
    const int e = errno;
    _close(fd);
    errno = e;
  }
  return f;
}

bool file_beside_put_in_place(t_file_beside *t) {
  if (t->direct) return true;
  const bool ok = move_over(wide_of_utf8(t->temp.c_str()), wide_of_utf8(t->path.c_str()));
  const int e = errno;
  if (!ok) file_beside_discard(t);
  t->temp.clear();
  temp_forget(&t->slot);
  errno = e;
  return ok;
}

void file_beside_discard(t_file_beside *t) {
  if (!t->temp.empty()) DeleteFileW(wide_of_utf8(t->temp.c_str()).c_str());
  t->temp.clear();
  temp_forget(&t->slot);
}

}  // namespace kelvara
