#include "viewer/open.h"

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kelvara/load.h"
#include "platform/paths.h"
#include "text/names.h"
#include "viewer/window.h"
#include "text/names.h"

namespace kelvara {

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

int open_script(const std::string &path, int keep_line) {
  MainWindow *w = main_window;
  if (!w || path.empty() || path.size() > OPEN_PATH_MAX) return 0;
  std::string text;
  // Opened without blocking, and refused unless a regular file: a pipe
  // with no writer would hold the window for good.
  if (load_script(path.c_str(), &text) != LOAD_OK) return 0;
  w->start_colouring(path, &text, keep_line);
  return 1;
}

int open_named(const char *name) {
  if (!name || !*name) return 0;
  std::string path = name;
  if (path[0] != '/') {
    std::error_code failed;
    const std::string cwd = std::filesystem::current_path(failed).string();
    if (failed) return 0;
    path = cwd + "/" + path;
  }
  return open_script(path);
}

std::string open_failure_text(const char *name) {
  const t_path_look look = look_at_path(name);
  if (look.kind == t_path_kind::none) return std::strerror(errno);
  if (look.kind == t_path_kind::folder) return std::strerror(EISDIR);
  if (look.kind != t_path_kind::file) return "not a regular file";
  if (!may_read(name)) return std::strerror(errno);
  std::string text;  // a file that holds only a byte-order mark has no text either
  if (look.size <= 3 && load_script(name, &text) == LOAD_EMPTY) return load_error_text(LOAD_EMPTY);
  if (look.size > LOAD_MAX) return load_error_text(LOAD_TOO_LARGE);
  return "cannot be read";
}

void open_arguments(int argc, char **argv) {
  const char *name = nullptr;
  for (int k = 1; k < argc && !name; k++) {
    if (std::strcmp(argv[k], "--encoding") == 0)
      k++;  // and its value
    else if (std::strncmp(argv[k], "--encoding=", 11) != 0)
      name = argv[k];
  }
  if (name && !open_named(name))
    std::fprintf(stderr, "kelvara: %s: %s\n", quote_name(name).c_str(), open_failure_text(name).c_str());
}

}  // namespace kelvara
