// The Windows forms: the path looked at through its UTF-16 name.
#include "platform/paths.h"

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/windows/wide.h"

namespace kelvara {

t_path_look look_at_path(const char *path) {
  t_path_look look;
  struct _stat64 st;
  if (_wstat64(wide_of_utf8(path).c_str(), &st) != 0) return look;
  const bool file = (st.st_mode & _S_IFMT) == _S_IFREG;
  look.kind = file ? t_path_kind::file : (st.st_mode & _S_IFMT) == _S_IFDIR ? t_path_kind::folder : t_path_kind::other;
  look.size = file ? (std::uint64_t)st.st_size : 0;
  return look;
}

bool may_read(const char *path) { return _waccess(wide_of_utf8(path).c_str(), 4) == 0; }

}  // namespace kelvara
