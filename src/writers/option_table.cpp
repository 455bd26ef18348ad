/*
 * Holds the rows of the command-line options, finds a row by its long name and lays out a row's
 * text for the help. A help line is built in stages: the option's forms are joined and padded to
 * the help column, the word KINDS in the help gives way to the kinds' names, and the result is cut
 * into lines that continue under that column. The rows are constant and the functions keep no
 * state between calls, so they can be called in any order.
 */
#include "writers/option_table.h"

#include <algorithm>
#include <cstring>

#include "writers/kinds.h"

namespace kelvara {

// Its size is the header's OPTION_COUNT (a row more or less does not build).
const t_option option_table[] = {
    {"format", 'f', "KIND",
     "output kind: KINDS (default: from the -o name; else ansi on a terminal, runs otherwise)"},
    {"output", 'o', "PATH", "write to PATH instead of standard output (- is standard output)"},
    {"output-dir", 'd', "DIR", "one output per script under DIR, mirroring the inputs' paths"},
    {"jobs", 'j', "N", "colour N files at once with -d (default: one per core)"},
    {"include", OPT_INCLUDE, "GLOB",
     "scripts that a folder gives, by file name (default: *.mrc in any case of letters)"},
    {"follow-links", OPT_FOLLOW_LINKS, nullptr,
     "a folder also gives the scripts that its links name outside the folders given"},
    {"line-numbers", 'n', nullptr,
     "number the lines (not in runs); in html each number is a link to its line's anchor"},
    {"line-range", 'r', "N:M",
     "show only lines N to M of the script (N:, :M, N and N:+K too; may be given again for more)"},
    {"highlight-line", 'H', "N:M",
     "html, ansi and latex: mark lines N to M with a background (as --line-range; may be given again)"},
    {"line-start", OPT_LINE_START, "N", "number the script's first line N (default: 1)"},
    {"tab-width", OPT_TAB_WIDTH, "N",
     "show tabs as spaces to stops N columns apart, 0 keeping them (default: 0; latex: 8)"},
    {"wrap", OPT_WRAP, "WHEN",
     "latex: auto breaks a line longer than the page and goes on below it (the default), never lets it"
     " run past the page's edge"},
    {"background", 'b', "MODE",
     "ansi and irc: white paints the script's white background (ansi's default),"
     " none leaves the default colours to the reader (irc's default)"},
    {"colors", OPT_COLORS, "DEPTH",
     "ansi: 24bit, 256 or 16 colours (default: 24bit when COLORTERM is"
     " truecolor or 24bit, else 256)"},
    {"theme", OPT_THEME, "NAME|FILE",
     "show the categories in a theme: light (the default look), dark, high-contrast, or a theme file"
     " (not in runs)"},
    {"list-themes", OPT_LIST_THEMES, nullptr, "list the built-in themes, each with a sample on a terminal"},
    {"paging", OPT_PAGING, "WHEN",
     "auto pages standard output through $PAGER (else less) when it is a terminal and the text is"
     " longer than the screen; always or never"},
    {"css-prefix", OPT_CSS_PREFIX, "P",
     "html: put P before every class name (default: none; kv- with --theme)"},
    {"print-css", OPT_PRINT_CSS, nullptr,
     "html: write the page's style sheet alone; latex: the preamble's definitions"},
    {"classes", OPT_CLASSES, nullptr, "html: a fragment names the style sheet's classes"},
    {"fragment", OPT_FRAGMENT, nullptr,
     "html: only the <pre> block, styles inline unless --classes; latex: only the environment;"
     " bbcode: without the [code] wrapping"},
    {"title", OPT_TITLE, "TEXT",
     "html: the page's title (default: the input's file name; standard input for a pipe)"},
    {"trace", OPT_TRACE, "PATH", "write the engine's trace log to PATH (one input only)"},
    {"encoding", OPT_ENCODING, "NAME",
     "read the text in encoding NAME, by iconv's names, instead of UTF-8"
     " with Windows-1252 for the bytes that are not UTF-8"},
    {"no-config", OPT_NO_CONFIG, nullptr,
     "take no defaults from the configuration file or KELVARA_RENDER_OPTS"},
    {"help", 'h', nullptr, "show this help and exit"},
    {"version", 'V', nullptr, "show the version and licence and exit"},
};

// Compares whole names with case, so "line" does not find "line-range". The pointer leads into the
// constant table: it stays valid for the whole run and is not to be freed. `name` must not be
// null, as strcmp reads it.
const t_option *find_option(const char *name) {
  for (const t_option &o : option_table)
    if (o.name && std::strcmp(o.name, name) == 0) return &o;
  return nullptr;
}

// Text in lines of at most `width` characters, cut at spaces; lines after
// the first indented by `indent`.
static std::string wrapped(const std::string &text, std::size_t indent, std::size_t width) {
  std::string s;
  // Characters on the current line, without the indent: `width` limits the text beside the indent,
  // not the whole line.
  std::size_t line = 0;
  for (std::size_t k = 0; k < text.size();) {
    std::size_t end = text.find(' ', k);
    if (end == std::string::npos) end = text.size();
    std::size_t word = end - k;
    // The 1 is the space before the word. With a width of 53 and 48 characters on the line, a word
    // of 4 still fits (53) and one of 5 starts a new line (54). The test for line > 0 lets a word
    // longer than the width stand on a line of its own, uncut, with no blank line before it.
    if (line > 0 && line + 1 + word > width) {
      s += "\n" + std::string(indent, ' ');
      line = 0;
    } else if (line > 0) {
      s += ' ';
      line++;
    }
    s += text.substr(k, word);
    line += word;
    // Steps over the space found. After the last word, end is the text's size, so k passes it and
    // the loop stops.
    k = end + 1;
  }
  return s;
}

// `text` with each `word` in it replaced by `by`.
static std::string replaced(std::string text, const std::string &word, const std::string &by) {
  // The search goes on after the text just put in, so a `by` that contains `word` is not replaced
  // again without end.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
    text.replace(at, word.size(), by);
  return text;
}

std::string option_help_line(const t_option &o, const char *help) {
  // Ids below 256 are the short form's letter itself, and the OPT_ values start at 256. Both
  // openings are 8 characters wide, so the long names line up whether or not there is a short
  // form.
  std::string left = o.id < 256 ? std::string("  -") + (char)o.id + ", --" : std::string("      --");
  left += o.name;
  if (o.value) left += std::string("=") + o.value;
  // Pads to column 26 and leaves at least two spaces before the help. "  -o, --output=PATH" has 19
  // characters and gets 7 spaces. The maximum also keeps resize from cutting off forms longer than
  // 26.
  left.resize(std::max<std::size_t>(left.size() + 2, 26), ' ');
  // KINDS is replaced before the wrapping, so that lines are cut by the length of the real names.
  // The text gets 79 - 26 = 53 characters a line.
  return left + wrapped(replaced(help ? help : o.help, "KINDS", doc_kind_names("or")), 26, 79 - 26) + "\n";
}

}  // namespace kelvara
