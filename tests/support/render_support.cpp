/*
 * Runs the renderer through the shell, hands back its exit status and captured output, and lists
 * directories for comparison with one string. Runs share one capture directory, made on the first
 * call, and its files are read back before the call returns, so runs must follow one another.
 */
#include "render_support.h"

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "test_support.h"

namespace kelvara {

RenderRun run_render_in(const std::string &dir, const std::string &args, const std::string &in_path,
                        const std::string &prefix, const std::string &out_path) {
  static const std::string capture = make_temp_dir();
  // Emptied first because it is read back even when out_path sends standard output elsewhere: the
  // result then holds "", not an earlier run's output.
  write_file(capture + "/out", "");
  std::string in = in_path.empty() ? "/dev/null" : "'" + in_path + "'";
  std::string out = out_path.empty() ? capture + "/out" : out_path;
  // No defaults from the user's configuration file or environment, unless
  // the prefix gives them.
  std::string cmd = "unset KELVARA_RENDER_OPTS; export XDG_CONFIG_HOME='" + capture + "/no-config'; cd '" +
                    dir + "' && " + prefix + " '" KELVARA_RENDER_BIN "' " + args + " <" + in + " >'" + out +
                    "' 2>'" + capture + "/err'";
  int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(capture + "/out"),
          read_file(capture + "/err")};
}

// A directory that cannot be opened gives an empty list.
std::vector<std::string> sorted_names(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A space follows the last name too: a.mrc and ro give "a.mrc ro ".
std::string dir_listing(const std::string &dir) {
  std::vector<std::string> names = sorted_names(dir);
  std::string s;
  for (const auto &n : names) s += n + " ";
  return s;
}

}  // namespace kelvara
