// Reading a script from what is not a regular file, for the renderer:
// the system's side of kelvara/load.h.
#pragma once

#include <string>

#include "kelvara/load.h"

namespace kelvara {

// Reads the pipe or device at path (/dev/stdin, a named pipe, <(...)) to
// its end as load_stream does, opened without waiting for a writer, so
// that a pipe nobody writes to reads as empty instead of holding the run.
t_load_result load_named_stream(const char *path, std::string *text);

}  // namespace kelvara
