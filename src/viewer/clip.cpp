#include "viewer/clip.h"

#include <QByteArray>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvara/categories.h"
#include "output/output_file.h"
#include "platform/memory_stream.h"
#include "writers/writers.h"
#include "kelvara/textcodec.h"
#include "viewer/window.h"

namespace kelvara {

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
static QByteArray written(Write write) {
  char *buf = nullptr;
  std::size_t size = 0;
  std::FILE *f = open_memory_stream(&buf, &size);
  if (!f) return QByteArray();
  write(f);
  close_memory_stream(f);
  QByteArray out(buf, (qsizetype)size);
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

QMimeData *selection_mime(const t_richedit *re, std::size_t a, std::size_t b) {
  const std::size_t n = re->text.size();
  if (b > n) b = n;
  if (a > b) a = b;
  // A control holding just the selection.
  t_richedit sub;
  renderer_ordered(re, a, b, &sub);

  std::string plain;
  decode_text(re->charset, sub.text.data(), sub.text.size(), &plain);
  std::string lf;  // the platform's line ends
  lf.reserve(plain.size());
  for (std::size_t k = 0; k < plain.size(); k++) {
    if (plain[k] == '\r') {
      lf += '\n';
      if (k + 1 < plain.size() && plain[k + 1] == '\n') k++;
    } else {
      lf += plain[k];
    }
  }

  QMimeData *mime = new QMimeData;
  mime->setText(QString::fromUtf8(lf.data(), (qsizetype)lf.size()));
  QByteArray html = written([&sub](std::FILE *f) {
    t_doc_opts fragment;
    fragment.fragment = true;
    write_html(&sub, &fragment, f);
  });
  mime->setHtml(QString::fromUtf8(html));
  QByteArray rtf = written([&sub](std::FILE *f) {
    t_doc_opts document;
    write_rtf(&sub, &document, f);
  });
  mime->setData("text/rtf", rtf);
  mime->setData("application/rtf", rtf);
  return mime;
}

t_choose_export choose_export = export_dialog;

static const char *const export_filters[] = {
    "Page HTML (*.html *.htm)",
    "Document RTF (*.rtf)",
    "Texte ANSI (*.ans *.txt)",
};
static const char *const export_suffixes[] = {"html", "rtf", "ans"};

int export_dialog(const std::string &script, std::string *path, int *kind) {
  QFileDialog dlg(main_window);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setNameFilters({export_filters[0], export_filters[1], export_filters[2]});
  dlg.setDefaultSuffix(export_suffixes[0]);
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString &f) {
    for (int k = 0; k < 3; k++)
      if (f == export_filters[k]) dlg.setDefaultSuffix(export_suffixes[k]);
  });
  QString base = QFileInfo(QFile::decodeName(script.c_str())).completeBaseName();
  if (!base.isEmpty()) dlg.selectFile(base + ".html");
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return 0;
  *path = QFile::encodeName(dlg.selectedFiles().first()).toStdString();
  *kind = EXPORT_HTML;
  for (int k = 0; k < 3; k++)
    if (dlg.selectedNameFilter() == export_filters[k]) *kind = k;
  return 1;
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
  title = title.substr(title.find_last_of('/') == std::string::npos ? 0 : title.find_last_of('/') + 1);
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

static void message_box(const std::string &text) {
  QMessageBox::warning(main_window, szAppName, QString::fromUtf8(text.c_str()));
}
t_tell_user tell_user = message_box;

}  // namespace kelvara
