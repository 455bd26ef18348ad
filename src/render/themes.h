// kelvara-render's themes: --theme's loading and --list-themes.
#pragma once

#include <cstdio>
#include <memory>

#include "writers/theme.h"

namespace kelvara {

// The largest theme file read: a theme is a few dozen lines, and a larger
// file is refused by its size before any of it is read.
constexpr unsigned long long THEME_FILE_MAX = 1 << 20;

// Loads the theme that --theme names: a built-in theme's name, else the
// path of a theme file (a name with a / or a . in it). Returns RENDER_OK;
// RENDER_USAGE for a name that is neither, RENDER_IO for a file that cannot
// be read, is larger than THEME_FILE_MAX or that parse_theme refuses, with a message on err that names
// the file and its line.
int load_theme(const char *name, std::shared_ptr<const t_theme> *theme, std::FILE *err);

// --list-themes: each built-in theme's name, and on a terminal (colors: its
// colour depth) a sample script shown in the theme under it.
int list_themes(std::FILE *out, bool terminal, int colors);

}  // namespace kelvara
