/*
 * Decides how a viewer takes its command line, turns a name into a full path, reads the script and
 * explains a refusal. The explanation comes from looking at the path again after the failure, not
 * from a code kept by read_for_view.
 */
#include "viewer_core/open_rules.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kelvara/load.h"
#include "platform/paths.h"

namespace kelvara {

int read_for_view(const std::string &path, std::string *text) {
  if (path.empty() || path.size() > OPEN_PATH_MAX) return 0;
  return load_script(path.c_str(), text) == LOAD_OK;
}

std::string full_name(const char *name) {
  if (!name || !*name) return std::string();
  if (std::strchr(path_separators, name[0])) return name;
#ifdef _WIN32
  if (name[0] && name[1] == ':') return name;  // a drive's path
#endif
  std::error_code failed;
  const std::string dir = std::filesystem::current_path(failed).string();
  if (failed) return std::string();
  // Joined by hand: the name keeps its own form, nothing normalised away.
  return dir + "/" + name;
}

std::string open_failure_text(const char *name) {
  // The kind is settled first, then the right to read, then the size, so the message names the
  // first obstacle met. errno is read right after the check that failed, before another call can
  // change it.
  const t_path_look look = look_at_path(name);
  if (look.kind == t_path_kind::none) return std::strerror(errno);
  if (look.kind == t_path_kind::folder) return std::strerror(EISDIR);
  if (look.kind != t_path_kind::file) return "not a regular file";
  if (!may_read(name)) return std::strerror(errno);
  std::string text;  // a file that holds only a byte-order mark has no text either
  // A UTF-8 byte-order mark is three bytes, so only files that small are loaded again to see
  // whether they hold text.
  if (look.size <= 3 && load_script(name, &text) == LOAD_EMPTY) return load_error_text(LOAD_EMPTY);
  if (look.size > LOAD_MAX) return load_error_text(LOAD_TOO_LARGE);
  return "cannot be read";
}

void read_viewer_args(int argc, const char *const *argv, t_viewer_args *args) {
  for (int k = 1; k < argc; k++) {
    // A last "--encoding" with no value after it is ignored; when the option is repeated, the last
    // value wins.
    if (std::strcmp(argv[k], "--encoding") == 0) {
      if (k + 1 < argc) {
        args->encoding = argv[++k];
        args->encoding_given = 1;
      }
    } else if (std::strncmp(argv[k], "--encoding=", 11) == 0) {
      args->encoding = argv[k] + 11;
      args->encoding_given = 1;
    } else if (args->file.empty()) {
      args->file = argv[k];
    }
  }
}

}  // namespace kelvara
