// The output room: where a program's results go, used by the renderer and
// the viewer alike. An output file replaced only once complete, a trace
// log that takes its path only once complete (or is copied to standard
// output), and the checks that keep them off the input. The system's part
// is in platform/files.h.
#pragma once

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace kelvara {

// The output file: see "Replace file" in platform/files.h.
typedef struct s_output {
  std::FILE *file = nullptr;  // null until open, and once committed or discarded
  int owner_errno = 0;        // why the old owner or group could not be kept
  t_replacement replacement;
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

// The trace log's file. The engine writes the log to a file beside the
// log's path, which takes the path once the log is complete (see "File
// beside" in platform/files.h). With the path "-" the complete log is
// copied to standard output instead.
typedef struct s_trace_file {
  bool to_stdout = false;
  t_file_beside file;
} t_trace_file;

// Makes the file the engine writes; on failure errno tells why, and *why
// (when given) says it as a message.
bool trace_open(t_trace_file *t, const char *path, std::string *why = nullptr);
// The file the engine is to write the log to.
const char *trace_written_file(const t_trace_file *t);
// Opens that file for the engine: the run's log opener
// (t_colour_run::log_opener), so that the clean-up on ending signals can
// remove the file while the engine writes it. ctx is not used.
std::FILE *trace_file_open(void *ctx, const char *name);
// Puts the complete log in place (or onto out); on failure the file is
// removed and errno tells why.
bool trace_commit(t_trace_file *t, std::FILE *out);
// Removes the file.
void trace_discard(t_trace_file *t);

}  // namespace kelvara
