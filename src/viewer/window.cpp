#include "viewer/window.h"

#include <Qsci/qsciscintillabase.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <cstdlib>
#include <cstring>

#include "viewer/open.h"

const char szAppName[] = "Kelvara";
char *file_name = nullptr;
MainWindow *main_window = nullptr;

// Colours of the label texts.
static const QColor label_colour(222, 0, 0);
static const QColor path_colour(62, 25, 156);

MainWindow::MainWindow() {
  setWindowTitle(szAppName);
  // The window's background is the button-face colour.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  edit = new QsciScintillaBase(this);
  edit->setGeometry(0, 0, 1, 1);
  button = new QPushButton("Ouvrir ", this);
  button->setGeometry(3, height() - 30, 60, 22);

  richedit_init(&control);
  CHARFORMAT2 cf;
  std::memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_WEIGHT;
  std::strcpy(cf.szFaceName, "verdana");
  cf.yHeight = 160;
  cf.wWeight = 40;
  em_setcharformat(&control, SCF_DEFAULT, &cf);
  view_attach(&view, edit, &control);
  view_show(&control, &view);  // empty, in the default format

  std::free(file_name);
  file_name = nullptr;

  QObject::connect(button, &QPushButton::clicked, [] { wnd_command(ID_OPEN); });
  QShortcut *open_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  QObject::connect(open_key, &QShortcut::activated, button, &QPushButton::click);

  // Files dropped anywhere on the window, the text included, come here.
  setAcceptDrops(true);
  edit->setAcceptDrops(false);
  edit->viewport()->setAcceptDrops(false);

  main_window = this;
}

MainWindow::~MainWindow() {
  if (main_window == this) main_window = nullptr;
  std::free(file_name);
  file_name = nullptr;
}

MainWindow *create_main_window() {
  MainWindow *w = new MainWindow;
  w->move(0, 0);
  w->resize(400, 400);
  w->show();
  // 400 x 400 is the outer size: take the frame, if the window has one, off
  // the client area.
  QSize frame = w->frameGeometry().size() - w->size();
  if (frame.width() > 0 || frame.height() > 0) w->resize(QSize(400, 400) - frame);
  return w;
}

void wnd_command(int id) {
  if (id == ID_OPEN) ouvrir();
}

void MainWindow::resizeEvent(QResizeEvent *) {
  int W = width();
  int H = height();
  edit->setGeometry(3, 3, W - 6, H - 40);
  button->setGeometry(3, H - 30, 60, 22);
  update(QRect(70, H - 37, W - 70, 37));
}

void MainWindow::paintEvent(QPaintEvent *) {
  int W = width();
  int H = height();
  QPainter p(this);
  // The labels use the window's own font, drawn without smoothing like the
  // platform's default one, on an opaque button-face background, from the
  // top of their rectangles and clipped to them.
  QFont f = font();
  f.setStyleStrategy(QFont::NoAntialias);
  p.setFont(f);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(palette().color(QPalette::Button));
  p.setPen(label_colour);
  p.drawText(QRect(70, H - 27, 60, 17), Qt::AlignHCenter | Qt::AlignTop, "Fichier:");
  if (file_name) {
    p.setPen(path_colour);
    p.drawText(QRect(140, H - 27, W - 140, 17), Qt::AlignLeft | Qt::AlignTop,
               QFile::decodeName(file_name));
  }
}

void MainWindow::closeEvent(QCloseEvent *event) {
  std::free(file_name);
  file_name = nullptr;
  QWidget::closeEvent(event);
}

// The first local file of a drag, or an empty string.
static QString dropped_file(const QMimeData *mime) {
  if (!mime || !mime->hasUrls()) return QString();
  for (const QUrl &url : mime->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return QString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
  if (!dropped_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
  QString path = dropped_file(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  open_named(QFile::encodeName(path).constData());
}
