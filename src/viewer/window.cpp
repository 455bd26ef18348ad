#include "viewer/window.h"

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyleHints>
#include <QUrl>
#include <cstdlib>
#include <cstring>

#include "output/output_file.h"
#include "kelvara/load.h"
#include "writers/theme.h"
#include "viewer/clip.h"
#include "viewer/find.h"
#include "viewer/findbox.h"
#include "viewer/open.h"

typedef QsciScintillaBase Sci;

namespace kelvara {


char *file_name = nullptr;
MainWindow *main_window = nullptr;

// Colours of the label texts.
static const QColor label_colour(222, 0, 0);
static const QColor path_colour(62, 25, 156);

namespace {

// The text widget: copying puts the selection on the clipboard with its
// colours, and the context menu is the window's.
class ViewEdit : public QsciScintillaBase {
 public:
  ViewEdit(QWidget *parent, const t_richedit *model, const t_view *shown)
      : QsciScintillaBase(parent), re(model), view(shown) {}

 protected:
  QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override {
    long a = const_cast<ViewEdit *>(this)->SendScintilla(SCI_GETSELECTIONSTART);
    long b = const_cast<ViewEdit *>(this)->SendScintilla(SCI_GETSELECTIONEND);
    if (rectangular || b <= a) return QsciScintillaBase::toMimeData(text, rectangular);
    return selection_mime(re, model_position(re, view->utf8, (std::size_t)a),
                          model_position(re, view->utf8, (std::size_t)b));
  }
  // Ctrl+wheel zooms, one step per notch.
  void wheelEvent(QWheelEvent *event) override {
    if (!(event->modifiers() & Qt::ControlModifier)) {
      QsciScintillaBase::wheelEvent(event);
      return;
    }
    int dy = event->angleDelta().y();
    if (dy > 0) SendScintilla(SCI_ZOOMIN);
    if (dy < 0) SendScintilla(SCI_ZOOMOUT);
    event->accept();
  }

