// The renderer's output file and the checks that keep it off the input:
// file identity across spellings, and writing under a temporary name that
// is renamed over the target once complete.
#pragma once

#include <cstdio>
#include <string>

// 1 when two files to be written are one file, existing or not. A device
// such as /dev/null may take both.
int same_output(const char *a, const char *b);
// 1 when path names the existing file open as descriptor fd.
int is_open_file(const char *path, int fd);
// 1 when both paths name the same existing file.
int same_file(const char *a, const char *b);

// The output file. A regular file is written under a temporary name in its
// directory and renamed over PATH only when every byte is written, so that
// a failed run leaves PATH as it was. Anything else that exists (a device,
// a pipe) is written directly.
typedef struct s_output {
  std::FILE *file = nullptr;
  std::string temp;    // the temporary file, empty when written directly
  std::string target;  // what is replaced: PATH, or the file a link names
} t_output;

// Opens the output; on failure errno tells why.
bool output_open(t_output *o, const char *path);
// Flushes, closes and puts the output in place; on failure nothing is left
// behind and errno tells why.
bool output_commit(t_output *o);
// Closes and removes what was written.
void output_discard(t_output *o);
