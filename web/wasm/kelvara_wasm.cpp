// The WebAssembly module's interface: the renderer's run (load, colour,
// write one output kind) on a script given as bytes, and the coloured
// control read back for an editor. JavaScript (web/src/core.mjs) calls
// these through the module's exports; every buffer lives in the module's
// memory.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/colortext.h"
#include "kelvara/colouring.h"
#include "kelvara/load.h"
#include "kelvara/run.h"
#include "kelvara/textcodec.h"
#include "writers/kinds.h"
#include "writers/option_table.h"
#include "writers/theme.h"
#include "writers/values.h"
#include "writers/writers.h"
#include "text/line_ends.h"

#define KV_EXPORT(name) extern "C" __attribute__((export_name(#name)))

using namespace kelvara;

// The module has no exceptions: what would throw (memory exhausted) traps,
// and the JavaScript side reports it and starts a fresh instance.
extern "C" void *__cxa_allocate_exception(std::size_t) { __builtin_trap(); }
extern "C" void __cxa_throw(void *, void *, void (*)(void *)) { __builtin_trap(); }
// The module's one thread lives as long as the instance: its thread-local
// values are never destroyed.
extern "C" int __cxa_thread_atexit(void (*)(void *), void *, void *) { return 0; }

// The C library's memcpy, memmove and memset work a word at a time in
// WebAssembly's own code; these are the bulk-memory instructions
// (memory.copy, memory.fill), which the engine runs at the machine's
// speed. They stand in for the library's everywhere, its stdio and
// realloc included: the writers' output is copied a few times on its way
// out.
extern "C" __attribute__((target("bulk-memory"))) void *memcpy(void *dst, const void *src, std::size_t n) {
  __builtin_memmove(dst, src, n);
  return dst;
}
extern "C" __attribute__((target("bulk-memory"))) void *memmove(void *dst, const void *src, std::size_t n) {
  __builtin_memmove(dst, src, n);
  return dst;
}
extern "C" __attribute__((target("bulk-memory"))) void *memset(void *dst, int c, std::size_t n) {
  __builtin_memset(dst, c, n);
  return dst;
}

// The module reads a script as UTF-8 where well formed and Windows-1252
// elsewhere, never in an encoding chosen by name: the C library's converter
// and its tables (as large as the rest of the module) are left out, and
// any name is unknown.
extern "C" iconv_t iconv_open(const char *, const char *) {
  errno = EINVAL;
  return (iconv_t)-1;
}
extern "C" std::size_t iconv(iconv_t, char **, std::size_t *, char **, std::size_t *) {
  errno = EBADF;
  return (std::size_t)-1;
}
extern "C" int iconv_close(iconv_t) { return 0; }


// Option flags (core.mjs).
enum {
  FLAG_LINE_NUMBERS = 1,
  FLAG_FRAGMENT = 2,
  FLAG_CLASSES = 4,
  FLAG_BACKGROUND_WHITE = 8,
  FLAG_BACKGROUND_NONE = 16,
  FLAG_TITLE = 32,       // title holds the page's title; without it, the renderer's for standard input
  FLAG_PRINT_CSS = 64,   // the html page's style sheet, or the latex preamble's definitions, alone
  FLAG_THEME_FILE = 128, // theme holds a theme file's bytes, not a built-in theme's name
  FLAG_NO_WRAP = 256,    // latex: long lines run past the page's edge
};

// A document's options as core.mjs writes them: 32-bit words, the
// renderer's command line in numbers. Lines are the renderer's spans;
// those past the module's 32-bit numbers are clamped by core.mjs (no
// script here has that many lines).
struct t_kv_options {
  std::uint32_t kind;  // an index into doc_kinds
  std::uint32_t flags;
  std::uint32_t colors;
  const char *title;       // NUL-terminated, like css_prefix
  const char *css_prefix;
  const char *theme;       // a built-in theme's name (NUL-terminated), a theme file's bytes, or null
  std::uint32_t theme_size;  // the theme file's bytes
  std::uint32_t line_start;
  std::uint32_t tab_width;
  std::uint32_t range_count;  // spans: first and last of each shown range, then of each marked one
  std::uint32_t mark_count;
  const std::uint32_t *spans;
};
static_assert(sizeof(t_kv_options) == 12 * 4, "core.mjs writes the options as 12 words");