 private:
  const t_richedit *re;
  const t_view *view;
};

int input_dialog_line(long lines, long *line) {
  bool ok = false;
  int got = QInputDialog::getInt(main_window, szAppName, "Aller à la ligne :", 1, 1,
                                 (int)std::min<long>(lines, 2147483647L), 1, &ok);
  if (!ok) return 0;
  *line = got;
  return 1;
}

}  // namespace

t_ask_line ask_line = input_dialog_line;

// The view's data of a colour job: its text (and document) made while the
// run colours, its styles once it has ended.
namespace {
typedef struct s_shown_job {
  t_colour_job job;
  t_view_data shown;
} t_shown_job;

t_view_data *shown_of(t_colour_job *job) { return (t_view_data *)job->view; }

void load_shown(t_colour_job *job) {
  view_prepare_text(&job->re, shown_of(job));
  if (!job->cancel.load(std::memory_order_relaxed)) view_load(&job->re, shown_of(job));
}
void style_shown(t_colour_job *job) { view_prepare_styles(&job->re, shown_of(job)); }
void drop_shown(t_colour_job *job) { view_drop_load(nullptr, shown_of(job)); }

// A job whose view data lives and goes with it.
std::shared_ptr<t_colour_job> new_shown_job() {
  std::shared_ptr<t_shown_job> both = std::make_shared<t_shown_job>();
  both->job.view = &both->shown;
  both->job.hooks.load = load_shown;
  both->job.hooks.done = style_shown;
  both->job.hooks.dropped = drop_shown;
  return std::shared_ptr<t_colour_job>(both, &both->job);
}
}  // namespace

// Whether the desktop is dark: its colour scheme where Qt knows it, else
// its palette's window darker than its text.
static bool desktop_is_dark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
  if (scheme != Qt::ColorScheme::Unknown) return scheme == Qt::ColorScheme::Dark;
#endif
  const QPalette p = QGuiApplication::palette();
  return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

MainWindow::MainWindow() {
  setWindowTitle(szAppName);
  // The window's background is the button-face colour.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  edit = new ViewEdit(this, &control, &view);
  edit->setGeometry(0, 0, 1, 1);
  button = new QPushButton("Ouvrir ", this);
  button->setGeometry(3, height() - 30, 60, 22);

  viewer_control_init(&control);
  view_attach(&view, edit, &control);
  view_show(&control, &view);  // empty, in the default format
  // On a dark desktop the dark theme, where the engine's navy would not be
  // read; on a light one the engine's own colours.
  if (int k = start_theme(desktop_is_dark())) set_theme(k);

  std::free(file_name);
  file_name = nullptr;

  QObject::connect(button, &QPushButton::clicked, [] { wnd_command(ID_OPEN); });
  QShortcut *open_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  QObject::connect(open_key, &QShortcut::activated, button, &QPushButton::click);

  add_view_commands();

  // Files dropped anywhere on the window, the text included, come here.
  setAcceptDrops(true);
  edit->setAcceptDrops(false);
  edit->viewport()->setAcceptDrops(false);

  main_window = this;
}

MainWindow::~MainWindow() {
  cancel_colouring();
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
    p.drawText(QRect(140, H - 27, W - 140, 17), Qt::AlignLeft | Qt::AlignTop, QFile::decodeName(file_name));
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

// A key of the window, whatever child has the focus.
static QShortcut *window_key(QWidget *w, const QKeySequence &keys) {
  QShortcut *k = new QShortcut(keys, w);
  k->setContext(Qt::WindowShortcut);
  return k;
}

// One command on several keys. A keystroke may match more than one of them
// (X reports Ctrl+Shift+= on a US keyboard as both Ctrl+Shift+= and Ctrl++),
// which Qt reports as ambiguous instead of activated: the command runs then
// too, once per keystroke.
template <class Command>
static void window_keys(QWidget *w, const QList<QKeySequence> &keys, Command command) {
  QShortcut *k = new QShortcut(w);
  k->setKeys(keys);
  k->setContext(Qt::WindowShortcut);
  QObject::connect(k, &QShortcut::activated, w, command);
  QObject::connect(k, &QShortcut::activatedAmbiguously, w, command);
}

void MainWindow::add_view_commands() {
  find_box = new FindBox(edit);
  QObject::connect(window_key(this, QKeySequence(Qt::CTRL | Qt::Key_F)), &QShortcut::activated, this,
                   [this] { find_box->open(); });
  QObject::connect(window_key(this, QKeySequence(Qt::Key_F3)), &QShortcut::activated, this, [this] {
    if (find_box->isVisible()) find_box->step(1);
  });
  QObject::connect(window_key(this, QKeySequence(Qt::SHIFT | Qt::Key_F3)), &QShortcut::activated, this,
                   [this] {
                     if (find_box->isVisible()) find_box->step(0);
                   });
  QObject::connect(window_key(this, QKeySequence(Qt::CTRL | Qt::Key_G)), &QShortcut::activated, this,
                   [this] { ask_go_to_line(); });
  QObject::connect(window_key(this, QKeySequence(Qt::CTRL | Qt::Key_L)), &QShortcut::activated, this,
                   [this] { set_line_numbers(!line_numbers); });
  QObject::connect(window_key(this, QKeySequence(Qt::CTRL | Qt::Key_E)), &QShortcut::activated, this,
                   [this] { export_shown(); });
  QObject::connect(window_key(this, QKeySequence(Qt::Key_F5)), &QShortcut::activated, this,
                   [this] { reload(); });
  // Zoom: Ctrl+plus (with or without Shift, or on the keypad), Ctrl+minus,
  // Ctrl+0; Ctrl+wheel is the widget's own.
  window_keys(
      this,
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal),
       QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))},
      [this] { edit->SendScintilla(Sci::SCI_ZOOMIN); });
  window_keys(this,
              {QKeySequence(Qt::CTRL | Qt::Key_Minus),
               QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))},
              [this] { edit->SendScintilla(Sci::SCI_ZOOMOUT); });
  window_keys(this,
              {QKeySequence(Qt::CTRL | Qt::Key_0),
               QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0))},
              [this] { edit->SendScintilla(Sci::SCI_SETZOOM, 0UL); });
  QObject::connect(edit, &QsciScintillaBase::SCN_ZOOM, this, [this] { fit_line_numbers(edit); });

  // The text's context menu replaces the widget's own.
  edit->SendScintilla(Sci::SCI_USEPOPUP, (unsigned long)Sci::SC_POPUP_NEVER);
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(edit, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &at) { context_menu(at); });

  progress_timer = new QTimer(this);
  progress_timer->setInterval(100);
  QObject::connect(progress_timer, &QTimer::timeout, this, [this] { show_progress(); });

  watcher = new QFileSystemWatcher(this);
  reload_timer = new QTimer(this);
  reload_timer->setSingleShot(true);
  reload_timer->setInterval(200);
  QObject::connect(reload_timer, &QTimer::timeout, this, [this] { reload(); });
  // A change, or a file replaced by a rename (the watch is then lost and
  // its directory changes): reloaded once the writes have settled.
  auto changed = [this] {
    if (file_name) reload_timer->start();
  };
  QObject::connect(watcher, &QFileSystemWatcher::fileChanged, this, changed);
  QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this, changed] {
    if (file_name && !watcher->files().contains(QFile::decodeName(file_name)) &&
        QFileInfo::exists(QFile::decodeName(file_name)))
      changed();
  });
}

