// kelvara-render's themes: --theme's loading and --list-themes.
#pragma once

#include <cstdio>
#include <memory>

#include "render/writers/theme.h"

namespace kelvara {

// Loads the theme that --theme names: a built-in theme's name, else the
// path of a theme file (a name with a / or a . in it). Returns RENDER_OK;
// RENDER_USAGE for a name that is neither, RENDER_IO for a file that cannot
// be read or that parse_theme refuses, with a message on err that names
// the file and its line.
int load_theme(const char *name, std::shared_ptr<const t_theme> *theme, std::FILE *err);

// --list-themes: each built-in theme's name, and on a terminal (colors: its
// colour depth) a sample script shown in the theme under it.
int list_themes(std::FILE *out, bool terminal, int colors);

}  // namespace kelvara