// What the last call produced.
static struct {
  char *output = nullptr;  // a document (output_write)
  std::size_t output_size = 0;
  std::size_t output_room = 0;  // bytes allocated at output
  t_richedit *control = nullptr;  // the last coloured control (kv_colour)
  std::string script;  // the script's bytes as JavaScript wrote them (kv_script)
} last;

// The stream a document is written to, appending to last.output. The C
// library's memory stream starts small and zeroes each part it grows by:
// its reallocations and zeroing took a fifth of the html page's time.
static ssize_t output_write(void *, const char *p, std::size_t n) {
  if (n > last.output_room - last.output_size) {
    const std::size_t room = std::max(2 * last.output_room, last.output_size + n);
    char *grown = static_cast<char *>(std::realloc(last.output, room));
    if (!grown) return 0;  // the stream then reports the write as failed
    last.output = grown;
    last.output_room = room;
  }
  std::memcpy(last.output + last.output_size, p, n);
  last.output_size += n;
  return (ssize_t)n;
}

// A stream for a document, with room made for `expected` bytes.
static std::FILE *open_output(std::size_t expected) {
  last.output = static_cast<char *>(std::malloc(expected));
  if (!last.output) return nullptr;
  last.output_room = expected;
  return fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, output_write, nullptr, nullptr});
}

// The output kinds, in the order that kv_options' kind counts them: each
// one's name and what it takes (TAKES_* of writers/kinds.h).
KV_EXPORT(kv_kind_count) int kv_kind_count() { return (int)doc_kind_count; }
KV_EXPORT(kv_kind_name) const char *kv_kind_name(int k) { return doc_kinds[k].name; }
KV_EXPORT(kv_kind_takes) unsigned kv_kind_takes(int k) { return doc_kinds[k].takes; }

// The built-in themes as JSON, for JavaScript to read once: in their
// order (the first is the engine's own tables), each one's name, its text
// and gutter colours, the background of the text and of a marked line,
// and the look of each category by its name, with effects as FX_* bits:
//   [{"name":"light","text":{"color":"#000000","background":"#FFFFFF",
//     "effects":0},"gutter":"#808080","highlight":"#FFF5B0",
//     "categories":{"ident":{...},...}},...]
static std::string hex_colour(COLORREF c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", (unsigned)(c & 0xFF), (unsigned)((c >> 8) & 0xFF), (unsigned)((c >> 16) & 0xFF));
  return s;
}
static std::string look_json(const t_format &f) {
  return "{\"color\":\"" + hex_colour(f.text) + "\",\"background\":\"" + hex_colour(f.back) +
         "\",\"effects\":" + std::to_string(f.effects) + "}";
}
KV_EXPORT(kv_themes) const char *kv_themes() {
  static std::string json;
  if (!json.empty()) return json.c_str();
  json = "[";
  for (int k = 0; k < BUILTIN_THEMES; k++) {
    const t_theme &t = builtin_theme(k);
    json += std::string(k ? "," : "") + "{\"name\":\"" + t.name + "\",\"text\":" + look_json(t.text) +
            ",\"gutter\":\"" + hex_colour(t.gutter) + "\",\"highlight\":\"" + hex_colour(t.highlight) +
            "\",\"categories\":{";
    for (int c = 0; c < CAT_COUNT; c++)
      json += std::string(c ? "," : "") + "\"" + category_names[c] + "\":" + look_json(t.category[c]);
    json += "}}";
  }
  json += "]";
  return json.c_str();
}

// Lines as --line-range and --highlight-line take them, from the n bytes
// at s: the renderer's rule with its limit on a 64-bit machine (lines up
// to 2^63 - 1), so that the module takes and refuses what the renderer
// does. The span's first and last line go to out[0] and out[1], each
// clamped to 2^32 - 1: no script here has that many lines, so that a span
// past it shows what it shows in the renderer. Returns 1, or 0 for a
// value the renderer refuses (and for one with a NUL in it, which no
// command line can give).
KV_EXPORT(kv_line_span) int kv_line_span(const char *s, std::size_t n, std::uint32_t *out) {
  if (std::memchr(s, 0, n)) return 0;
  const std::string value(s, n);
  std::uint64_t span[2];
  if (!parse_line_span_upto(value.c_str(), INT64_MAX, &span[0], &span[1])) return 0;
  for (int k = 0; k < 2; k++) out[k] = span[k] < UINT32_MAX ? (std::uint32_t)span[k] : UINT32_MAX;
  return 1;
}

