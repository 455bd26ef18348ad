#include "render/options.h"

#include "kelvara/version.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/memory_stream.h"
#include "platform/standard_streams.h"
#include "render/defaults.h"
#include "render/render.h"
#include "render/themes.h"
#include "writers/option_table.h"
#include "writers/values.h"

namespace kelvara {

namespace {

const char usage_line[] = "usage: kelvara-render [OPTION]... [PATH]...\n";

const char help_head[] =
    "Colours mIRC scripts and writes their colours.\n"
    "With no PATH, or when PATH is -, reads standard input. A folder gives the\n"
    "scripts in it and below it (with -d, or with --format runs).\n"
    "\n";

const char help_tail[] =
    "\n"
    "Output kinds:\n"
    "KIND_LINES\n"
    "\n"
    "Themes name their classes after the categories in html (kv-keyword,\n"
    "kv-comment, ...). A theme file holds NAME = VALUE lines: base = THEME,\n"
    "background = #RRGGBB, text = #RRGGBB, and CATEGORY = #RRGGBB [bold]\n"
    "[italic] [underline] [strikeout] [on #RRGGBB] (see kelvara-render(1)).\n"
    "\n"
    "Defaults: options, as on the command line, from the configuration file\n"
    "$XDG_CONFIG_HOME/kelvara/render.conf (else ~/.config/kelvara/render.conf),\n"
    "one a line, # for a comment; then from KELVARA_RENDER_OPTS; the command\n"
    "line wins.\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 input or output error.\n";

static bool ends_with(const char *s, const char *tail) {
  std::size_t n = std::strlen(s), t = std::strlen(tail);
  return n >= t && strcasecmp(s + n - t, tail) == 0;
}

// The help text: usage, each option of the table, the output kinds.
static std::string help_text() {
  std::string s = std::string(usage_line) + help_head + "Options:\n";
  std::string kind_lines;
  for (std::size_t k = 0; k < doc_kind_count; k++) {
    std::string name = doc_kinds[k].name;
    name.resize(std::max<std::size_t>(name.size(), 5), ' ');
    kind_lines += "  " + name + " " + doc_kinds[k].summary + "\n";
  }
  for (const t_option &o : option_table) s += option_help_line(o, nullptr);
  std::string tail = help_tail;
  tail.replace(tail.find("KIND_LINES\n"), 11, kind_lines);
  return s + tail;
}

// A usage error: one line; RENDER_USAGE.
static int usage_error(std::FILE *err, const std::string &message) {
  std::fprintf(err, "kelvara-render: %s\n", message.c_str());
  return RENDER_USAGE;
}

static bool parse_jobs(const char *s, int *jobs) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (end == s || *end || errno || v < 1 || v > 1024) return false;
  *jobs = (int)v;
  return true;
}

// How long a terminal may take to answer the query of its background.
const int terminal_answer_ms = 200;

// The colour depth that the terminal announces in COLORTERM.
static int colors_from_environment() { return colors_for_colorterm(std::getenv("COLORTERM")); }

// The message for an option that getopt_long refused (id ':' for a missing
// value, '?' otherwise); arg is the last argument it looked at.
static int option_error(int id, const char *arg, std::FILE *err) {
  const bool long_form = std::strncmp(arg, "--", 2) == 0;
  const std::string written =
      long_form ? std::string(arg).substr(0, std::strcspn(arg, "=")) : std::string("-") + (char)optopt;
  if (id == ':') return usage_error(err, written + " needs a value");
  if (long_form && optopt != 0) return usage_error(err, written + " takes no value");
  usage_error(err, "unknown option '" + written + "'");
  std::fprintf(err, "%sTry 'kelvara-render --help' for more.\n", usage_line);
  return RENDER_USAGE;
}

// Takes one option's value into opts; false (with a message) for a bad value.
static int take_option(int id, const char *value, t_render_opts *opts, std::FILE *out, std::FILE *err) {
  switch (id) {
    case 'h':
      std::fputs(help_text().c_str(), out);
      return -1;
    case 'V':
      std::fputs("kelvara-render " KELVARA_VERSION "\nLicense: MIT\n", out);
      return -1;
    case 'f':
      if (!find_doc_kind(value))
        return usage_error(
            err, std::string("unknown format '") + value + "' (the kinds are " + doc_kind_names() + ")");
      opts->format = value;
      opts->format_chosen = true;
      break;
    case 'o':
      opts->output = value;
      break;
    case 'd':
      opts->output_dir = value;
      break;
    case 'j':
      if (!parse_jobs(value, &opts->jobs))
        return usage_error(err, std::string("--jobs needs a number from 1, not '") + value + "'");
      break;
    case OPT_INCLUDE:
      opts->include = value;
      break;
    case OPT_FOLLOW_LINKS:
      opts->follow_links = true;
      break;
    case 'n':
      opts->line_numbers = true;
      break;
    case 'r':
    case 'H': {
      t_line_span span;
      if (!parse_line_span(value, &span))
        return usage_error(err, std::string(id == 'r' ? "--line-range" : "--highlight-line") +
                                    " takes lines as N:M, N:, :M, N or N:+K from 1, not '" + value + "'");
      (id == 'r' ? opts->line_ranges : opts->marked_lines).push_back(span);
      break;
    }
    case OPT_LINE_START:
      if (!parse_count(value, 0, SIZE_MAX / 2, &opts->line_start))
        return usage_error(err, std::string("--line-start needs a number from 0, not '") + value + "'");
      break;
    case OPT_TAB_WIDTH: {
      std::size_t n = 0;
      if (!parse_count(value, 0, 64, &n))
        return usage_error(err, std::string("--tab-width needs a number from 0 to 64, not '") + value + "'");
      opts->tab_width = (int)n;
      break;
    }
    case OPT_WRAP:
      if (std::strcmp(value, "auto") == 0)
        opts->wrap = true;
      else if (std::strcmp(value, "never") == 0)
        opts->wrap = false;
      else
        return usage_error(err, std::string("--wrap is auto or never, not '") + value + "'");
      break;
    case 'b':
      if (std::strcmp(value, "none") == 0)
        opts->background = BACKGROUND_NONE;
      else if (std::strcmp(value, "white") == 0)
        opts->background = BACKGROUND_WHITE;
      else
        return usage_error(err, std::string("--background is none or white, not '") + value + "'");
      break;
    case OPT_COLORS:
      if (!colors_named(value, &opts->colors))
        return usage_error(err, std::string("--colors is 24bit, 256 or 16, not '") + value + "'");
      opts->colors_chosen = true;
      break;
    case OPT_THEME:
      opts->theme_name = value;
      break;
    case OPT_LIST_THEMES:
      opts->list_themes = true;
      break;
    case OPT_PAGING:
      if (std::strcmp(value, "auto") == 0)
        opts->paging = PAGING_AUTO;
      else if (std::strcmp(value, "always") == 0)
        opts->paging = PAGING_ALWAYS;
      else if (std::strcmp(value, "never") == 0)
        opts->paging = PAGING_NEVER;
      else
        return usage_error(err, std::string("--paging is auto, always or never, not '") + value + "'");
      break;
    case OPT_CSS_PREFIX:
      // Written into attributes, selectors and links as it is: refused
      // unless nothing in it needs escaping there.
      if (!is_css_prefix(value))
        return usage_error(err, std::string("--css-prefix is letters, digits, - and _ (not a digit first, nor - and a"
                                            " digit), not '") + value + "'");
      opts->css_prefix = value;
      break;
    case OPT_PRINT_CSS:
      opts->print_css = true;
      break;
    case OPT_CLASSES:
      opts->classes = true;
      break;
    case OPT_FRAGMENT:
      opts->fragment = true;
      break;
    case OPT_TITLE:
      opts->title = value;
      break;
    case OPT_TRACE:
      opts->trace = value;
      break;
    case OPT_ENCODING:
      opts->encoding = value;
      break;
    case OPT_NO_CONFIG:
      opts->no_config = true;
      break;
  }
  return RENDER_OK;
}

// The options that go together, once all are read.
static int check_combination(t_render_opts *opts, bool format_given, std::FILE *err) {
  const unsigned takes = find_doc_kind(opts->format)->takes;
  // "--NAME goes only with --format KINDS" for an option that the kind does not take.
  auto only_with = [err](const char *name, unsigned what) {
    return usage_error(err, std::string(name) + " goes only with --format " + doc_kinds_taking(what));
  };
  const bool several = opts->paths.size() > 1;
  if (opts->output && opts->output_dir) return usage_error(err, "-o and -d do not go together");
  if (opts->trace && (several || opts->output_dir))
    return usage_error(err, "--trace takes one input and no -d");
  if (several && !opts->output_dir && std::strcmp(opts->format, "runs") != 0)
    return usage_error(err, "several inputs need -d DIR for one output each (only runs go to one output)");
  if (opts->list_themes && !opts->paths.empty()) return usage_error(err, "--list-themes takes no input");
  if (opts->print_css && !opts->paths.empty()) return usage_error(err, "--print-css takes no input");
  if (opts->print_css && (opts->output_dir || opts->trace))
    return usage_error(err, "--print-css writes one style sheet");
  if (opts->print_css && format_given && !(takes & TAKES_STYLE_SHEET))
    return only_with("--print-css", TAKES_STYLE_SHEET);
  if (opts->print_css) return RENDER_OK;
  const char *html_only[] = {opts->classes ? "--classes" : nullptr, *opts->css_prefix ? "--css-prefix" : nullptr,
                             opts->title ? "--title" : nullptr};
  for (const char *name : html_only)
    if (name && !(takes & TAKES_PAGE)) return only_with(name, TAKES_PAGE);
  if (opts->fragment && !(takes & TAKES_FRAGMENT)) return only_with("--fragment", TAKES_FRAGMENT);
  const char *lines_only[] = {!opts->line_ranges.empty() ? "--line-range" : nullptr,
                              !opts->marked_lines.empty() ? "--highlight-line" : nullptr,
                              opts->tab_width ? "--tab-width" : nullptr};
  for (const char *name : lines_only)
    if (name && !(takes & TAKES_LINES))
      return usage_error(err, std::string(name) + " does not go with --format " + opts->format);
  if (!opts->marked_lines.empty() && !(takes & TAKES_MARKS)) return only_with("--highlight-line", TAKES_MARKS);
  if (opts->classes && !opts->fragment) opts->classes = false;  // a page names its classes anyway
  return RENDER_OK;
}

// The output kind that a file name's extension names, or null.
static const char *named_kind(const char *path) {
  for (std::size_t n = 0; n < doc_kind_count; n++) {
    const t_doc_kind &k = doc_kinds[n];
    if (ends_with(path, k.extension) || (k.also && ends_with(path, k.also))) return k.name;
  }
  return nullptr;
}

// Options that name one run's inputs and outputs, or answer in place of a
// run: given on the command line only, never as defaults.
const int command_line_only[] = {'o', 'd', OPT_TRACE, OPT_PRINT_CSS, 'h', 'V', OPT_NO_CONFIG, OPT_LIST_THEMES};

static std::string option_names(int id) {
  for (const t_option &o : option_table)
    if (o.id == id) return (id < 256 ? std::string("-") + (char)id + "/--" : std::string("--")) + o.name;
  return "?";
}

// Reads the options of argv into opts, and its other words into words;
// format_given is set by -f. With a source (defaults), an option of the
// command line's only is refused. Returns RENDER_OK, -1 after --help or
// --version, or RENDER_USAGE with a message.
static int scan_options(int argc, char **argv, const t_default_source *source, t_render_opts *opts,
                        bool *format_given, std::vector<const char *> *words, std::FILE *out,
                        std::FILE *err) {
  std::vector<option> longs;
  std::string shorts = ":";  // a missing value is reported as ':'
  for (const t_option &o : option_table) {
    longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, o.id});
    if (o.id < 256) {
      shorts += (char)o.id;
      if (o.value) shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  optind = 0;  // a fresh scan of this argv
  opterr = 0;
  for (;;) {
    int id = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (id == -1) break;
    if (id == ':' || id == '?') return option_error(id, argv[optind - 1], err);
    if (source && std::find(std::begin(command_line_only), std::end(command_line_only), id) !=
                      std::end(command_line_only))
      return usage_error(err, option_names(id) + " goes on the command line only");
    if (id == 'f') *format_given = true;
    int rc = take_option(id, optarg, opts, out, err);
    if (rc != RENDER_OK) return rc;
  }
  for (int k = optind; k < argc; k++) words->push_back(argv[k]);
  return RENDER_OK;
}

// Reads one source of defaults into opts; a message names the source.
static int scan_default_source(const t_default_source &source, t_render_opts *opts, std::FILE *err) {
  std::vector<char *> argv = {const_cast<char *>("kelvara-render")};
  for (const std::string &w : source.words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  char *text = nullptr;
  std::size_t size = 0;
  std::FILE *captured = open_memory_stream(&text, &size);
  if (!captured) return usage_error(err, source.name + ": " + std::strerror(errno));
  bool format_given = false;
  std::vector<const char *> words;
  int rc = scan_options((int)argv.size() - 1, argv.data(), &source, opts, &format_given, &words, captured,
                        captured);
  close_memory_stream(captured);
  std::string message(text ? text : "", size);
  std::free(text);
  if (rc == RENDER_OK && !words.empty())
    return usage_error(err,
                       source.name + ": '" + words[0] + "' is not an option (paths go on the command line)");
  if (rc == RENDER_OK) return RENDER_OK;
  const std::string program = "kelvara-render: ";
  if (message.rfind(program, 0) == 0) message.insert(program.size(), source.name + ": ");
  std::fputs(message.c_str(), err);
  return RENDER_USAGE;
}

// Whether one script's output goes to standard output and that is a
// terminal: neither -o, -d, --print-css nor a folder or several paths.
static bool writes_to_terminal(const t_render_opts *opts, std::FILE *out) {
  if ((opts->output && std::strcmp(opts->output, "-") != 0) || opts->output_dir || opts->print_css ||
      opts->list_themes || opts->paths.size() > 1)
    return false;
  if (opts->paths.size() == 1 && is_folder(opts->paths[0])) return false;
  return is_terminal(out);
}

}  // namespace

const char *kind_for_output_name(const char *path) {
  const char *kind = named_kind(path);
  return kind ? kind : "runs";
}

const char *extension_of_kind(const char *kind) {
  const t_doc_kind *k = find_doc_kind(kind);
  return k ? k->extension : ".out";
}

int parse_render_args(int argc, char **argv, t_render_opts *opts, std::FILE *out, std::FILE *err) {
  opts->colors = colors_from_environment();
  // The command line alone first: its errors and --help come before the
  // defaults are read, and it tells whether they are read at all.
  t_render_opts given = *opts;
  bool format_given = false;
  std::vector<const char *> paths;
  int rc = scan_options(argc, argv, nullptr, &given, &format_given, &paths, out, err);
  if (rc != RENDER_OK) return rc;
  if (!given.no_config) {
    auto sources = std::make_shared<std::vector<t_default_source>>();
    rc = read_default_sources(sources.get(), err);
    if (rc != RENDER_OK) return rc;
    opts->defaults = sources;
    for (const t_default_source &source : *sources) {
      rc = scan_default_source(source, opts, err);
      if (rc != RENDER_OK) return rc;
    }
    // Lines given on the command line take the place of the defaults'.
    if (!given.line_ranges.empty()) opts->line_ranges.clear();
    if (!given.marked_lines.empty()) opts->marked_lines.clear();
    bool ignored = false;
    std::vector<const char *> again;
    scan_options(argc, argv, nullptr, opts, &ignored, &again, out, err);
  } else {
    *opts = given;
  }
  opts->paths = paths;
  if (!opts->format_chosen && writes_to_terminal(opts, out)) {
    // As a reader at a terminal wants it: the text in colours, on the
    // terminal's own background unless -b says otherwise.
    opts->format = "ansi";
    if (opts->background == BACKGROUND_AUTO) opts->background = BACKGROUND_NONE;
    // On a dark background the dark theme, unless a theme or a white
    // background was chosen.
    if (!opts->theme_name && opts->background == BACKGROUND_NONE &&
        terminal_background(terminal_answer_ms) == TERMINAL_DARK)
      opts->theme_name = "dark";
  }
  if (!format_given && opts->output && std::strcmp(opts->output, "-") != 0 && named_kind(opts->output))
    opts->format = named_kind(opts->output);
  if (opts->print_css && !format_given) opts->format = "html";
  const unsigned takes = find_doc_kind(opts->format)->takes;
  if (!(takes & TAKES_FRAGMENT)) opts->fragment = given.fragment;
  if (!(takes & TAKES_LINES)) {
    // Defaults for documents are no error in runs: they are left out.
    opts->line_ranges = given.line_ranges;
    opts->marked_lines = given.marked_lines;
    opts->tab_width = given.tab_width;
  }
  if (!(takes & TAKES_MARKS)) opts->marked_lines = given.marked_lines;
  if (!(takes & TAKES_PAGE)) {
    // A default for html pages is no error in another kind: it is left out.
    opts->classes = given.classes;
    opts->css_prefix = given.css_prefix;
    opts->title = given.title;
  }
  if (opts->jobs == 0) opts->jobs = (int)std::max(1u, std::thread::hardware_concurrency());
  if (opts->paths.size() == 1) opts->input = opts->paths[0];
  if (opts->paths.empty()) opts->input = "-";
  rc = check_combination(opts, format_given, err);
  if (rc == RENDER_OK && opts->theme_name) rc = load_theme(opts->theme_name, &opts->theme, err);
  return rc;
}

}  // namespace kelvara