void MainWindow::context_menu(const QPoint &at) {
  QMenu menu(this);
  long a = edit->SendScintilla(Sci::SCI_GETSELECTIONSTART);
  long b = edit->SendScintilla(Sci::SCI_GETSELECTIONEND);
  QAction *copy =
      menu.addAction(command_labels[CMD_COPY], QKeySequence::Copy, [this] { edit->SendScintilla(Sci::SCI_COPY); });
  copy->setEnabled(b > a);
  menu.addAction(command_labels[CMD_SELECT_ALL], QKeySequence::SelectAll,
                 [this] { edit->SendScintilla(Sci::SCI_SELECTALL); });
  menu.addSeparator();
  menu.addAction(command_labels[CMD_FIND], QKeySequence(Qt::CTRL | Qt::Key_F), [this] { find_box->open(); });
  menu.addAction(command_labels[CMD_GO_TO_LINE], QKeySequence(Qt::CTRL | Qt::Key_G), [this] { ask_go_to_line(); });
  QAction *numbers = menu.addAction(command_labels[CMD_LINE_NUMBERS], QKeySequence(Qt::CTRL | Qt::Key_L),
                                    [this] { set_line_numbers(!line_numbers); });
  numbers->setCheckable(true);
  numbers->setChecked(line_numbers != 0);
  QMenu *themes = menu.addMenu(theme_menu_label);
  for (int k = 0; k < VIEW_THEMES; k++) {
    QAction *choice = themes->addAction(theme_labels[k], [this, k] { set_theme(k); });
    choice->setCheckable(true);
    choice->setChecked(theme == k);
  }
  menu.addSeparator();
  menu.addAction(command_labels[CMD_EXPORT], QKeySequence(Qt::CTRL | Qt::Key_E), [this] { export_shown(); })
      ->setEnabled(file_name != nullptr);
  menu.addAction(command_labels[CMD_RELOAD], QKeySequence(Qt::Key_F5), [this] { reload(); })
      ->setEnabled(file_name != nullptr);
  menu.exec(edit->mapToGlobal(at));
}

void MainWindow::set_theme(int k) {
  theme = k;
  view.theme = k == 0 ? nullptr : &builtin_theme(k);
  view_show(&control, &view);
}

void MainWindow::set_line_numbers(int on) {
  line_numbers = on ? 1 : 0;
  show_line_numbers(edit, line_numbers);
}

void MainWindow::ask_go_to_line() {
  long lines = edit->SendScintilla(Sci::SCI_GETLINECOUNT);
  long line = 0;
  if (ask_line(lines, &line)) go_to_line(edit, line);
}

void MainWindow::export_shown() {
  if (!file_name || colouring()) return;
  std::string script = file_name;
  std::string path;
  int kind = EXPORT_HTML;
  if (!choose_export(script, &path, &kind)) return;
  std::string why;
  if (!export_control(&control, script.c_str(), path, kind, &why)) tell_user(path + ": " + why);
}

void MainWindow::reload() {
  if (!file_name) return;
  std::string path = file_name;
  open_script(path, 1);
  watch(path);
}