// The colour depth (COLORS_*) that --colors names, or -1; a depth's own
// name; the depth that COLORTERM's value announces (null: not set).
KV_EXPORT(kv_colors_named) int kv_colors_named(const char *name) {
  int colors = 0;
  return colors_named(name, &colors) ? colors : -1;
}
KV_EXPORT(kv_colors_name) const char *kv_colors_name(int colors) { return colors_name(colors); }
KV_EXPORT(kv_colors_for_colorterm) int kv_colors_for_colorterm(const char *colorterm) {
  return colors_for_colorterm(colorterm);
}

// Null for --theme's value that names a built-in theme or a theme file;
// else the renderer's refusal of it.
KV_EXPORT(kv_theme_refusal) const char *kv_theme_refusal(const char *name) {
  static std::string why;
  if (find_builtin_theme(name) || names_theme_file(name)) return nullptr;
  why = unknown_theme_message(name);
  return why.c_str();
}

// kelvara-render's options as JSON, in --help's order: each one's long
// form, its short form's letter and its value's name (null where there is
// none): [{"name":"format","short":"f","value":"KIND"},...].
KV_EXPORT(kv_options) const char *kv_options() {
  static std::string json;
  if (!json.empty()) return json.c_str();
  auto quoted = [](const char *s) { return s ? std::string("\"") + s + "\"" : std::string("null"); };
  json = "[";
  for (const t_option &o : option_table) {
    const char letter[2] = {(char)o.id, 0};
    json += std::string(json.size() > 1 ? "," : "") + "{\"name\":" + quoted(o.name) +
            ",\"short\":" + quoted(o.id < 256 ? letter : nullptr) + ",\"value\":" + quoted(o.value) + "}";
  }
  json += "]";
  return json.c_str();
}

// The --help lines of the option of that long form, with `help` in place
// of the table's where it is not null; null for no such option.
KV_EXPORT(kv_option_help) const char *kv_option_help(const char *name, const char *help) {
  static std::string lines;
  const t_option *o = find_option(name);
  if (!o) return nullptr;
  lines = option_help_line(*o, help);
  return lines.c_str();
}

KV_EXPORT(kv_alloc) void *kv_alloc(std::size_t n) { return std::malloc(n ? n : 1); }
KV_EXPORT(kv_free) void kv_free(void *p) { std::free(p); }

// The script's bytes: JavaScript makes the buffer n bytes long (its bytes
// before n kept) and writes them there; kv_render and kv_colour then
// colour them. kv_script_free lets its memory go.
KV_EXPORT(kv_script) char *kv_script(std::size_t n) {
  last.script.resize(n);
  return last.script.data();
}
KV_EXPORT(kv_script_free) void kv_script_free() { std::string().swap(last.script); }

// The script's text as the loader reads a file of its bytes: the bytes
// themselves, taken with no copy, when they are in that form already (no
// byte-order mark, every line end CR LF), else a normalised copy.
static std::string loaded_script() {
  std::string text;
  unsigned after_cr = 0;
  const std::string &s = last.script;
  if (!byte_order_mark_length(s.data(), s.size()) && line_end_growth(s.data(), s.size(), &after_cr) == 0)
    text.swap(last.script);
  else
    text = script_text(s.data(), s.size());
  return text;
}

KV_EXPORT(kv_output) const char *kv_output() { return last.output; }
KV_EXPORT(kv_output_size) std::size_t kv_output_size() { return last.output_size; }
KV_EXPORT(kv_output_free) void kv_output_free() {
  std::free(last.output);
  last.output = nullptr;
  last.output_size = 0;
  last.output_room = 0;
}

