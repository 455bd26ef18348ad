// The renderer's output file and the checks that keep it off the input:
// file identity across spellings, writing under a temporary name that is
// renamed over the target once complete, and the removal of temporary
// files when a signal ends the run.
#pragma once

#include <cstdio>
#include <string>

#include "platform/ending_signals.h"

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

// The output file. A new regular file is written as an unnamed file in its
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
typedef struct s_output {
  std::FILE *file = nullptr;
  std::string temp;       // the temporary file, empty when it has no name
  std::string target;     // what is replaced: PATH, or the file a link names
  bool unnamed = false;   // an unnamed file, linked as target once complete
  bool in_place = false;  // copied into the target, which has other links
  int owner_errno = 0;    // why the old owner or group could not be kept
  int slot = -1;          // the temporary file's signal slot (temp_create)
} t_output;

// Opens the output; on failure errno tells why, and *why (when given) says
// it as a message.
bool output_open(t_output *o, const char *path, std::string *why = nullptr);
// 1 when the output reaches its path only once complete.
bool output_is_staged(const t_output *o);
// Flushes, closes and puts the output in place; on failure nothing is left
// behind and errno tells why.
bool output_commit(t_output *o);
// Closes and removes what was written.
void output_discard(t_output *o);

// The trace log's file. The engine writes the log to an unnamed file in
// the log's folder, which takes the log's path once the log is complete, so
// that a process ended at any moment, by any signal, leaves nothing behind;
// where the file system has no unnamed files (or /proc is missing, through
// which the engine opens it), under a temporary name that only the
// renderer's clean-up on signals removes. A link at the path is replaced,
// never followed, and an earlier log is replaced only by a complete one.
// With the path "-" the complete log is copied to standard output instead.
// A device or a pipe at the path is written directly.
typedef struct s_trace_file {
  std::string temp;  // the temporary file's name, empty when none
  std::string path;
  int unnamed = -1;          // the unnamed file, open; -1 when none
  std::string unnamed_path;  // the name the engine opens it by
  bool to_stdout = false;
  bool direct = false;  // the engine writes path itself
  int slot = -1;        // the temporary file's signal slot
} t_trace_file;

// Makes the temporary file; on failure errno tells why, and *why (when
// given) says it as a message.
bool trace_open(t_trace_file *t, const char *path, std::string *why = nullptr);
// The file the engine is to write the log to.
const char *trace_written_file(const t_trace_file *t);
// Puts the complete log in place (or onto out); on failure the temporary
// file is removed and errno tells why.
bool trace_commit(t_trace_file *t, std::FILE *out);
// Removes the temporary file.
void trace_discard(t_trace_file *t);
