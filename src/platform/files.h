// Files written safely, the system's part: which file a path names (same
// file), a file replaced only once its new content is complete (replace
// file), and a file written by name beside its path that takes that path
// once complete (file beside). The output room (src/output) builds the
// renderer's and the viewer's outputs and trace logs on these. This form
// is the POSIX one (files.cpp: unnamed files with Linux's calls, temporary
// names with the portable POSIX calls alone); a system of another kind
// gives these functions a form of its own.
#pragma once

#include <cstdio>
#include <string>

namespace kelvara {

// Same file.
// 1 when two files to be written are one file, existing or not, a symbolic
// link counting as the file it names. A device such as /dev/null may take
// both.
int same_output(const char *a, const char *b);
// 1 when path names the existing regular file open as descriptor fd.
int is_open_file(const char *path, int fd);
// 1 when both paths name the same existing file.
int same_file(const char *a, const char *b);
// 1 when both descriptors are open on one regular file.
int same_open_file(int a, int b);

// Replace file. A new regular file is written as an unnamed file in its
// directory (where the file system has none, under a temporary name) that
// takes its path only when every byte is written, so that a failed run
// leaves nothing behind. A file that is replaced is written under a
// temporary name in its directory and renamed over it once complete; the
// new file takes the old one's permissions without the set-user-id and
// set-group-id bits, and its owner and group where the process may set
// them. A target with more than one hard link is instead rewritten in place
// from the complete temporary file, so that its links keep sharing it; an
// ending signal waits for that copy (see platform/ending_signals.h).
// Anything else that exists (a device, a pipe) is written directly.
typedef struct s_replacement {
  std::FILE *file = nullptr;
  std::string temp;       // the temporary file, empty when it has no name
  std::string target;     // what is replaced: PATH, or the file a link names
  bool unnamed = false;   // an unnamed file, linked as target once complete
  bool in_place = false;  // copied into the target, which has other links
  int owner_errno = 0;    // why the old owner or group could not be kept
  int slot = -1;          // the temporary file's signal slot (temp_create)
} t_replacement;

// Opens the file that is to replace path; on failure errno tells why, and
// *at_link is set when path is a symbolic link that leads nowhere.
bool replacement_open(t_replacement *r, const char *path, bool *at_link);
// 1 when the file reaches its path only once complete.
bool replacement_is_staged(const t_replacement *r);
// Flushes, closes and puts the file in place; on failure nothing is left
// behind and errno tells why.
bool replacement_commit(t_replacement *r);
// Closes and removes what was written.
void replacement_discard(t_replacement *r);

// File beside. Written by another part of the program by its name
// (file_beside_name), as an unnamed file in the path's folder, which takes
// the path once complete, so that a process ended at any moment, by any
// signal, leaves nothing behind; where the file system has no unnamed files
// (or /proc is missing, through which it is opened by name), under a
// temporary name that only the clean-up on ending signals removes. A link
// at the path is replaced, never followed, and an earlier file is replaced
// only by a complete one, whose permissions the new one takes. A device or
// a pipe at the path is written directly.
typedef struct s_file_beside {
  std::string temp;  // the temporary file's name, empty when none
  std::string path;
  int unnamed = -1;          // the unnamed file, open; -1 when none
  std::string unnamed_path;  // the name it is opened by
  bool direct = false;       // path itself is written
  int slot = -1;             // the temporary file's signal slot
} t_file_beside;

// Makes the file beside path; with a null path, in the system's folder of
// temporary files, for a file that is read back and never put in place.
// On failure errno tells why.
bool file_beside_open(t_file_beside *t, const char *path);
// The name by which the file is to be written.
const char *file_beside_name(const t_file_beside *t);
// Opens the file by that name for writing, emptied, as std::fopen(name,
// "wb") does, but so that the clean-up on ending signals can remove it
// while it is open (on Windows, where an open file is removed only when it
// was opened with its deletion shared). Null on failure, errno telling why.
std::FILE *file_beside_write(const char *name);
// Puts the complete file at its path; on failure it is removed and errno
// tells why.
bool file_beside_put_in_place(t_file_beside *t);
// Removes the file.
void file_beside_discard(t_file_beside *t);

}  // namespace kelvara