// Colours the script (kv_script) into *re as the renderer does before writing `kind`
// (shown in `theme` unless it is null), and fills *follow as the renderer's
// writers expect it after the run.
static void colour_loaded(t_richedit *re, const t_doc_kind *kind, bool line_numbers, const t_theme *theme,
                          t_follow *follow) {
  std::string text = loaded_script();
  richedit_init(re);
  wm_setredraw(re, 0);
  std::string *script = wm_settext_take(re, &text) ? &re->text : &text;
  if (!kind || kind->follows) {
    add_table_formats(re);
    follow->utf8 = is_utf8(re->text.data(), re->text.size());
    follow->formats = re->formats.size();
    if (line_numbers) follow->lines = shown_lines(re);
  }
  t_colour_run run;
  run.control = re;
  colour_in_looks(&run, script->data(), (int)script->size(), theme);
  wm_setredraw(re, 1);
  if (theme) follow->formats = re->formats.size();
  follow->end();
}

// The theme the options name, into *theme; false with the renderer's
// message for a name it does not know or a theme file it cannot read.
static bool theme_of(const t_kv_options *o, std::shared_ptr<const t_theme> *theme, std::string *why) {
  if (!o->theme) return true;
  if (!(o->flags & FLAG_THEME_FILE)) {
    const t_theme *builtin = find_builtin_theme(o->theme);
    if (!builtin) {
      *why = std::string("no theme '") + o->theme + "' (the themes are " + builtin_theme_names() + ")";
      return false;
    }
    *theme = std::make_shared<const t_theme>(*builtin);
    return true;
  }
  t_theme t;  // read as the renderer reads a theme file
  if (!parse_theme(script_text(o->theme, o->theme_size), &t, why)) return false;
  *theme = std::make_shared<const t_theme>(t);
  return true;
}

// The document options of the module's, as the renderer's command line
// gives them to the kind.
static t_doc_opts doc_opts_of(const t_kv_options *o, const t_doc_kind *kind) {
  t_doc_opts d;
  d.line_numbers = o->flags & FLAG_LINE_NUMBERS;
  d.fragment = o->flags & FLAG_FRAGMENT;
  d.classes = (o->flags & FLAG_CLASSES) && d.fragment;  // a page names its classes anyway
  // Without a choice, the kind's own: the reader's colours or white.
  d.own_default = (o->flags & FLAG_BACKGROUND_NONE)    ? true
                  : (o->flags & FLAG_BACKGROUND_WHITE) ? false
                                                      : kind->reader_background;
  if (!(kind->takes & TAKES_BACKGROUND)) d.own_default = false;
  d.colors = (int)o->colors;
  d.title = (o->flags & FLAG_TITLE) ? o->title : "standard input";
  d.css_prefix = o->css_prefix ? o->css_prefix : "";
  for (std::uint32_t k = 0; k < o->range_count + o->mark_count; k++)
    (k < o->range_count ? d.line_ranges : d.marked_lines).push_back({o->spans[2 * k], o->spans[2 * k + 1]});
  d.line_start = o->line_start;
  d.tab_width = (int)o->tab_width;
  d.wrap = !(o->flags & FLAG_NO_WRAP) && (kind->takes & TAKES_WRAP);
  return d;
}

// Writes the script (kv_script) as the output kind of *o with its options (with
// FLAG_PRINT_CSS, the style sheet or the preamble's definitions alone); the
// document is then at kv_output(). Returns 0; -1 when the output cannot be
// made; -2 when the theme is refused, with the reason at kv_output().
KV_EXPORT(kv_render) int kv_render(const t_kv_options *o) {
  kv_output_free();
  if (o->kind >= doc_kind_count) return -1;
  const t_doc_kind *kind = &doc_kinds[o->kind];
  t_doc_opts doc = doc_opts_of(o, kind);
  std::shared_ptr<const t_theme> theme;
  std::string why;
  const bool theme_read = theme_of(o, &theme, &why);

  // Each kind writes about one to five bytes per byte of script (the html
  // page three): room for three, doubled when that is short.
  std::FILE *out = open_output(theme_read ? 3 * last.script.size() + 4096 : why.size() + 1);
  if (!out) return -1;
  if (!theme_read) {
    std::fwrite(why.data(), 1, why.size(), out);
    return std::fclose(out) == 0 ? -2 : -1;
  }
  if (o->flags & FLAG_PRINT_CSS) {  // as kelvara-render --print-css
    if (!kind->style_sheet) {  // core.mjs asks only html and latex
      std::fclose(out);
      return -1;
    }
    t_doc_opts sheet;
    sheet.css_prefix = doc.css_prefix;
    sheet.line_numbers = doc.line_numbers;
    sheet.theme = theme.get();
    sheet.marked_lines = doc.marked_lines;
    sheet.wrap = doc.wrap;
    std::string css = kind->style_sheet(&sheet);
    std::fwrite(css.data(), 1, css.size(), out);
  } else {
    t_richedit re;
    t_follow follow;
    // A theme shows each position by the category that painted it last
    // (runs keep the engine's colours).
    doc.theme = (kind->takes & TAKES_THEME) ? theme.get() : nullptr;
    colour_loaded(&re, kind, doc.line_numbers, doc.theme, &follow);
    kind->write(&re, &doc, out, &follow);
  }
  return std::fclose(out) == 0 ? 0 : -1;
}

