/*
 * Turns a theme name into a shared, read-only theme, and prints the built-in themes with an
 * optional coloured sample. Loading tries the built-in names first, then a file, whose text goes
 * through the size check, the loader and the parser in that order. Listing colours a fixed script
 * in a fresh control for each theme and writes it as terminal text. Failures to load are told on
 * err and come back as a render exit code.
 */
#include "render/themes.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "kelvara/load.h"
#include "platform/paths.h"
#include "kelvara/colouring.h"
#include "render/render.h"
#include "text/names.h"

namespace kelvara {

int load_theme(const char *name, std::shared_ptr<const t_theme> *theme, std::FILE *err) {
  // A built-in name wins over a file. The caller gets its own copy, held like a parsed theme.
  if (const t_theme *builtin = find_builtin_theme(name)) {
    *theme = std::make_shared<const t_theme>(*builtin);
    return RENDER_OK;
  }
  if (!names_theme_file(name)) {
    std::fprintf(err, "kelvara-render: %s\n", unknown_theme_message(name).c_str());
    return RENDER_USAGE;
  }
  std::string text;
  // Its size first; a file that grows meanwhile is stopped at what its
  // largest size comes to with every line end made CR LF.
  t_load_result loaded = look_at_path(name).size > THEME_FILE_MAX ? LOAD_TOO_LARGE
                                                                   : load_script(name, &text, 2 * THEME_FILE_MAX);
  if (loaded == LOAD_TOO_LARGE) {
    const std::string said = "the theme file is " + std::to_string(look_at_path(name).size) + " bytes, more than the " +
                             std::to_string(THEME_FILE_MAX) + " (1 MiB) a theme may be";
    std::fprintf(err, "kelvara-render: %s: %s\n", quote_name(name).c_str(), said.c_str());
    return RENDER_IO;
  }
  // An empty file is no read failure: its empty text goes on, and parse_theme decides about it.
  if (loaded != LOAD_OK && loaded != LOAD_EMPTY) {
    std::fprintf(err, "kelvara-render: %s: %s\n", quote_name(name).c_str(), load_error_text(loaded, errno).c_str());
    return RENDER_IO;
  }
  // Filled in locally, so that *theme is left as it was when parsing fails.
  t_theme t;
  t.name = name;
  std::string why;
  if (!parse_theme(text, &t, &why)) {
    std::fprintf(err, "kelvara-render: %s: %s\n", quote_name(name).c_str(), why.c_str());
    return RENDER_IO;
  }
  *theme = std::make_shared<const t_theme>(t);
  return RENDER_OK;
}

namespace {

// A few lines with most categories in them, with line ends as a script
// file's are read.
const char sample[] =
    "; greets whoever joins\n"
    "on *:JOIN:#help:{ if ($nick != $me) { msg $chan Welcome, $nick | inc %joins } }\n"
    "alias -l greet { echo -a Hello @status $1- }\n";

}  // namespace

int list_themes(std::FILE *out, bool terminal, int colors) {
  for (int k = 0; k < BUILTIN_THEMES; k++) {
    const t_theme &theme = builtin_theme(k);
    std::fprintf(out, "%s\n", theme.name.c_str());
    // Without a terminal the list is bare names, one a line, and colors goes unused.
    if (!terminal) continue;
    t_richedit re;
    richedit_init(&re);
    // The size less one leaves out the literal's closing NUL.
    wm_settext(&re, script_text(sample, sizeof sample - 1).c_str());
    t_colour_run run;
    run.control = &re;
    wm_setredraw(&re, 0);
    colour_in_looks(&run, re.text.data(), (int)re.text.size(), &theme);
    wm_setredraw(&re, 1);
    t_doc_opts doc;
    doc.theme = &theme;
    doc.colors = colors;
    std::fflush(out);
    write_ansi(&re, &doc, out);
    std::fputc('\n', out);
  }
  // The writes above go unchecked; the stream's error flag still holds an earlier failure here.
  return std::fflush(out) == 0 && !std::ferror(out) ? RENDER_OK : RENDER_IO;
}

}  // namespace kelvara
