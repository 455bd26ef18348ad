/*
 * Escapes a name in one pass over its bytes, with path_separators deciding whether a backslash is
 * doubled.
 */
#include "text/names.h"

#include "platform/paths.h"

namespace kelvara {

// Whether the backslash separates folders on this system.
static constexpr bool backslash_separates() {
  for (const char *p = path_separators; *p; p++)
    if (*p == '\\') return true;
  return false;
}

std::string quote_name(const char *name) {
  std::string q;
  // Read as unsigned, so that bytes from 0x80 up, such as those of UTF-8, do not compare below
  // 0x20 and are copied unchanged.
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    switch (*p) {
      case '\n':
        q += "\\n";
        break;
      case '\t':
        q += "\\t";
        break;
      case '\r':
        q += "\\r";
        break;
      case '\\':
        q += backslash_separates() ? "\\" : "\\\\";
        break;
      default:
        if (*p < 0x20 || *p == 0x7F) {
          // Three octal digits each time, so a digit that follows in the name stays apart: 0x7F
          // gives 1, 7, 7, that is \177.
          char oct[5] = {'\\', (char)('0' + (*p >> 6)), (char)('0' + ((*p >> 3) & 7)), (char)('0' + (*p & 7)),
                         0};
          q += oct;
        } else {
          q += (char)*p;
        }
    }
  }
  return q;
}

}  // namespace kelvara