// Colours the script (kv_script) and keeps the control for the readers below; returns
// the length of its text (the loader's form of the bytes).
KV_EXPORT(kv_colour) int kv_colour() {
  delete last.control;
  last.control = new t_richedit;
  t_follow follow;
  colour_loaded(last.control, nullptr, false, nullptr, &follow);
  return (int)last.control->text.size();
}

// The last coloured control: its text, the format index of each position,
// and its table of formats, each entry three words (text colour, back
// colour, effects).
KV_EXPORT(kv_text) const char *kv_text() { return last.control->text.data(); }
KV_EXPORT(kv_format_indexes) const std::uint8_t *kv_format_indexes() { return last.control->fmt.data(); }
KV_EXPORT(kv_format_count) int kv_format_count() { return (int)last.control->formats.size(); }
KV_EXPORT(kv_format_table) const std::uint32_t *kv_format_table() {
  static std::vector<std::uint32_t> table;
  table.clear();
  for (const t_format &f : last.control->formats) {
    table.push_back(f.text);
    table.push_back(f.back);
    table.push_back(f.effects);
  }
  return table.data();
}

// The last coloured control as a browser's editor holds it: its shown text
// decoded to UTF-8 (each well-formed UTF-8 sequence as it is, every other
// byte as a Windows-1252 character), and its runs of equal format measured
// in that text's UTF-16 units, with each CR LF one unit (the editor's line
// break). kv_display returns the number of runs; then kv_display_text()
// holds the text (kv_display_text_size() bytes) and kv_display_runs() two
// words per run: its end and its format index.
static struct {
  std::string text;
  std::vector<std::uint32_t> runs;
} display;

KV_EXPORT(kv_display) int kv_display(int with_text) {
  const t_richedit *re = last.control;
  const std::string &t = re->text;
  display.text.clear();
  if (with_text) decode_text(nullptr, t.data(), t.size(), &display.text);
  // Walked through locals: the runs' stores cannot move the text under them.
  std::vector<std::uint32_t> runs;
  runs.swap(display.runs);
  runs.clear();
  const unsigned char *s = reinterpret_cast<const unsigned char *>(t.data());
  const std::uint8_t *fmt = re->fmt.data();
  const std::size_t n = t.size();
  std::uint32_t units = 0;
  for (std::size_t k = 0; k < n;) {
    const std::uint8_t f = fmt[k];
    if (s[k] < 0x80) {  // most of a script: one unit, and CR LF one unit too
      k += s[k] == '\r' && k + 1 < n && s[k + 1] == '\n' ? 2 : 1;
      units += 1;
    } else {
      std::uint32_t cp;
      k += read_char(nullptr, s + k, n - k, &cp);
      units += cp >= 0x10000 ? 2 : 1;
    }
    if (k == n || fmt[k] != f) {
      runs.push_back(units);
      runs.push_back(f);
    }
  }
  runs.swap(display.runs);
  return (int)(display.runs.size() / 2);
}
KV_EXPORT(kv_display_text) const char *kv_display_text() { return display.text.data(); }
KV_EXPORT(kv_display_text_size) std::size_t kv_display_text_size() { return display.text.size(); }
KV_EXPORT(kv_display_runs) const std::uint32_t *kv_display_runs() { return display.runs.data(); }

