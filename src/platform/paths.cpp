/*
 * Answers what a path names from a single stat or access call, without opening it.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kelvara {

t_path_look look_at_path(const char *path) {
  t_path_look look;
  struct stat st;
  // The defaults, kind none and size 0, go back with stat's errno.
  if (stat(path, &st) != 0) return look;
  look.kind = S_ISREG(st.st_mode)   ? t_path_kind::file
              : S_ISDIR(st.st_mode) ? t_path_kind::folder
                                    : t_path_kind::other;
  look.size = S_ISREG(st.st_mode) ? (std::uint64_t)st.st_size : 0;
  return look;
}

// access judges by the real user and group ids, not the effective ones.
bool may_read(const char *path) { return access(path, R_OK) == 0; }

}  // namespace kelvara
