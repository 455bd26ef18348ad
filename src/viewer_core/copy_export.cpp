#include "viewer_core/copy_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvara/categories.h"
#include "kelvara/textcodec.h"
#include "output/output_file.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "writers/writers.h"

namespace kelvara {

const char *const export_labels[EXPORT_KINDS] = {"Page HTML", "Document RTF", "Texte ANSI"};
const char *const export_patterns[EXPORT_KINDS] = {"*.html *.htm", "*.rtf", "*.ans *.txt"};
const char *const export_suffixes[EXPORT_KINDS] = {"html", "rtf", "ans"};

const char *const open_labels[OPEN_FILTERS] = {"Fichiers Texte", "Fichiers mIRC", "Tous les fichiers"};
const char *const open_patterns[OPEN_FILTERS] = {"*.txt", "*.mrc", "*"};

std::size_t model_position(const t_richedit *re, int utf8, std::size_t view_pos) {
  const std::size_t n = re->text.size();
  if (utf8) return view_pos < n ? view_pos : n;
  const unsigned char *s = (const unsigned char *)re->text.data();
  std::size_t p = 0, v = 0;
  while (p < n) {
    std::uint32_t cp = s[p];
    std::size_t len = s[p] < 0x80 ? 1 : read_char(re->charset, s + p, n - p, &cp);
    std::size_t shown = (std::size_t)utf8_len(cp);
    if (v + shown > view_pos) break;
    v += shown;
    p += len;
  }
  return p;
}

// Runs a writer into memory.
template <class Write>
static std::string written(Write write) {
  char *buf = nullptr;
  std::size_t size = 0;
  std::FILE *f = open_memory_stream(&buf, &size);
  if (!f) return std::string();
  write(f);
  close_memory_stream(f);
  std::string out(buf ? buf : "", size);
  std::free(buf);
  return out;
}

// Fills out with positions [a, b) of re, its formats listed as the renderer
// lists them: every format of the colour tables first, in table order, then
// any other in re's order. The writers number classes and colour table
// entries in that order, so that what is copied or exported reads as
// kelvara-render's output does. Should the two lists not fit in one table,
// re's own order is kept.
static void renderer_ordered(const t_richedit *re, std::size_t a, std::size_t b, t_richedit *out) {
  richedit_init(out);
  add_table_formats(out);
  std::vector<std::uint8_t> to(re->formats.size());
  for (std::size_t k = 0; k < re->formats.size(); k++) {
    std::size_t at = 0;
    while (at < out->formats.size() && !(out->formats[at] == re->formats[k])) at++;
    if (at == out->formats.size()) {
      if (at >= FORMAT_SLOTS) {
        out->formats = re->formats;
        for (std::size_t f = 0; f < to.size(); f++) to[f] = (std::uint8_t)f;
        break;
      }
      out->formats.push_back(re->formats[k]);
    }
    to[k] = (std::uint8_t)at;
  }
  out->text = re->text.substr(a, b - a);
  out->fmt.resize(b - a);
  for (std::size_t p = a; p < b; p++) out->fmt[p - a] = to[re->fmt[p]];
  out->charset = re->charset;
}

void selection_formats(const t_richedit *re, std::size_t a, std::size_t b, const char *line_end,
                       t_selection_formats *out) {
  const std::size_t n = re->text.size();
  if (b > n) b = n;
  if (a > b) a = b;
  // A control holding just the selection.
  t_richedit sub;
  renderer_ordered(re, a, b, &sub);

  std::string plain;
  decode_text(re->charset, sub.text.data(), sub.text.size(), &plain);
  out->text.clear();
  out->text.reserve(plain.size());
  for (std::size_t k = 0; k < plain.size(); k++) {
    if (plain[k] == '\r') {
      out->text += line_end;
      if (k + 1 < plain.size() && plain[k + 1] == '\n') k++;
    } else if (plain[k] == '\n') {
      out->text += line_end;
    } else {
      out->text += plain[k];
    }
  }
  out->html = written([&sub](std::FILE *f) {
    t_doc_opts fragment;
    fragment.fragment = true;
    write_html(&sub, &fragment, f);
  });
  out->rtf = written([&sub](std::FILE *f) {
    t_doc_opts document;
    write_rtf(&sub, &document, f);
  });
}

int export_control(const t_richedit *re, const char *script, const std::string &path, int kind,
                   std::string *why) {
  if (script && same_output(path.c_str(), script)) {
    *why = "the export would overwrite the script";
    return 0;
  }
  t_output out;
  if (!output_open(&out, path.c_str())) {
    *why = std::string("cannot write it: ") + std::strerror(errno);
    return 0;
  }
  t_doc_opts doc;  // the page is titled with the script's file name, as the renderer titles it
  std::string title = script ? script : "";
  const std::size_t cut = title.find_last_of(path_separators);
  title = title.substr(cut == std::string::npos ? 0 : cut + 1);
  doc.title = title.c_str();
  t_richedit shown;
  renderer_ordered(re, 0, re->text.size(), &shown);
  if (kind == EXPORT_RTF)
    write_rtf(&shown, &doc, out.file);
  else if (kind == EXPORT_ANSI)
    write_ansi(&shown, &doc, out.file);
  else
    write_html(&shown, &doc, out.file);
  if (!output_commit(&out)) {
    *why = std::string("cannot write it: ") + std::strerror(errno);
    return 0;
  }
  return 1;
}

}  // namespace kelvara
