// The loader's results said in words, for the programs' messages: the same
// whatever the system the loader reads from.
#include <cstring>
#include <string>

#include "kelvara/load.h"

namespace kelvara {

std::string load_error_text(t_load_result result, int err) {
  switch (result) {
    case LOAD_OK:
      return "loaded";
    case LOAD_CANNOT_OPEN:
      return std::strerror(err);
    case LOAD_NOT_REGULAR:
      return "not a regular file";
    case LOAD_EMPTY:
      return "the file is empty";
    case LOAD_TOO_LARGE:
      return "the file is too large (at most " + std::to_string(LOAD_MAX) +
             " bytes, 2 GiB - 2, after line-end normalisation)";
    case LOAD_SHORT_READ:
      return "fewer bytes could be read than the file holds";
    case LOAD_READ_ERROR:
      return std::string("read error: ") + std::strerror(err);
    case LOAD_NO_MEMORY:
      return "memory exhausted";
  }
  return "unknown error";
}

}  // namespace kelvara
