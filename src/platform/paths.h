// What a path names, looked at once, and whether it may be read: for the
// programs' messages and choices before a file is opened. This form is the
// POSIX one (paths.cpp); a system of another kind gives these functions a
// form of its own.
#pragma once

#include <cstdint>

namespace kelvara {

// The characters that end a folder's name in a path: '/', and the
// system's own separator where it has another.
#ifdef _WIN32
inline constexpr char path_separators[] = "/\\";
#else
inline constexpr char path_separators[] = "/";
#endif

// What a path names, links followed.
enum class t_path_kind { none, file, folder, other };

typedef struct s_path_look {
  t_path_kind kind = t_path_kind::none;
  std::uint64_t size = 0;  // a file's size in bytes
} t_path_look;

// Looks at path; kind none, with errno telling why, when nothing can be
// seen there.
t_path_look look_at_path(const char *path);
// 1 when this process may read the file at path; otherwise errno tells why.
bool may_read(const char *path);

}  // namespace kelvara
