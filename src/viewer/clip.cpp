/*
 * Turns a range of the model into clipboard data and asks the user for an export's path and kind.
 * The text export_filter builds is both what the dialog lists and the key by which the chosen kind
 * is found again, so the filters must differ from each other. The dialog and the warning box are
 * reached through function pointers that start out at the Qt versions here.
 */
#include "viewer/clip.h"

#include <QByteArray>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include "viewer/window.h"

namespace kelvara {

// The caller owns the object returned until it hands it on, as to the clipboard.
QMimeData *selection_mime(const t_richedit *re, std::size_t a, std::size_t b) {
  t_selection_formats f;
  selection_formats(re, a, b, "\n", &f);  // the platform's line ends
  QMimeData *mime = new QMimeData;
  mime->setText(QString::fromUtf8(f.text.data(), (qsizetype)f.text.size()));
  mime->setHtml(QString::fromUtf8(f.html.data(), (qsizetype)f.html.size()));
  QByteArray rtf(f.rtf.data(), (qsizetype)f.rtf.size());
  mime->setData("text/rtf", rtf);
  mime->setData("application/rtf", rtf);
  return mime;
}

t_choose_export choose_export = export_dialog;

// The save dialog's filters: "Page HTML (*.html *.htm)" and the others.
static QString export_filter(int k) {
  return QString::fromUtf8(export_labels[k]) + " (" + QString::fromUtf8(export_patterns[k]) + ")";
}

int export_dialog(const std::string &script, std::string *path, int *kind) {
  QFileDialog dlg(main_window);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // Listed by hand: a further export kind has to be added here to be offered.
  dlg.setNameFilters({export_filter(0), export_filter(1), export_filter(2)});
  dlg.setDefaultSuffix(export_suffixes[0]);
  // Keeps the suffix added to a bare name in step with the filter picked while the dialog is open.
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString &f) {
    for (int k = 0; k < EXPORT_KINDS; k++)
      if (f == export_filter(k)) dlg.setDefaultSuffix(export_suffixes[k]);
  });
  // Drops the folder and the last suffix only: dir/a.b.mrc suggests a.b.html.
  QString base = QFileInfo(QFile::decodeName(script.c_str())).completeBaseName();
  if (!base.isEmpty()) dlg.selectFile(base + ".html");
  // On cancel *path and *kind are left as they were.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return 0;
  *path = QFile::encodeName(dlg.selectedFiles().first()).toStdString();
  *kind = EXPORT_HTML;
  for (int k = 0; k < EXPORT_KINDS; k++)
    if (dlg.selectedNameFilter() == export_filter(k)) *kind = k;
  return 1;
}

static void message_box(const std::string &text) {
  QMessageBox::warning(main_window, szAppName, QString::fromUtf8(text.c_str()));
}
t_tell_user tell_user = message_box;

}  // namespace kelvara
