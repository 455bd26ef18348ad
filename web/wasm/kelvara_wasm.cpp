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
#include "writers/theme.h"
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
  OPT_LINE_NUMBERS = 1,
  OPT_FRAGMENT = 2,
  OPT_CLASSES = 4,
  OPT_BACKGROUND_WHITE = 8,
  OPT_BACKGROUND_NONE = 16,
  OPT_TITLE = 32,       // title holds the page's title; without it, the renderer's for standard input
  OPT_PRINT_CSS = 64,   // the html page's style sheet, or the latex preamble's definitions, alone
  OPT_THEME_FILE = 128, // theme holds a theme file's bytes, not a built-in theme's name
  OPT_NO_WRAP = 256,    // latex: long lines run past the page's edge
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
  if (!(o->flags & OPT_THEME_FILE)) {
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
  d.line_numbers = o->flags & OPT_LINE_NUMBERS;
  d.fragment = o->flags & OPT_FRAGMENT;
  d.classes = (o->flags & OPT_CLASSES) && d.fragment;  // a page names its classes anyway
  // Without a choice, the kind's own: the reader's colours or white.
  d.own_default = (o->flags & OPT_BACKGROUND_NONE)    ? true
                  : (o->flags & OPT_BACKGROUND_WHITE) ? false
                                                      : kind->reader_background;
  if (!(kind->takes & TAKES_BACKGROUND)) d.own_default = false;
  d.colors = (int)o->colors;
  d.title = (o->flags & OPT_TITLE) ? o->title : "standard input";
  d.css_prefix = o->css_prefix ? o->css_prefix : "";
  for (std::uint32_t k = 0; k < o->range_count + o->mark_count; k++)
    (k < o->range_count ? d.line_ranges : d.marked_lines).push_back({o->spans[2 * k], o->spans[2 * k + 1]});
  d.line_start = o->line_start;
  d.tab_width = (int)o->tab_width;
  d.wrap = !(o->flags & OPT_NO_WRAP) && (kind->takes & TAKES_WRAP);
  return d;
}

// Writes the script (kv_script) as the output kind of *o with its options (with
// OPT_PRINT_CSS, the style sheet or the preamble's definitions alone); the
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
  if (o->flags & OPT_PRINT_CSS) {  // as kelvara-render --print-css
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
