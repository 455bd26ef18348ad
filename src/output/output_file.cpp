/*
 * Carries results to their place in two ways: an output file written through a replacement, and a
 * trace log written to a file beside its path. Each is opened, filled by the caller, then either
 * committed or discarded. Failures come back as false with the reason in errno, so clean-up after
 * a failure must not overwrite it.
 */
#include "output/output_file.h"

#include <cerrno>
#include <cstring>

namespace kelvara {

// The error number is taken by value and errno is set last, since building the message may itself
// change errno.
static bool fail_with(std::string *why, const char *what, int e) {
  if (why) *why = std::string(what) + std::strerror(e);
  errno = e;
  return false;
}

bool output_open(t_output *o, const char *path, std::string *why) {
  bool at_link = false;
  if (!replacement_open(&o->replacement, path, &at_link))
    return fail_with(why, at_link ? "cannot follow the symbolic link: " : "cannot write the output: ", errno);
  o->file = o->replacement.file;
  return true;
}

bool output_is_staged(const t_output *o) { return replacement_is_staged(&o->replacement); }

bool output_commit(t_output *o) {
  bool ok = replacement_commit(&o->replacement);
  o->owner_errno = o->replacement.owner_errno;
  o->file = nullptr;
  return ok;
}

void output_discard(t_output *o) {
  replacement_discard(&o->replacement);
  o->file = nullptr;
}

bool trace_open(t_trace_file *t, const char *path, std::string *why) {
  t->to_stdout = std::strcmp(path, "-") == 0;
  if (!file_beside_open(&t->file, t->to_stdout ? nullptr : path))
    return fail_with(why, "cannot write the trace log: ", errno);
  return true;
}

const char *trace_written_file(const t_trace_file *t) { return file_beside_name(&t->file); }

std::FILE *trace_file_open(void *, const char *name) { return file_beside_write(name); }

// Copies the file at from to out.
static bool copy_to_stream(const char *from, std::FILE *out) {
  std::FILE *in = std::fopen(from, "rb");
  if (!in) return false;
  char buf[1 << 16];
  std::size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
  // fread returns 0 both at the end and on an error, so ferror tells them apart; the flush brings
  // out write errors still buffered.
  ok = ok && !std::ferror(in) && std::fflush(out) == 0;
  int e = errno;
  std::fclose(in);
  errno = e;
  return ok;
}

bool trace_commit(t_trace_file *t, std::FILE *out) {
  if (!t->to_stdout) return file_beside_put_in_place(&t->file);
  bool ok = copy_to_stream(file_beside_name(&t->file), out);
  int e = errno;
  // Removed whether or not the copy succeeded, with the copy's errno kept across the removal.
  file_beside_discard(&t->file);
  errno = e;
  return ok;
}

void trace_discard(t_trace_file *t) { file_beside_discard(&t->file); }

}  // namespace kelvara
