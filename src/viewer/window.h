// The main window: the view of the control, the open button "Ouvrir " and
// the label "Fichier:" followed by the path of the script shown. Beyond
// them, reached by keys and the text's context menu: a find box, go to line,
// zoom, line numbers, copy with colours, export, reload; the colouring of
// an opened script runs on a worker thread.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "kelvara/richedit.h"
#include "kelvara/textcodec.h"
#include "viewer/view.h"
#include "viewer_core/colour_job.h"
#include "viewer_core/commands.h"

class QPushButton;
class QsciScintillaBase;
class QFileSystemWatcher;
class QTimer;

namespace kelvara {

class FindBox;

// Full path of the last script loaded, a heap copy; null until the first
// successful load.
extern char *file_name;

// The open button's command id.
enum { ID_OPEN = 30 };

// Bytes of the view's text styled per turn of the event loop, once a run
// has ended.
enum { STYLE_PIECE_BYTES = 2 << 20 };

class MainWindow : public QWidget {
 public:
  MainWindow();
  ~MainWindow() override;

  t_richedit control;  // the control model that the engine paints
  // The trace log that each colouring run writes, "debug.txt" in the
  // current directory; null for none.
  const char *log_name = "debug.txt";
  t_view view;              // shows the model
  QsciScintillaBase *edit;  // the widget that stands in for the control
  QPushButton *button;      // "Ouvrir "
  FindBox *find_box;        // Ctrl+F; hidden until asked for
  int line_numbers = 0;     // 1 while the line numbers are shown
  int theme = 0;            // the built-in theme shown (0: light, the engine's own colours)
  int runs_cancelled = 0;   // colouring runs stopped by a newer open
  // Bytes of the view's text styled per turn of the event loop.
  std::size_t style_piece_bytes = STYLE_PIECE_BYTES;
  // The encoding scripts are read in (iconv's name), chosen on the command
  // line; empty: UTF-8 where well formed, Windows-1252 elsewhere.
  std::string encoding;

  // Starts colouring the loaded text of path (taken over) on the worker
  // thread, stopping a run that goes on; the window shows the result once
  // the run has ended. keep_line: keep the first visible line (a reload).
  void start_colouring(const std::string &path, std::string *text, int keep_line);
  // 1 while a colouring run goes on, or its result is being shown.
  int colouring() const;
  // Waits for the running colouring, if any, and shows its result now.
  void finish_colouring();

  // Reads and colours the shown script again (F5, and when it changes on
  // disk); a script that is gone leaves the window as it is.
  void reload();
  void set_line_numbers(int on);
  // Shows the text in built-in theme k (see writers/theme.h); 0,
  // light, is the engine's own colours, the window's look at its start.
  void set_theme(int k);
  // Ctrl+G: asks for a line through ask_line and goes there.
  void ask_go_to_line();
  // Ctrl+E: asks for a file and a kind through choose_export and writes
  // what is shown there.
  void export_shown();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  t_colour_worker worker;  // the running colouring, or none
  // The encoding of the shown text (control.charset), taken from its job.
  std::unique_ptr<t_charset, void (*)(t_charset *)> charset{nullptr, charset_close};
  int keep_line = 0;
  t_view_data pending;  // the ended run's view, styled piece by piece
  std::string pending_path;
  int styling = 0;  // 1 while pending is being styled
  long first_line = 0;
  QElapsedTimer run_clock;
  QTimer *progress_timer;
  QFileSystemWatcher *watcher;
  QTimer *reload_timer;  // a change on disk, reloaded once it settles

  void add_view_commands();
  void cancel_colouring();
  void show_job(t_colour_job *done);
  void style_piece();
  void finish_showing();
  void show_progress();
  void watch(const std::string &path);
  void context_menu(const QPoint &at);
};

// The main window; null before it is built and after it is gone.
extern MainWindow *main_window;

// Builds the main window and shows it at 0, 0 with an outer size of
// 400 x 400.
MainWindow *create_main_window();

// A command from a child window: ID_OPEN runs the open command; any other id
// does nothing.
void wnd_command(int id);

// Asks for a line number: 1 with it in *line, 0 when the user cancels.
// ask_line is the platform's input dialog unless a test hands in its own.
typedef int (*t_ask_line)(long lines, long *line);
extern t_ask_line ask_line;

}  // namespace kelvara