// ---------------------------------------------------------------------------
// Documents coloured as they are edited (core.mjs's KelvaraDocument). A
// document keeps the caller's text as UTF-16 units, as a JavaScript string
// holds it, beside the engine's incremental colouring of the bytes that
// render() colours for the same string: its UTF-8 (a lone surrogate as
// U+FFFD, as TextEncoder writes it), every line end (CR LF, lone CR, lone
// LF) made CR LF, a leading U+FEFF (the byte-order mark) left out. Each
// line's start is kept in both, so that an edit in units becomes an edit in
// bytes of the whole lines it touches.

#include "kelvara/incremental.h"

namespace {

struct t_kv_doc {
  t_incremental *inc = nullptr;
  std::u16string units;           // the caller's text
  std::vector<int> unit_start;    // line k starts at unit_start[k] of units
  std::vector<int> byte_start;    // and at byte_start[k] of the engine's text
  int nul = 0;                    // the engine's first NUL (nothing from it on is shown), or its length
  int changed_from = 0, changed_to = 0;  // the last edit's recoloured units
};

// A unit's UTF-8 length at k of s[0, n) and how many units its character
// takes (a valid surrogate pair is two units, four bytes).
inline int char_units(const char16_t *s, int k, int n, int *bytes) {
  const char16_t c = s[k];
  if (c < 0x80) return *bytes = 1, 1;
  if (c < 0x800) return *bytes = 2, 1;
  if (c >= 0xD800 && c < 0xDC00 && k + 1 < n && s[k + 1] >= 0xDC00 && s[k + 1] < 0xE000) return *bytes = 4, 2;
  return *bytes = 3, 1;  // a lone surrogate is U+FFFD
}

// The units of a line end at k of s[0, n) (CR LF two, CR or LF one), or 0.
inline int line_end_units(const char16_t *s, int k, int n) {
  if (s[k] == '\n') return 1;
  if (s[k] != '\r') return 0;
  return k + 1 < n && s[k + 1] == '\n' ? 2 : 1;
}

// Appends the engine's bytes of s[0, n) to *out, with the start of each
// line after the first (units from base_units, bytes from base_bytes) to
// the tables; bom: a leading U+FEFF is left out.
void encode_units(const char16_t *s, int n, bool bom, int base_units, int base_bytes, std::string *out,
                  std::vector<int> *unit_start, std::vector<int> *byte_start) {
  int k = bom && n > 0 && s[0] == 0xFEFF ? 1 : 0;
  while (k < n) {
    if (const int e = line_end_units(s, k, n)) {
      out->append("\r\n", 2);
      k += e;
      unit_start->push_back(base_units + k);
      byte_start->push_back(base_bytes + (int)out->size());
      continue;
    }
    int bytes;
    const int u = char_units(s, k, n, &bytes);
    std::uint32_t cp = s[k];
    if (u == 2) cp = 0x10000 + (((std::uint32_t)s[k] - 0xD800) << 10) + ((std::uint32_t)s[k + 1] - 0xDC00);
    else if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
    if (bytes == 1) {
      out->push_back((char)cp);
    } else if (bytes == 2) {
      out->push_back((char)(0xC0 | (cp >> 6)));
      out->push_back((char)(0x80 | (cp & 0x3F)));
    } else if (bytes == 3) {
      out->push_back((char)(0xE0 | (cp >> 12)));
      out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back((char)(0x80 | (cp & 0x3F)));
    } else {
      out->push_back((char)(0xF0 | (cp >> 18)));
      out->push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back((char)(0x80 | (cp & 0x3F)));
    }
    k += u;
  }
}

int first_nul(const t_incremental *inc, int from) {
  const int n = incremental_length(inc);
  const void *p = std::memchr(incremental_text(inc) + from, 0, (std::size_t)(n - from));
  return p ? (int)(static_cast<const char *>(p) - incremental_text(inc)) : n;
}

// The line of unit (or byte) offset p: the last start at or before it.
int line_of(const std::vector<int> &starts, int p) {
  return (int)(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
}

// Calls fn(unit, units, byte) for each character or line end of the
// document from the one that holds unit `from` until one starts at or past
// unit `to`: its first unit, how many units it takes, its first byte (-1
// for a left-out byte-order mark).
template <typename Fn>
void walk_units(const t_kv_doc *d, int from, int to, Fn fn) {
  const char16_t *s = d->units.data();
  const int n = (int)d->units.size();
  int line = line_of(d->unit_start, from);
  int k = d->unit_start[(std::size_t)line];
  int b = d->byte_start[(std::size_t)line];
  if (k == 0 && n > 0 && s[0] == 0xFEFF) {
    if (from == 0) fn(0, 1, -1);
    k = 1;
  }
  while (k < n && k < to) {
    int units, bytes;
    if (const int e = line_end_units(s, k, n)) {
      units = e;
      bytes = 2;
    } else {
      units = char_units(s, k, n, &bytes);
    }
    if (k + units > from) fn(k, units, b);
    k += units;
    b += bytes;
  }
}

// The byte offset at unit p of the document, and back: the unit where the
// character holding byte b starts (ceil: the first unit at or after it).
int unit_of_byte(const t_kv_doc *d, int b, bool ceil) {
  const int line = line_of(d->byte_start, b);
  int found = ceil ? (int)d->units.size() : d->unit_start[(std::size_t)line];
  bool done = false;
  const int line_end = (std::size_t)line + 1 < d->unit_start.size() ? d->unit_start[(std::size_t)line + 1]
                                                                     : (int)d->units.size();
  walk_units(d, d->unit_start[(std::size_t)line], line_end, [&](int k, int units, int byte) {
    (void)units;
    if (done || byte < 0) return;
    if (ceil ? byte >= b : byte <= b) found = k;
    if (ceil ? byte >= b : byte > b) done = true;
  });
  return found;
}

}  // namespace

// A scratch buffer of n UTF-16 units that JavaScript writes a text into
// (the document's whole text, or an edit's inserted text).
static std::u16string doc_scratch;
KV_EXPORT(kv_doc_units) char16_t *kv_doc_units(int n) {
  doc_scratch.resize((std::size_t)n);
  return doc_scratch.data();
}

// A new document holding the scratch text, coloured whole; 0 when the
// text's bytes pass what the engine takes.
KV_EXPORT(kv_doc_open) t_kv_doc *kv_doc_open() {
  auto *d = new t_kv_doc;
  d->inc = incremental_new(0);
  std::string bytes;
  d->unit_start.assign(1, 0);
  d->byte_start.assign(1, 0);
  encode_units(doc_scratch.data(), (int)doc_scratch.size(), true, 0, 0, &bytes, &d->unit_start, &d->byte_start);
  if (!d->inc || bytes.size() > LOAD_MAX || incremental_set_text(d->inc, bytes.data(), (int)bytes.size()) != 0) {
    if (d->inc) incremental_free(d->inc);
    delete d;
    return nullptr;
  }
  d->units.swap(doc_scratch);
  std::u16string().swap(doc_scratch);
  d->nul = first_nul(d->inc, 0);
  d->changed_to = (int)d->units.size();
  return d;
}

KV_EXPORT(kv_doc_close) void kv_doc_close(t_kv_doc *d) {
  if (!d) return;
  incremental_free(d->inc);
  delete d;
}

KV_EXPORT(kv_doc_length) int kv_doc_length(const t_kv_doc *d) { return (int)d->units.size(); }

// Replaces units [from, to) of the document with the scratch text and
// recolours what that changes; the units recoloured are then
// [kv_doc_changed_from, kv_doc_changed_to) of the new text. Returns 0; -1
// with nothing changed when the range is not inside the text or the text
// would pass what the engine takes.
KV_EXPORT(kv_doc_edit) int kv_doc_edit(t_kv_doc *d, int from, int to) {
  const int n = (int)d->units.size();
  if (from < 0 || to < from || to > n) return -1;
  const std::u16string &ins = doc_scratch;
  const int count = (int)d->unit_start.size();
  // The lines redone: from the line before the edit where it starts a line
  // (a CR there and an LF inserted make one line end), to the end of the
  // line that holds the unit at its end, line end included.
  const int first_line = line_of(d->unit_start, from ? from - 1 : 0);
  const int last_line = line_of(d->unit_start, to);
  const bool to_end = last_line + 1 == count;
  const int ls = d->unit_start[(std::size_t)first_line];
  const int le = to_end ? n : d->unit_start[(std::size_t)last_line + 1];
  const int bs = d->byte_start[(std::size_t)first_line];
  const int old_length = incremental_length(d->inc);
  const int be = to_end ? old_length : d->byte_start[(std::size_t)last_line + 1];

  std::u16string region;
  region.reserve((std::size_t)(le - ls) + ins.size());
  region.append(d->units, (std::size_t)ls, (std::size_t)(from - ls)).append(ins).append(d->units, (std::size_t)to, (std::size_t)(le - to));
  std::string bytes;
  std::vector<int> ustarts, bstarts;
  encode_units(region.data(), (int)region.size(), ls == 0, ls, bs, &bytes, &ustarts, &bstarts);
  if (!to_end && !ustarts.empty()) {  // the region ends where the next line starts
    ustarts.pop_back();
    bstarts.pop_back();
  }
  if ((std::size_t)old_length - (std::size_t)(be - bs) + bytes.size() > LOAD_MAX) return -1;
  t_recoloured r{0, 0};
  if (incremental_edit(d->inc, bs, be - bs, bytes.data(), (int)bytes.size(), &r) != 0) return -1;

  const int du = (int)ins.size() - (to - from);
  const int db = (int)bytes.size() - (be - bs);
  d->units.replace((std::size_t)from, (std::size_t)(to - from), ins);
  auto splice = [&](std::vector<int> *v, const std::vector<int> &items, int by) {
    v->erase(v->begin() + first_line + 1, v->begin() + last_line + 1);
    v->insert(v->begin() + first_line + 1, items.begin(), items.end());
    for (std::size_t k = (std::size_t)first_line + 1 + items.size(); k < v->size(); k++) (*v)[k] += by;
  };
  splice(&d->unit_start, ustarts, du);
  splice(&d->byte_start, bstarts, db);

  // Nothing from the first NUL on is shown: where it moves, the shown
  // colours change to the end.
  const int old_nul = d->nul;
  d->nul = old_nul < bs ? old_nul : old_nul >= be ? std::min(first_nul(d->inc, bs), old_nul + db) : first_nul(d->inc, bs);
  if (d->nul != (old_nul < bs ? old_nul : old_nul + db)) {
    r.start = std::min({r.start, d->nul, bs});
    r.end = incremental_length(d->inc);
  }
  const int from_units = r.start < r.end ? unit_of_byte(d, r.start, false) : from;
  const int to_units = r.start < r.end ? unit_of_byte(d, r.end, true) : from;
  d->changed_from = std::min(from_units, from);
  d->changed_to = std::max(to_units, from + (int)ins.size());
  std::u16string().swap(doc_scratch);
  return 0;
}
KV_EXPORT(kv_doc_changed_from) int kv_doc_changed_from(const t_kv_doc *d) { return d->changed_from; }
KV_EXPORT(kv_doc_changed_to) int kv_doc_changed_to(const t_kv_doc *d) { return d->changed_to; }

// The category (CAT_*, or CAT_NONE) of each unit of [from, to) of the
// document, written at out: a character's units and a line end's take the
// category of its first byte; a left-out byte-order mark and what follows
// the first NUL take CAT_NONE.
KV_EXPORT(kv_doc_categories) void kv_doc_categories(const t_kv_doc *d, int from, int to, unsigned char *out) {
  const unsigned char *cat = incremental_categories(d->inc);
  walk_units(d, from, to, [&](int k, int units, int byte) {
    const unsigned char c = byte < 0 || byte >= d->nul ? CAT_NONE : cat[byte];
    for (int u = std::max(k, from); u < std::min(k + units, to); u++) out[u - from] = c;
  });
}

// The format of each category as a control shows it: (CAT_COUNT + 1)
// entries of three words (text colour, back colour, effects), the
// control's default first, then CAT_IDENT's and on.
KV_EXPORT(kv_category_formats) const std::uint32_t *kv_category_formats() {
  static std::vector<std::uint32_t> table;
  t_richedit re;
  richedit_init(&re);
  add_table_formats(&re);
  table.clear();
  auto put = [](const t_format &f) {
    table.push_back(f.text);
    table.push_back(f.back);
    table.push_back(f.effects);
  };
  put(re.formats[0]);
  CHARFORMAT2 cf;
  for (int c = 0; c < CAT_COUNT; c++) {
    fill_cf(&cf, (COLORREF)color_ref[c], (COLORREF)bcolor_ref[c], format_ref[c]);
    put(re.formats[(std::size_t)richedit_add_format(&re, &cf)]);
  }
  return table.data();
}
