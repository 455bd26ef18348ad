// The main window: the view of the control, the open button "Ouvrir " and
// the label "Fichier:" followed by the path of the script shown.
#pragma once

#include <QWidget>

#include "viewer/view.h"
#include "kelvara/richedit.h"

class QPushButton;
class QsciScintillaBase;

// "Kelvara": the main window's title.
extern const char szAppName[];
// Full path of the last script loaded, a heap copy; null until the first
// successful load.
extern char *file_name;

// The open button's command id.
enum { ID_OPEN = 30 };

class MainWindow : public QWidget {
 public:
  MainWindow();
  ~MainWindow() override;

  t_richedit control;       // the control model that the engine paints
  // The trace log that each colouring run writes, "debug.txt" in the
  // current directory; null for none.
  const char *log_name = "debug.txt";
  t_view view;              // shows the model
  QsciScintillaBase *edit;  // the widget that stands in for the control
  QPushButton *button;      // "Ouvrir "

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};

// The main window; null before it is built and after it is gone.
extern MainWindow *main_window;

// Builds the main window and shows it at 0, 0 with an outer size of
// 400 x 400.
MainWindow *create_main_window();

// A command from a child window: ID_OPEN runs the open command; any other id
// does nothing.
void wnd_command(int id);