void MainWindow::watch(const std::string &path) {
  QString file = QFile::decodeName(path.c_str());
  QString dir = QFileInfo(file).absolutePath();
  QStringList old = watcher->files() + watcher->directories();
  old.removeAll(file);
  old.removeAll(dir);
  if (!old.isEmpty()) watcher->removePaths(old);
  if (!watcher->files().contains(file) && QFileInfo::exists(file)) watcher->addPath(file);
  if (!watcher->directories().contains(dir)) watcher->addPath(dir);
}

int MainWindow::colouring() const { return worker.job != nullptr || styling; }

void MainWindow::cancel_colouring() {
  while (styling) style_piece();  // what is half shown is shown whole
  std::shared_ptr<t_colour_job> stopped = worker_cancel(&worker);
  if (!stopped) return;
  if (stopped->cancelled) runs_cancelled++;
  view_drop_load(edit, shown_of(stopped.get()));  // a run that ended but is not shown
  progress_timer->stop();
  setWindowTitle(szAppName);
}

void MainWindow::start_colouring(const std::string &path, std::string *text, int keep) {
  cancel_colouring();
  // The script is never written to: should it be the trace log itself, this
  // run writes no log.
  const char *log_target = log_target_for(log_name, path.c_str());
  std::shared_ptr<t_colour_job> next = new_shown_job();
  colour_job_init(next.get(), path, text, &control, log_target, encoding);
  view_start_load(edit, shown_of(next.get()));
  keep_line = keep;
  first_line = edit->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
  run_clock.start();
  progress_timer->start();
  QPointer<MainWindow> self(this);
  worker_start(&worker, next, [self](const std::shared_ptr<t_colour_job> &ended) {
    // Shown on the window's thread, unless a newer open has taken over.
    QMetaObject::invokeMethod(
        self.data(),
        [self, ended] {
          if (!self || self->worker.job != ended) return;
          worker_take(&self->worker);
          self->show_job(ended.get());
        },
        Qt::QueuedConnection);
  });
}

void MainWindow::finish_colouring() {
  if (std::shared_ptr<t_colour_job> done = worker_take(&worker)) show_job(done.get());
  while (styling) style_piece();
}

void MainWindow::show_job(t_colour_job *done) {
  if (done->cancelled) {
    runs_cancelled++;
    view_drop_load(edit, shown_of(done));
    progress_timer->stop();
    setWindowTitle(szAppName);
    return;
  }
  // The model takes the run's control; the view's hook stays.
  t_redraw_hook hook = control.on_redraw;
  void *hook_arg = control.on_redraw_arg;
  control = std::move(done->re);
  charset = std::move(done->charset);  // control.charset points to it
  control.on_redraw = hook;
  control.on_redraw_arg = hook_arg;

  // The text now, its styles a piece per turn of the event loop, and the
  // view painted once they are all in place.
  edit->viewport()->setUpdatesEnabled(false);
  pending = std::move(*shown_of(done));
  pending_path = done->path;
  view_apply_text(&view, &control, &pending);
  styling = 1;
  QTimer::singleShot(0, this, [this] { style_piece(); });
}

void MainWindow::style_piece() {
  if (!styling) return;
  if (view_apply_styles(&view, &control, &pending, style_piece_bytes)) {
    styling = 0;
    finish_showing();
  } else {
    QTimer::singleShot(0, this, [this] { style_piece(); });
  }
}

void MainWindow::finish_showing() {
  progress_timer->stop();
  setWindowTitle(szAppName);
  std::free(file_name);
  file_name = strdup(pending_path.c_str());  // null when out of memory: no path shown

  fit_line_numbers(edit);
  if (find_box->isVisible()) find_box->refresh();
  if (keep_line) edit->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, (unsigned long)first_line);
  watch(pending_path);
  edit->viewport()->setUpdatesEnabled(true);

  QRect rc = rect();
  update(QRect(70, rc.height() - 67, rc.width() - 70, 67));
  edit->viewport()->update();
}

void MainWindow::show_progress() {
  const t_colour_job *job = worker.job.get();
  if (!job || run_clock.elapsed() < PROGRESS_AFTER_MS) return;
  long size = job->size > 0 ? job->size : 1;
  long pct = job->coloured.load(std::memory_order_relaxed) * 100 / size;
  setWindowTitle(QString("%1 %2 %").arg(szAppName).arg(std::min(pct, 99L)));
}

}  // namespace kelvara
