// A deterministic generator of realistic mIRC scripts: aliases, events,
// raw and ctcp handlers, menus and dialogs with conditions, loops, nested
// identifiers, continuations, comments and labels. The same seed and options
// always give the same bytes, on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct s_gen_opts {
  std::uint64_t seed;
  std::size_t size;  // bytes of output, exactly
  int stray;         // per mille of line ends that become LF, lone CR or a NUL
} t_gen_opts;

enum { GEN_ASCII, GEN_8BIT, GEN_UTF8 };

// The shape of a script as people write them: longer lines with a long
// tail, more nested identifier calls, more comment text, and what varies
// from file to file (encoding, byte-order mark, line ends, IRC control
// codes, comments).
typedef struct s_gen_real {
  int encoding;  // GEN_ASCII: no byte above 0x7F; GEN_8BIT: Windows-1252 text; GEN_UTF8
  int bom;       // 1: starts with the UTF-8 byte-order mark (with GEN_UTF8)
  int lf_only;   // 1: every line end is a bare LF
  int controls;  // 1: text with IRC colour, bold, underline, reverse and reset codes
  int comments;  // 1: comment lines; 0: none, as in many small scripts
} t_gen_real;

// Appends a script of exactly opts->size bytes to *out. Line ends are CR LF,
// except for the stray ones that opts->stray asks for.
void gen_script(std::string *out, const t_gen_opts *opts);

// The same for a script shaped as people write them; real == null gives a
// single large benchmark script (UTF-8, CR LF, control codes, comments).
void gen_real_script(std::string *out, const t_gen_opts *opts, const t_gen_real *real);

// For a folder of `count` real-shaped scripts made from `seed`: the size of
// each, spread as real scripts are (94 B to 271 KB, median 2.8 KB); and for
// one file, what varies from file to file, in the shares of real scripts.
std::vector<std::size_t> gen_real_sizes(std::uint64_t seed, std::size_t count);
void gen_real_file(std::uint64_t seed, std::size_t size, t_gen_real *real);
