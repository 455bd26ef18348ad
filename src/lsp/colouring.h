// What the server asks of the Kelvara library, in one place: the colour
// category of every byte of a text as the control finally shows it, the
// braces the engine counted, and the loader's line-end normalisation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvara/categories.h"
#include "kelvara/incremental.h"  // CAT_NONE

namespace kelvara {

// A brace token the outermost scan counted.
typedef struct s_brace {
  int pos;    // byte offset of the "{" or "}"
  int depth;  // the brace depth after it
  bool open;  // "{"
} t_brace;

typedef struct s_colouring {
  // Per byte of the shown text (the bytes before the first NUL): the
  // category whose span painted it last, or CAT_NONE.
  std::vector<std::uint8_t> category;
  std::vector<t_brace> braces;
  int final_depth = 0;
} t_colouring;

// The script's text as the native loader makes it of a file's bytes: a
// leading UTF-8 byte-order mark left out (*skipped tells its length, 0 when
// there is none), every lone LF and lone CR made CR LF.
std::string loaded_text(const std::string &bytes, std::size_t *skipped);

// A flag another thread may raise to end a colouring at its next line; null
// where nothing ends it.
typedef const std::atomic<bool> *t_stop_flag;

// Colours *bytes (line ends CR LF, as normalise_line_ends leaves them)
// with the engine and the control model the renderer uses; *bytes is as it
// was on return. False when stop was raised before the run reached the end
// (*out is then incomplete). Throws std::bad_alloc.
bool colour_bytes(std::string *bytes, t_colouring *out, t_stop_flag stop);

// Reads a script file as the native loader does; false when it cannot.
bool load_script_file(const std::string &path, std::string *bytes);

// The next character of s[0, n) as the native program shows it (UTF-8
// where well formed, one Windows-1252 byte elsewhere): its length in bytes
// and its code point.
std::size_t shown_char(const char *s, std::size_t n, std::uint32_t *cp);

// The library's version.
const char *library_version();

}  // namespace kelvara
