// Kelvara, the desktop viewer: shows an mIRC script with its syntax colours.
//   kelvara [FILE]
// With FILE the script is opened at start as if it had been chosen with the
// open button. KELVARA_SCREENSHOT=PATH saves the window as a PNG image to
// PATH once it has been painted, and quits.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "viewer/open.h"
#include "viewer/window.h"

static void save_screenshot(MainWindow *w, const char *path) {
  QPixmap shot;
  if (w->screen()) shot = w->screen()->grabWindow(w->winId());
  if (shot.isNull()) shot = w->grab();  // platforms that cannot read the screen back
  QApplication::exit(shot.save(path, "PNG") ? 0 : 1);
}

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  MainWindow *w = create_main_window();
  open_arguments(argc, argv);

  const char *shot = std::getenv("KELVARA_SCREENSHOT");
  if (shot && *shot) QTimer::singleShot(1000, w, [w, shot] { save_screenshot(w, shot); });

  int rc = app.exec();
  delete w;
  return rc;
}
