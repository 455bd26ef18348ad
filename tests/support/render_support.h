// Running kelvara-render as a user does, for the renderer's tests.
#pragma once

#include <string>
#include <vector>

namespace kelvara {

struct RenderRun {
  int code;  // exit status, -1 when it did not exit normally
  std::string out, err;
};

// Runs kelvara-render with args (shell words) in dir, standard input from
// in_path (a path in dir, or /dev/null when empty), after the shell command
// prefix when given. Standard output and standard error are captured
// outside dir, unless out_path names where standard output goes. No
// defaults are read (no KELVARA_RENDER_OPTS, a configuration folder that does
// not exist) unless the prefix sets them.
RenderRun run_render_in(const std::string &dir, const std::string &args, const std::string &in_path = "",
                        const std::string &prefix = "", const std::string &out_path = "");

// The names in dir, sorted, without "." and "..".
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> sorted_names(const std::string &dir);

std::string dir_listing(const std::string &dir);

}  // namespace kelvara
