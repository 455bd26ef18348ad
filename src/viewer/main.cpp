// Kelvara, the desktop viewer: shows an mIRC script with its syntax colours.
//   kelvara [--encoding NAME] [FILE]
//   kelvara --help | --version
// With FILE the script is opened at start as if it had been chosen with the
// open button. KELVARA_SCREENSHOT=PATH saves the window as a PNG image to
// PATH once it has been painted, and quits; KELVARA_SCREENSHOT_FIND=WORD
// shows the line numbers and a find of WORD in progress first.
#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "kelvara/version.h"
#include "kelvara/textcodec.h"
#include "viewer/findbox.h"
#include "viewer/open.h"
#include "viewer/window.h"

using namespace kelvara;

static void save_screenshot(MainWindow *w, const char *path) {
  QPixmap shot;
  if (w->screen()) shot = w->screen()->grabWindow(w->winId());
  if (shot.isNull()) shot = w->grab();  // platforms that cannot read the screen back
  QApplication::exit(shot.save(path, "PNG") ? 0 : 1);
}

// Answers --help and --version before any window exists, so that they work
// without a display. Returns -1 to go on, or the exit code.
static int answer_options(int argc, char **argv, std::string *encoding) {
  QCoreApplication::setApplicationName("kelvara");
  QCoreApplication::setApplicationVersion(KELVARA_VERSION);
  QCommandLineParser parser;
  parser.setApplicationDescription("Shows an mIRC script with its syntax colours.");
  parser.addPositionalArgument("FILE", "the script to open");
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();
  QCommandLineOption encoding_option("encoding",
                                     "read scripts in encoding NAME (iconv's names) instead of "
                                     "UTF-8 with Windows-1252 for the bytes that are not UTF-8",
                                     "NAME");
  parser.addOption(encoding_option);
  // Qt's own options, which the application object takes later.
  for (const char *qt : {"platform", "display", "style", "stylesheet", "geometry", "qwindowgeometry",
                         "qwindowtitle", "qwindowicon", "platformpluginpath", "platformtheme"}) {
    QCommandLineOption o(qt, "", "value");
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  QStringList args;
  for (int k = 0; k < argc; k++) args << QString::fromLocal8Bit(argv[k]);
  QString usage = parser.helpText().replace("<executable_name>", "kelvara");
  if (!parser.parse(args)) {
    std::fprintf(stderr, "kelvara: %s\n%s", qPrintable(parser.errorText()), qPrintable(usage));
    return 1;
  }
  if (parser.isSet(help) || parser.isSet("help-all")) {
    std::fputs(qPrintable(usage), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("kelvara %s\n", KELVARA_VERSION);
    return 0;
  }
  if (parser.isSet(encoding_option)) {
    *encoding = parser.value(encoding_option).toStdString();
    std::string why;
    t_charset *cs = charset_open(encoding->c_str(), &why);
    if (!cs) {
      std::fprintf(stderr, "kelvara: %s: %s\n", encoding->c_str(), why.c_str());
      return 1;
    }
    charset_close(cs);
  }
  return -1;
}

int main(int argc, char **argv) {
  std::string encoding;
  int answered = answer_options(argc, argv, &encoding);
  if (answered >= 0) return answered;

  QApplication app(argc, argv);
  MainWindow *w = create_main_window();
  w->encoding = encoding;
  open_arguments(argc, argv);

  const char *shot = std::getenv("KELVARA_SCREENSHOT");
  if (shot && *shot) {
    const char *word = std::getenv("KELVARA_SCREENSHOT_FIND");
    if (word && *word)
      QTimer::singleShot(600, w, [w, word] {
        w->finish_colouring();
        w->set_line_numbers(1);
        w->find_box->open();
        w->find_box->word->setText(QString::fromUtf8(word));
        emit w->find_box->word->textEdited(w->find_box->word->text());
      });
    QTimer::singleShot(1000, w, [w, shot] { save_screenshot(w, shot); });
  }

  int rc = app.exec();
  delete w;
  return rc;
}
