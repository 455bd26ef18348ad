// The lists that the shell completions offer, from the tables they come
// from: a line "kinds NAME..." (the output kinds) and a line "themes
// NAME..." (the built-in themes), written to the file named by the one
// argument. Run at build to fill in the completions (cmake/fill_lists.cmake).
#include <cstdio>

#include "writers/kinds.h"
#include "writers/theme.h"

using namespace kelvara;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvara-lists OUTPUT\n");
    return 1;
  }
  std::FILE *out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 2;
  }
  std::fputs("kinds", out);
  for (std::size_t k = 0; k < doc_kind_count; k++) std::fprintf(out, " %s", doc_kinds[k].name);
  std::fputs("\nthemes", out);
  for (int k = 0; k < BUILTIN_THEMES; k++) std::fprintf(out, " %s", builtin_theme(k).name.c_str());
  std::fputs("\n", out);
  return std::fclose(out) == 0 ? 0 : 2;
}
