/*
 * Reads folders entry by entry and tells files apart by device and inode. A reader must be opened
 * successfully before next, key or follow, which all work on its one directory stream. A link
 * comes out of next unresolved; follow then looks through it, and comparing keys shows whether two
 * routes reach one folder.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvara {

static t_file_key key_of(const struct stat &st) { return {(std::uint64_t)st.st_dev, (std::uint64_t)st.st_ino}; }

bool file_key_of(const char *path, t_file_key *key) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *key = key_of(st);
  return true;
}

bool is_folder(const char *path) {
  struct stat st;
  // "-" is refused before stat, even if a folder has that name.
  return std::strcmp(path, "-") != 0 && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string real_path(const char *path) {
  char *real = realpath(path, nullptr);
  std::string s = real ? real : "";
  std::free(real);
  return s;
}

bool name_matches(const char *pattern, const char *name, bool any_case) {
  return fnmatch(pattern, name, any_case ? FNM_CASEFOLD : 0) == 0;
}

struct t_folder_reader::t_state {
  DIR *dir = nullptr;
};

t_folder_reader::t_folder_reader() : state_(new t_state) {}

t_folder_reader::~t_folder_reader() {
  if (state_->dir) closedir(state_->dir);
}

bool t_folder_reader::open(const std::string &path) {
  state_->dir = opendir(path.c_str());
  return state_->dir != nullptr;
}

bool t_folder_reader::next(const char **name, t_entry_kind *kind) {
  for (;;) {
    // readdir returns null both at the end and on failure; with errno cleared, nonzero after false
    // means failure.
    errno = 0;
    const struct dirent *e = readdir(state_->dir);
    if (!e) return false;
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    unsigned char type = e->d_type;
    struct stat st;
    // Some file systems leave d_type unknown. If this lookup fails too, the entry counts as other.
    if (type == DT_UNKNOWN && fstatat(dirfd(state_->dir), n, &st, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    *name = n;
    *kind = type == DT_DIR ? t_entry_kind::folder : type == DT_LNK ? t_entry_kind::link : t_entry_kind::other;
    return true;
  }
}

bool t_folder_reader::key(t_file_key *key) const {
  struct stat st;
  if (fstat(dirfd(state_->dir), &st) != 0) return false;
  *key = key_of(st);
  return true;
}

bool t_folder_reader::follow(const char *name, bool *folder) const {
  struct stat st;
  // Flag 0 follows links, so a dangling one gives false.
  if (fstatat(dirfd(state_->dir), name, &st, 0) != 0) return false;
  *folder = S_ISDIR(st.st_mode);
  return true;
}

}  // namespace kelvara
