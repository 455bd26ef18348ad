/*
 * Brings the ways of opening a script together in open_script, which reads the file and hands its
 * text to the window for colouring. ouvrir takes a path from the chooser; open_arguments goes
 * through open_named, which makes the name a full path first.
 */
#include "viewer/open.h"

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <cstdio>

#include "text/names.h"
#include "viewer/window.h"
#include "viewer_core/copy_export.h"

namespace kelvara {

t_choose_file choose_file = open_dialog;

void setup_open_dialog(QFileDialog *dlg) {
  dlg->setAcceptMode(QFileDialog::AcceptOpen);
  dlg->setFileMode(QFileDialog::ExistingFile);
  // Only the descriptions are shown, as the platform's dialog shows them.
  dlg->setOption(QFileDialog::HideNameFilterDetails);
  QStringList filters;
  for (int k = 0; k < OPEN_FILTERS; k++)
    filters << QString::fromUtf8(open_labels[k]) + " (" + QString::fromUtf8(open_patterns[k]) + ")";
  dlg->setNameFilters(filters);
  // Reuses the string built above, because the dialog selects a filter by its text; the filters
  // must be set before this.
  dlg->selectNameFilter(filters[OPEN_FILTER_SELECTED]);
  dlg->setDirectory("../");
  dlg->setDefaultSuffix("mrc");
}

int open_dialog(std::string *path) {
  // The control owns the dialog.
  QFileDialog dlg(main_window ? main_window->edit : nullptr);
  setup_open_dialog(&dlg);
  if (dlg.exec() != QDialog::Accepted) return 0;
  QStringList files = dlg.selectedFiles();
  if (files.isEmpty()) return 0;
  *path = QFile::encodeName(files.first()).toStdString();
  return 1;
}

void ouvrir() {
  std::string path;
  if (!choose_file(&path)) return;
  open_script(path);
}

int open_script(const std::string &path, int keep_line) {
  MainWindow *w = main_window;
  if (!w) return 0;
  std::string text;
  // Reading comes before any call on the window, so a refused file does not start a run.
  if (!read_for_view(path, &text)) return 0;
  w->start_colouring(path, &text, keep_line);
  return 1;
}

int open_named(const char *name) {
  const std::string path = full_name(name);
  // An empty full name counts as a failure and is not passed on to open_script.
  return !path.empty() && open_script(path);
}

void open_arguments(int argc, char **argv) {
  t_viewer_args args;
  read_viewer_args(argc, argv, &args);
  // Points into args, which outlives each use of name here.
  const char *name = args.file.empty() ? nullptr : args.file.c_str();
  if (name && !open_named(name))
    std::fprintf(stderr, "kelvara: %s: %s\n", quote_name(name).c_str(), open_failure_text(name).c_str());
}

}  // namespace kelvara
