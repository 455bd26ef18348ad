// A deterministic generator of realistic mIRC scripts: aliases, events,
// raw and ctcp handlers, menus and dialogs with conditions, loops, nested
// identifiers, continuations, comments and labels. The same seed and options
// always give the same bytes, on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct s_gen_opts {
  std::uint64_t seed;
  std::size_t size;  // bytes of output, exactly
  int stray;         // per mille of line ends that become LF, lone CR or a NUL
} t_gen_opts;

// Appends a script of exactly opts->size bytes to *out. Line ends are CR LF,
// except for the stray ones that opts->stray asks for.
void gen_script(std::string *out, const t_gen_opts *opts);
