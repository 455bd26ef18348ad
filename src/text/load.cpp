// Loading a script from a file, a descriptor or a named stream: the bytes
// come through the platform's reads (platform/read_file.h), the text is
// made as text/script_text.cpp makes it.
#include <cerrno>
#include <new>

#include "kelvara/load.h"
#include "platform/read_file.h"
#include "text/line_ends.h"

namespace kelvara {

// Reads the regular file in, of size bytes, whole into *text.
static t_load_result load_regular(t_input_file *in, unsigned long long size, std::string *text, std::size_t max) {
  t_file_text file(max);
  if (!file.expect(size)) return LOAD_TOO_LARGE;
  while (!file.whole()) {
    const long long got = in->read(file.block(), file.block_size());
    if (got < 0) return LOAD_READ_ERROR;
    if (got == 0) return LOAD_SHORT_READ;
    if (!file.take((std::size_t)got)) return LOAD_TOO_LARGE;
  }
  return file.finish(text);
}

static t_load_result load_file(const char *path, std::string *text, std::size_t max) {
  t_input_file in;
  t_input_kind kind;
  unsigned long long size;
  if (!in.open_file(path, &kind, &size)) return LOAD_CANNOT_OPEN;
  if (kind == t_input_kind::folder) {
    errno = EISDIR;
    return LOAD_CANNOT_OPEN;
  }
  if (kind != t_input_kind::regular) return LOAD_NOT_REGULAR;
  return load_regular(&in, size, text, max);
}

t_load_result load_script(const char *path, std::string *text, std::size_t max) {
  try {
    return load_file(path, text, max);
  } catch (const std::bad_alloc &) {
    return LOAD_NO_MEMORY;
  }
}

// Reads in to its end.
static t_load_result load_from(t_input_file *in, std::string *text, std::size_t max) {
  t_stream_text stream(max);
  unsigned long long left;
  if (in->bytes_left(&left) && !stream.expect(left))  // a redirected file: its size is known
    return LOAD_TOO_LARGE;                            // even without a mark at its start
  for (;;) {
    const long long got = in->read(stream.block(), stream.block_size());
    if (got < 0) return LOAD_READ_ERROR;
    if (got == 0) break;
    if (!stream.take((std::size_t)got)) return LOAD_TOO_LARGE;
  }
  return stream.finish(text);
}

t_load_result load_stream(int fd, std::string *text, std::size_t max) {
  try {
    t_input_file in;
    in.use_descriptor(fd);
    return load_from(&in, text, max);
  } catch (const std::bad_alloc &) {
    return LOAD_NO_MEMORY;
  }
}

t_load_result load_named_stream(const char *path, std::string *text, std::size_t max) {
  try {
    t_input_file in;
    if (!in.open_stream(path)) return LOAD_READ_ERROR;
    return load_from(&in, text, max);
  } catch (const std::bad_alloc &) {
    return LOAD_NO_MEMORY;
  }
}

}  // namespace kelvara
