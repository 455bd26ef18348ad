// The Windows form of platform/folders.h: folders read with
// FindFirstFileW, a file's identity from its handle (the volume's serial
// number and the file index), links and junctions as reparse points,
// patterns matched here (Windows has no fnmatch).
#include "platform/folders.h"

#include <windows.h>

#include <cerrno>
#include <cwctype>

#include "platform/windows/wide.h"

namespace kelvara {

namespace {

// Lists a folder entry by entry, gives files and folders a key to compare them by, and matches
// names against shell patterns. A reader is opened first, then asked for entries until next
// returns false; open already fetches the first entry, which next hands out. Links are reported as
// links, and follow tells whether one leads to a folder. Keys, real paths and followed links all
// go through open_for_identity, which asks for no read or write access, shares everything with
// other programs, follows links, and needs FILE_FLAG_BACKUP_SEMANTICS to open folders.
HANDLE open_for_identity(const std::wstring &path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool key_of_handle(HANDLE h, t_file_key *key) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  *key = {(std::uint64_t)info.dwVolumeSerialNumber,
          (std::uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow};
  return true;
}

bool key_of_wide(const std::wstring &path, t_file_key *key) {
  HANDLE h = open_for_identity(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = key_of_handle(h, key);
  CloseHandle(h);
  return ok;
}

// Shell patterns over UTF-8 names: * any run, ? one character, [...] one
// of a set (with ranges and ! or ^ for its complement), \ nothing special
// (a path separator on Windows). Characters are compared as UTF-16 units
// after folding case when asked.
bool match_from(const wchar_t *p, const wchar_t *n, bool any_case) {
  auto same = [&](wchar_t a, wchar_t b) { return any_case ? std::towlower(a) == std::towlower(b) : a == b; };
  while (*p) {
    if (*p == L'*') {
      while (*p == L'*') p++;
      if (!*p) return true;
      // Tries the rest of the pattern at each remaining position: *b against aab fails at aab and
      // ab, then matches at b. The empty tail needs no try, since what follows the star takes at
      // least one character.
      for (; *n; n++)
        if (match_from(p, n, any_case)) return true;
      return false;
    }
    // The pattern still wants a character here; the steps below read *n and advance n relying on
    // this check.
    if (!*n) return false;
    if (*p == L'?') {
      p++, n++;
      continue;
    }
    if (*p == L'[') {
      const wchar_t *q = p + 1;
      const bool negate = *q == L'!' || *q == L'^';
      if (negate) q++;
      bool found = false;
      const wchar_t *start = q;
      // A ] right after the opening (or after ! or ^) is a member of the set, so []a] matches ] or
      // a.
      while (*q && (*q != L']' || q == start)) {
        wchar_t lo = *q, hi = *q;
        // A - just before the closing bracket is no range: [a-] holds a and -.
        if (q[1] == L'-' && q[2] && q[2] != L']') {
          hi = q[2];
          q += 2;
        }
        const wchar_t c = any_case ? (wchar_t)std::towlower(*n) : *n;
        // Both ends are folded like the name's character, so [A-C] takes b when case is ignored.
        const wchar_t l = any_case ? (wchar_t)std::towlower(lo) : lo, h = any_case ? (wchar_t)std::towlower(hi) : hi;
        if (c >= l && c <= h) found = true;
        q++;
      }
      if (*q == L']') {
        // With [!a] against a, found and negate are both true, so the match fails; against b they
        // differ and it goes on.
        if (found == negate) return false;
        p = q + 1, n++;
        continue;
      }
      // no closing bracket: the [ stands for itself
    }
    if (!same(*p, *n)) return false;
    p++, n++;
  }
  return !*n;
}

}  // namespace

bool file_key_of(const char *path, t_file_key *key) { return key_of_wide(wide_of_utf8(path), key); }

bool is_folder(const char *path) {
  if (path[0] == '-' && path[1] == '\0') return false;
  const DWORD a = GetFileAttributesW(wide_of_utf8(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string real_path(const char *path) {
  HANDLE h = open_for_identity(wide_of_utf8(path));
  if (h == INVALID_HANDLE_VALUE) return "";
  wchar_t buf[32768];
  const DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  // A result of the buffer's size or more is the length needed, not a path that was written.
  if (n == 0 || n >= 32768) return "";
  std::wstring s(buf, n);
  // Tested before the shorter prefix, which also fits network paths and would leave
  // UNC\host\share.
  if (s.rfind(L"\\\\?\\UNC\\", 0) == 0) s = L"\\\\" + s.substr(8);  // \\?\UNC\host\share: \\host\share
  else if (s.rfind(L"\\\\?\\", 0) == 0) s = s.substr(4);
  return utf8_of_wide(s.c_str());
}

bool name_matches(const char *pattern, const char *name, bool any_case) {
  return match_from(wide_of_utf8(pattern).c_str(), wide_of_utf8(name).c_str(), any_case);
}

struct t_folder_reader::t_state {
  std::wstring path;  // the folder, ending in a separator
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry;
  bool first = false;  // entry holds the first entry, not yet given
  // Owns the text that next hands out, so that pointer holds only until next stores another name
  // or the reader goes.
  std::string name;
};

t_folder_reader::t_folder_reader() : state_(new t_state) {}

t_folder_reader::~t_folder_reader() {
  if (state_->find != INVALID_HANDLE_VALUE) FindClose(state_->find);
}

bool t_folder_reader::open(const std::string &path) {
  state_->path = wide_of_utf8(path.c_str());
  if (!state_->path.empty() && state_->path.back() != L'\\' && state_->path.back() != L'/') state_->path += L'\\';
  const DWORD a = GetFileAttributesW(state_->path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = a == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return false;
  }
  state_->find = FindFirstFileExW((state_->path + L"*").c_str(), FindExInfoBasic, &state_->entry,
                                  FindExSearchNameMatch, nullptr, 0);
  // No entry at all still counts as success: find stays invalid, and next reports the end at once.
  if (state_->find == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
  }
  state_->first = state_->find != INVALID_HANDLE_VALUE;
  return true;
}

bool t_folder_reader::next(const char **name, t_entry_kind *kind) {
  for (;;) {
    // Cleared so that after a false return the caller can tell the end (0) from a failed read
    // (EIO).
    errno = 0;
    if (state_->find == INVALID_HANDLE_VALUE) return false;
    if (!state_->first && !FindNextFileW(state_->find, &state_->entry)) {
      if (GetLastError() != ERROR_NO_MORE_FILES) errno = EIO;
      return false;
    }
    state_->first = false;
    const wchar_t *n = state_->entry.cFileName;
    if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'))) continue;
    state_->name = utf8_of_wide(n);
    // The reparse bit is tested first because a junction or folder link carries the folder bit
    // too, and would otherwise be given as a plain folder.
    const DWORD a = state_->entry.dwFileAttributes;
    *name = state_->name.c_str();
    *kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? t_entry_kind::link
            : (a & FILE_ATTRIBUTE_DIRECTORY)   ? t_entry_kind::folder
                                               : t_entry_kind::other;
    return true;
  }
}

bool t_folder_reader::key(t_file_key *key) const { return key_of_wide(state_->path, key); }

// Joins name straight to the path, which open left ending in a separator. Returns false, with
// *folder untouched, when the target can't be opened, as with a link whose target is gone.
bool t_folder_reader::follow(const char *name, bool *folder) const {
  HANDLE h = open_for_identity(state_->path + wide_of_utf8(name));  // through the link
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (ok) *folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return ok;
}

}  // namespace kelvara
