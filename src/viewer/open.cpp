#include "viewer/open.h"

#include <Qsci/qsciscintillabase.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelvara/load.h"
#include "kelvara/run.h"
#include "viewer/window.h"
#include "text/names.h"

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

// A temporary file beside the log, for a run to write its log to; empty
// when none can be made (a read-only folder). It takes an earlier log's
// permissions, or those of a new file.
static std::string log_temp(const char *log) {
  std::string name = log;
  std::size_t slash = name.find_last_of('/');
  std::string tmpl = (slash == std::string::npos ? std::string(".") : name.substr(0, slash)) +
                     "/.kelvara-log.XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  mode_t mode;
  if (lstat(log, &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 0777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0;
  close(fd);
  if (!ok) {
    unlink(tmpl.c_str());
    return "";
  }
  return tmpl;
}

// Puts a complete log in place of the earlier one, which a log that could
// not be completed leaves as it was; the temporary file goes either way.
static void log_finish(const std::string &temp, const char *log, bool complete) {
  if (!complete || std::rename(temp.c_str(), log) != 0) unlink(temp.c_str());
}

int open_script(const std::string &path) {
  MainWindow *w = main_window;
  if (!w || path.empty() || path.size() > OPEN_PATH_MAX) return 0;
  std::string text;
  // Opened without blocking, and refused unless a regular file: a pipe
  // with no writer would hold the window for good.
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
  // The log goes to a temporary file renamed over it once complete: a link
  // named like it is replaced, never followed.
  t_colour_run run;
  run.control = re;
  std::string temp;
  if (!is_log_file(w->log_name, path) && w->log_name) temp = log_temp(w->log_name);
  run.log_name = temp.empty() ? nullptr : temp.c_str();
  colour_run(&run, script->data(), (int)script->size());  // the colouring gets every byte
  if (!temp.empty()) log_finish(temp, w->log_name, run_log_opened(&run) && run_log_error(&run) == 0);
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

std::string open_failure_text(const char *name) {
  struct stat st;
  if (stat(name, &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (access(name, R_OK) != 0) return std::strerror(errno);
  if (st.st_size == 0) return "the file is empty";
  if ((unsigned long long)st.st_size > LOAD_MAX) return load_error_text(LOAD_TOO_LARGE);
  return "cannot be read";
}

void open_arguments(int argc, char **argv) {
  if (argc > 1 && !open_named(argv[1]))
    std::fprintf(stderr, "kelvara: %s: %s\n", quote_name(argv[1]).c_str(), open_failure_text(argv[1]).c_str());
}
