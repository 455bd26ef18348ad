// The document options that the command line gives each output kind.
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "render/render.h"

namespace kelvara {

// A page's default title: the input's base name, never its folders.
static std::string input_title(const char *input) {
  if (!input || std::strcmp(input, "-") == 0) return "standard input";
  const std::string separators = path_separators;
  std::string path = input;
  while (path.size() > 1 && separators.find(path.back()) != std::string::npos) path.pop_back();
  std::size_t slash = path.find_last_of(separators);
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

t_doc_opts document_options(const t_render_opts *opts, const t_doc_kind *kind, std::string *title) {
  t_doc_opts d;
  d.line_numbers = opts->line_numbers;
  *title = opts->title ? opts->title : input_title(opts->input);
  d.title = title->c_str();
  d.fragment = opts->fragment;
  d.classes = opts->classes;
  d.css_prefix = opts->css_prefix;
  d.colors = opts->colors;
  // Terminals get the white background unless told otherwise; IRC clients
  // keep their own colours for the default format unless told otherwise.
  if (kind->takes & TAKES_BACKGROUND)
    d.own_default = kind->reader_background ? opts->background != BACKGROUND_WHITE
                                            : opts->background == BACKGROUND_NONE;
  d.theme = opts->theme.get();
  d.line_ranges = opts->line_ranges;
  d.marked_lines = opts->marked_lines;
  d.line_start = opts->line_start;
  d.tab_width = opts->tab_width;
  d.wrap = opts->wrap && (kind->takes & TAKES_WRAP);
  return d;
}

}  // namespace kelvara
