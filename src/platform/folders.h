// Folders and file identities as a batch walk needs them: the entries of a
// folder one by one, what a link leads to, a file's identity across its
// names, and file-name patterns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelvara {

// A file's identity, the same for every name it has (a device and an inode).
typedef struct s_file_key {
  std::uint64_t dev;
  std::uint64_t ino;
  bool operator<(const s_file_key &o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
  bool operator==(const s_file_key &o) const { return dev == o.dev && ino == o.ino; }
} t_file_key;

// The identity of the file at path, links followed; false when there is none.
bool file_key_of(const char *path, t_file_key *key);
// 1 when path names a folder, links followed ("-" names none).
bool is_folder(const char *path);
// The path without links, "." or "..", from the root; empty when it leads
// nowhere.
std::string real_path(const char *path);
// Whether a file name matches a shell pattern (*, ?, [...]); any_case: with
// no regard to case.
bool name_matches(const char *pattern, const char *name, bool any_case);

// What an entry of a folder is, not following a link.
enum class t_entry_kind { folder, link, other };

// The entries of one folder, read in the system's order, without "." and
// "..".
class t_folder_reader {
 public:
  t_folder_reader();
  ~t_folder_reader();
  t_folder_reader(const t_folder_reader &) = delete;
  t_folder_reader &operator=(const t_folder_reader &) = delete;

  // Opens the folder; false with errno when it cannot be read.
  bool open(const std::string &path);
  // The next entry's name and kind; false at the end, with errno 0, or when
  // the folder cannot be read further, with errno set. The name lasts until
  // the next call.
  bool next(const char **name, t_entry_kind *kind);
  // The open folder's own identity.
  bool key(t_file_key *key) const;
  // What the entry `name` leads to, links followed: false when nothing;
  // *folder tells whether it is a folder.
  bool follow(const char *name, bool *folder) const;

 private:
  struct t_state;
  std::unique_ptr<t_state> state_;
};

}  // namespace kelvara
