#include "viewer/open.h"

#include <Qsci/qsciscintillabase.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <cstdlib>
#include <cstring>

#include "kelvara/load.h"
#include "kelvara/run.h"
#include "viewer/window.h"

t_choose_file choose_file = open_dialog;

void setup_open_dialog(QFileDialog *dlg) {
  dlg->setAcceptMode(QFileDialog::AcceptOpen);
  dlg->setFileMode(QFileDialog::ExistingFile);
  // Only the descriptions are shown, as the platform's dialog shows them.
  dlg->setOption(QFileDialog::HideNameFilterDetails);
  dlg->setNameFilters({"Fichiers Texte (*.txt)", "Fichiers mIRC (*.mrc)", "Tous les fichiers (*)"});
  dlg->selectNameFilter("Fichiers mIRC (*.mrc)");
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

// 1 when the trace log log_name would be written over the file at path.
static int is_log_file(const char *log_name, const std::string &path) {
  struct stat a, b;
  if (!log_name || stat(log_name, &a) != 0 || stat(path.c_str(), &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int open_script(const std::string &path) {
  MainWindow *w = main_window;
  if (!w || path.empty() || path.size() > OPEN_PATH_MAX) return 0;
  std::string text;
  if (load_script(path.c_str(), &text) != LOAD_OK) return 0;

  t_richedit *re = &w->control;
  wm_setredraw(re, 0);
  // The control shows the text before a NUL; a text without one it keeps
  // as it is, with no copy.
  std::string *script = wm_settext_take(re, &text) ? &re->text : &text;

  std::free(file_name);
  file_name = strdup(path.c_str());  // null when out of memory: no path shown
  QRect rc = w->rect();

  QApplication::setOverrideCursor(Qt::BlankCursor);
  // The script is never written to: should it be the trace log itself, this
  // run writes no log.
  t_colour_run run;
  run.control = re;
  run.log_name = is_log_file(w->log_name, path) ? nullptr : w->log_name;
  colour_run(&run, script->data(), (int)script->size());  // the colouring gets every byte
  QApplication::restoreOverrideCursor();
  std::string().swap(text);  // a copy was made: give the memory back before the view takes its own

  wm_setredraw(re, 1);  // the view shows the coloured model
  w->update(QRect(70, rc.height() - 67, rc.width() - 70, 67));
  w->edit->viewport()->update();
  return 1;
}

int open_named(const char *name) {
  if (!name || !*name) return 0;
  std::string path = name;
  if (path[0] != '/') {
    char *cwd = getcwd(nullptr, 0);
    if (!cwd) return 0;
    path = std::string(cwd) + "/" + path;
    std::free(cwd);
  }
  return open_script(path);
}

void open_arguments(int argc, char **argv) {
  if (argc > 1) open_named(argv[1]);
}
