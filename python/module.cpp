// kelvara._engine: the colouring engine for Python. Colours a script and
// gives, for every byte or character, the category of the span that painted
// it last, as the control would show it.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/colortext.h"
#include "kelvara/kelvara.h"
#include "platform/memory_stream.h"
#include "writers/kinds.h"
#include "writers/theme.h"
#include "writers/values.h"
#include "text/line_ends.h"

using namespace kelvara;

namespace py = pybind11;

namespace {

// A script's text as loaded (a leading byte-order mark dropped, line ends
// normalised), for colouring: its length is counted from the bytes first,
// so that a script whose text would pass the largest the engine takes is
// refused before any of it is copied.
std::string text_to_colour(std::string_view script) {
  const std::size_t mark = byte_order_mark_length(script.data(), script.size());
  const char *data = script.data() + mark;
  const std::size_t n = script.size() - mark;
  unsigned after_cr = 0;
  const long long growth = line_end_growth(data, n, &after_cr);
  if (n + (std::size_t)growth > LOAD_MAX)
    throw py::value_error("the script is too large for the engine: its text is " +
                          std::to_string(n + (std::size_t)growth) + " bytes with line ends normalised, at most " +
                          std::to_string(LOAD_MAX) + " (2 GiB - 2)");
  return normalised_text(data, n, growth);
}

// Colours a script's text (text_to_colour) into out[0, text.size()): per
// byte 0 where no span or a span in the default colours painted last, else
// 1 + the CAT_* index of the category that painted it. Every byte is seen,
// a NUL included (no control). Runs without the interpreter's lock: runs on
// separate values share nothing.
void paint(std::string text, char *out) {
  py::gil_scoped_release unlocked;
  unsigned char *cat = reinterpret_cast<unsigned char *>(out);
  t_colour_run run;
  colour_script(&run, text.data(), (int)text.size(), cat);
  for (std::size_t k = 0; k < text.size(); k++) cat[k] = (unsigned char)(cat[k] + 1);  // CAT_NONE + 1 is 0
}

std::string normalised(std::string_view script) { return normalise_line_ends(script.data(), script.size()); }

// The text of a script as loaded: a leading byte-order mark dropped, line
// ends normalised.
std::string text_of(std::string_view script) { return script_text(script.data(), script.size()); }

// The categories are painted straight into the bytes object returned, made
// at its full size first, so that no copy of them is made.
py::bytes categories(py::bytes script) {
  std::string text = text_to_colour(script);
  auto result = py::reinterpret_steal<py::bytes>(PyBytes_FromStringAndSize(nullptr, (Py_ssize_t)text.size()));
  if (!result) throw py::error_already_set();
  char *out = PyBytes_AS_STRING(result.ptr());
  paint(std::move(text), out);
  return result;
}

// For each character of a string: the category at the first byte of its
// UTF-8 form in the script's text. A line end that normalising makes two
// bytes (a bare LF, a lone CR) takes the category of the first; a leading
// byte-order mark, not part of the text, has the default colours. Lone
// surrogates are encoded as they stand.
py::bytes char_categories(py::str script) {
  auto utf8 =
      py::reinterpret_steal<py::bytes>(PyUnicode_AsEncodedString(script.ptr(), "utf-8", "surrogatepass"));
  if (!utf8) throw py::error_already_set();
  std::string_view in = utf8;
  std::string text = text_to_colour(in);
  std::string per_byte(text.size(), '\0');
  paint(std::move(text), per_byte.data());
  std::string result;
  result.reserve((std::size_t)PyUnicode_GET_LENGTH(script.ptr()));
  const std::size_t mark = byte_order_mark_length(in.data(), in.size());
  if (mark) result.push_back(0);
  std::size_t p = 0;  // the position of in[b] in the script's text
  for (std::size_t b = mark; b < in.size(); b++) {
    const unsigned char c = (unsigned char)in[b];
    if ((c & 0xC0) != 0x80) result.push_back(per_byte[p]);
    const bool bare_lf = c == '\n' && (b == 0 || in[b - 1] != '\r');
    const bool lone_cr = c == '\r' && (b + 1 == in.size() || in[b + 1] != '\n');
    p += (bare_lf || lone_cr) ? 2 : 1;
  }
  return py::bytes(result);
}

// "#RRGGBB" of a COLORREF (0x00BBGGRR).
std::string hex_colour(COLORREF c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return s;
}

// Per category: (text colour, background, bold, italic, underline,
// strikeout), the defaults resolved.
py::list colour_table() {
  py::list table;
  for (int cat = 0; cat < CAT_COUNT; cat++) {
    COLORREF text = color_ref[cat] == -1 ? def_color : (COLORREF)color_ref[cat];
    COLORREF back = bcolor_ref[cat] == -1 ? def_bcolor : (COLORREF)bcolor_ref[cat];
    const char f = format_ref[cat];
    table.append(py::make_tuple(hex_colour(text), hex_colour(back), bool(f & FMT_BOLD), bool(f & FMT_ITALIC),
                                bool(f & FMT_UNDERLINE), bool(f & FMT_STRIKEOUT)));
  }
  return table;
}

// A look as (text colour, background, bold, italic, underline, strikeout).
py::tuple look_tuple(const t_format &f) {
  return py::make_tuple(hex_colour(f.text), hex_colour(f.back), bool(f.effects & FX_BOLD),
                        bool(f.effects & FX_ITALIC), bool(f.effects & FX_UNDERLINE), bool(f.effects & FX_STRIKEOUT));
}

// The renderer's built-in themes by name, light first.
py::dict themes() {
  py::dict all;
  for (int k = 0; k < BUILTIN_THEMES; k++) {
    const t_theme &t = builtin_theme(k);
    py::list categories;
    for (int cat = 0; cat < CAT_COUNT; cat++) categories.append(look_tuple(t.category[cat]));
    py::dict theme;
    theme["text"] = look_tuple(t.text);
    theme["categories"] = categories;
    theme["gutter"] = hex_colour(t.gutter);
    theme["highlight"] = hex_colour(t.highlight);
    all[t.name.c_str()] = theme;
  }
  return all;
}

// Lines as the command line's --line-range and --highlight-line take them:
// a span ("3:9", "12:", ":4", "5:+2"), a line's number, or a list of them.
// False with the reason in *error for a span the command line refuses.
bool line_spans(const char *name, const py::object &given, std::vector<t_line_span> *spans, std::string *error) {
  if (given.is_none()) return true;
  py::list items;
  if (py::isinstance<py::list>(given) || py::isinstance<py::tuple>(given))
    items = py::list(given);
  else
    items.append(given);
  for (const py::handle &item : items) {
    const std::string text = py::isinstance<py::int_>(item) && !py::isinstance<py::bool_>(item)
                                 ? std::to_string(item.cast<long long>())
                                 : py::isinstance<py::str>(item) ? item.cast<std::string>() : std::string("?");
    t_line_span span;
    if (!parse_line_span(text.c_str(), &span)) {
      *error = std::string(name) + " takes lines as N:M, N:, :M, N or N:+K from 1, not '" +
               py::str(item).cast<std::string>() + "'";
      return false;
    }
    spans->push_back(span);
  }
  return true;
}

// The document options of render(), checked as the command line checks
// its own.
struct t_render_args {
  bool line_numbers = false;
  py::object line_range = py::none(), highlight_line = py::none();
  std::size_t line_start = 1;
  int tab_width = 0;
  std::string background;  // "", "white" or "none"
  std::string colors = "24bit";
  std::string theme;       // a built-in theme's name, or empty
  py::object theme_text = py::none();  // a theme file's bytes, or None
  bool fragment = false, classes = false;
  std::string css_prefix;
  py::object title = py::none();
  bool wrap = true;
};

// A document of one output kind, as kelvara-render writes it for the
// script on standard input with the same options: bytes, or a string that
// says why the options are refused (raised as ValueError by the package:
// no C++ exception leaves the module).
py::object render(py::bytes script, const std::string &kind_name, const t_render_args &a) {
  const t_doc_kind *kind = find_doc_kind(kind_name.c_str());
  if (!kind) return py::str("unknown kind '" + kind_name + "' (the kinds are " + doc_kind_names() + ")");
  const unsigned takes = kind->takes;
  auto only_with = [&](const char *name, unsigned what) {
    return py::str(std::string(name) + " goes only with kind " + doc_kinds_taking(what));
  };
  t_doc_opts doc;
  std::string error;
  if (!line_spans("line_range", a.line_range, &doc.line_ranges, &error) ||
      !line_spans("highlight_line", a.highlight_line, &doc.marked_lines, &error))
    return py::str(error);
  if (a.tab_width < 0 || a.tab_width > 64)
    return py::str("tab_width is a number from 0 to 64, not " + std::to_string(a.tab_width));
  if (a.line_start > SIZE_MAX / 2) return py::str("line_start is too large");
  if (!is_css_prefix(a.css_prefix.c_str()))
    return py::str("css_prefix is letters, digits, - and _ (not a digit first, nor - and a digit), not '" +
                   a.css_prefix + "'");
  if (a.classes && !(takes & TAKES_PAGE)) return only_with("classes", TAKES_PAGE);
  if (!a.css_prefix.empty() && !(takes & TAKES_PAGE)) return only_with("css_prefix", TAKES_PAGE);
  if (!a.title.is_none() && !(takes & TAKES_PAGE)) return only_with("title", TAKES_PAGE);
  if (a.fragment && !(takes & TAKES_FRAGMENT)) return only_with("fragment", TAKES_FRAGMENT);
  if (!(takes & TAKES_LINES))
    for (const char *name : {!doc.line_ranges.empty() ? "line_range" : nullptr,
                             !doc.marked_lines.empty() ? "highlight_line" : nullptr,
                             a.tab_width ? "tab_width" : nullptr})
      if (name) return py::str(std::string(name) + " does not go with kind " + kind->name);
  if (!doc.marked_lines.empty() && !(takes & TAKES_MARKS)) return only_with("highlight_line", TAKES_MARKS);
  if (!colors_named(a.colors.c_str(), &doc.colors))
    return py::str("colors is 24bit, 256 or 16, not '" + a.colors + "'");
  if (!a.background.empty() && a.background != "white" && a.background != "none")
    return py::str("background is none or white, not '" + a.background + "'");
  doc.own_default = (takes & TAKES_BACKGROUND) &&
                    (a.background.empty() ? kind->reader_background : a.background == "none");
  std::string title = a.title.is_none() ? "standard input" : a.title.cast<std::string>();
  doc.title = title.c_str();
  doc.line_numbers = a.line_numbers;
  doc.line_start = a.line_start;
  doc.tab_width = a.tab_width;
  doc.fragment = a.fragment;
  doc.classes = a.classes && a.fragment;  // a page names its classes anyway
  doc.css_prefix = a.css_prefix.c_str();
  doc.wrap = a.wrap && (takes & TAKES_WRAP);
  t_theme theme;
  if (!a.theme_text.is_none()) {
    std::string why;
    const std::string bytes = a.theme_text.cast<std::string>();
    if (!parse_theme(script_text(bytes.data(), bytes.size()), &theme, &why)) return py::str("theme: " + why);
  } else if (!a.theme.empty()) {
    const t_theme *builtin = find_builtin_theme(a.theme);
    if (!builtin)
      return py::str("no theme '" + a.theme + "' (the themes are " + builtin_theme_names() +
                     "; a theme file is named by its path)");
    theme = *builtin;
  }
  const bool themed = (!a.theme_text.is_none() || !a.theme.empty()) && (takes & TAKES_THEME);
  if (themed) doc.theme = &theme;

  std::string text = text_to_colour(script);
  char *out_bytes = nullptr;
  std::size_t out_size = 0;
  {
    py::gil_scoped_release unlocked;
    t_richedit re;
    richedit_init(&re);
    wm_setredraw(&re, 0);
    std::string *colour = wm_settext_take(&re, &text) ? &re.text : &text;
    t_follow follow;
    add_table_formats(&re);
    follow.utf8 = is_utf8(re.text.data(), re.text.size());
    follow.formats = re.formats.size();
    if (doc.line_numbers) follow.lines = shown_lines(&re);
    t_colour_run run;
    run.control = &re;
    // In a theme, each position shows the look of the category that
    // painted it last.
    colour_in_looks(&run, colour->data(), (int)colour->size(), themed ? &theme : nullptr);
    wm_setredraw(&re, 1);
    if (themed) follow.formats = re.formats.size();
    follow.end();
    std::FILE *out = open_memory_stream(&out_bytes, &out_size);
    if (out) {
      kind->write(&re, &doc, out, &follow);
      close_memory_stream(out);
    }
  }
  if (!out_bytes) throw std::bad_alloc();
  py::bytes result(out_bytes, out_size);
  std::free(out_bytes);
  return result;
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
  m.doc() = "The Kelvara colouring engine.";
  m.def(
      "normalise_line_ends", [](py::bytes s) { return py::bytes(normalised(s)); }, py::arg("script"),
      "Every bare LF and every lone CR becomes CR LF, as scripts are loaded.");
  m.def(
      "script_text", [](py::bytes s) { return py::bytes(text_of(s)); }, py::arg("script"),
      "The script's text as loaded: a leading UTF-8 byte-order mark dropped, line ends normalised.");
  m.def("categories", &categories, py::arg("script"),
        "Per byte of the script's text (script_text): 0 for the default colours, else 1 + the category.");
  m.def("char_categories", &char_categories, py::arg("script"),
        "Per character of a string: 0 for the default colours, else 1 + the category.");
  m.def("colour_table", &colour_table,
        "Per category: (text colour, background, bold, italic, underline, strikeout).");
  m.def("themes", &themes,
        "The renderer's themes by name: {'text': look, 'categories': [look per category], 'gutter': colour,"
        " 'highlight': colour}, a look being (text colour, background, bold, italic, underline, strikeout).");
  py::class_<t_render_args>(m, "_RenderArgs")
      .def(py::init<>())
      .def_readwrite("line_numbers", &t_render_args::line_numbers)
      .def_readwrite("line_range", &t_render_args::line_range)
      .def_readwrite("highlight_line", &t_render_args::highlight_line)
      .def_readwrite("line_start", &t_render_args::line_start)
      .def_readwrite("tab_width", &t_render_args::tab_width)
      .def_readwrite("background", &t_render_args::background)
      .def_readwrite("colors", &t_render_args::colors)
      .def_readwrite("theme", &t_render_args::theme)
      .def_readwrite("theme_text", &t_render_args::theme_text)
      .def_readwrite("fragment", &t_render_args::fragment)
      .def_readwrite("classes", &t_render_args::classes)
      .def_readwrite("css_prefix", &t_render_args::css_prefix)
      .def_readwrite("title", &t_render_args::title)
      .def_readwrite("wrap", &t_render_args::wrap);
  m.def("_render", &render, py::arg("script"), py::arg("kind"), py::arg("args"),
        "A document of one output kind for the script's bytes (see kelvara.render).");
  py::list kinds;
  for (std::size_t k = 0; k < doc_kind_count; k++) kinds.append(doc_kinds[k].name);
  m.attr("kinds") = py::tuple(kinds);
  // The categories by the names the engine gives them.
#define KELVARA_CATEGORY(name) m.attr(#name) = (int)name
  KELVARA_CATEGORY(CAT_IDENT);
  KELVARA_CATEGORY(CAT_VAR);
  KELVARA_CATEGORY(CAT_WINDOW);
  KELVARA_CATEGORY(CAT_COMMAND);
  KELVARA_CATEGORY(CAT_LABEL);
  KELVARA_CATEGORY(CAT_ON);
  KELVARA_CATEGORY(CAT_EVENT_NAME);
  KELVARA_CATEGORY(CAT_EVENT_HEAD);
  KELVARA_CATEGORY(CAT_COMMENT);
  KELVARA_CATEGORY(CAT_MENU_LABEL);
  KELVARA_CATEGORY(CAT_KEYWORD);
  KELVARA_CATEGORY(CAT_DIALOG);
  KELVARA_CATEGORY(CAT_MENU);
  KELVARA_CATEGORY(CAT_ALIAS);
  KELVARA_CATEGORY(CAT_DIALOG_NAME);
  KELVARA_CATEGORY(CAT_MENU_TARGET);
  KELVARA_CATEGORY(CAT_ALIAS_NAME);
  KELVARA_CATEGORY(CAT_RAW);
  KELVARA_CATEGORY(CAT_CTCP);
#undef KELVARA_CATEGORY
  m.attr("CAT_COUNT") = (int)CAT_COUNT;
  py::list names;
  for (const char *name : category_names) names.append(name);
  // The categories' names as the renderer's classes and theme files spell them.
  m.attr("category_names") = py::tuple(names);
  m.attr("default_colours") = py::make_tuple(hex_colour(def_color), hex_colour(def_bcolor));
  m.attr("__version__") = KELVARA_VERSION;
}
