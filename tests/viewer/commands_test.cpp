// The viewer's commands beyond opening: find, go to line, zoom, line
// numbers, copy with colours, export, reload, a run cancelled by a newer
// open, and the command line.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QWheelEvent>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gen/script_gen.h"
#include "writers/theme.h"
#include "render_support.h"
#include "viewer/clip.h"
#include "viewer/find.h"
#include "viewer/findbox.h"
#include "viewer_fixture.h"

using namespace kelvara;

namespace {

using namespace viewer_test;

// Numbered lines "line N" with a word here and there.
std::string numbered_lines(int count) {
  std::string s;
  for (int k = 1; k <= count; k++) s += "; line " + std::to_string(k) + "\r\n";
  return s;
}

class Commands : public Viewer {
 protected:
  void SetUp() override {
    Viewer::SetUp();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w->edit, k, mods);
  }
  long sel_start() { return sci(Sci::SCI_GETSELECTIONSTART); }
  long sel_end() { return sci(Sci::SCI_GETSELECTIONEND); }
  int marked(long pos) { return (int)sci(Sci::SCI_INDICATORVALUEAT, VIEW_FIND_INDICATOR, pos); }
};

TEST_F(Commands, FindMarksEveryMatchStepsAndWraps) {
  press_open(put("find.mrc", "alias foo { echo Foo }\r\n; FOO food\r\nalias bar { echo foo }\r\n"));
  std::string text = shown();
  std::string lower = QString::fromStdString(text).toLower().toStdString();
  std::vector<long> at;  // every "foo" in any case
  for (std::size_t p = lower.find("foo"); p != std::string::npos; p = lower.find("foo", p + 1))
    at.push_back((long)p);
  ASSERT_EQ(at.size(), 5u);

  key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(w->find_box->isVisible());
  EXPECT_TRUE(w->find_box->word->hasFocus());
  EXPECT_EQ(w->edit->geometry(), QRect(3, 3, w->width() - 6, w->height() - 40));  // layout unchanged

  QTest::keyClicks(w->find_box->word, "foo");  // incremental: on the first match at once
  EXPECT_EQ(w->find_box->matches, 5);
  EXPECT_EQ(sel_start(), at[0]);
  EXPECT_EQ(sel_end(), at[0] + 3);
  for (long p : at) EXPECT_NE(marked(p), 0) << p;
  EXPECT_EQ(marked(at[0] + 3), 0);

  key(Qt::Key_Return);
  EXPECT_EQ(sel_start(), at[1]);
  key(Qt::Key_F3);
  EXPECT_EQ(sel_start(), at[2]);
  key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(sel_start(), at[1]);
  EXPECT_EQ(w->find_box->notice->text(), "");
  key(Qt::Key_F3, Qt::ShiftModifier);
  key(Qt::Key_F3, Qt::ShiftModifier);  // before the first: round to the last, with a notice
  EXPECT_EQ(sel_start(), at[4]);
  EXPECT_EQ(w->find_box->notice->text(), find_wrapped_text);
  key(Qt::Key_F3);  // after the last: round to the first
  EXPECT_EQ(sel_start(), at[0]);
  EXPECT_EQ(w->find_box->notice->text(), find_wrapped_text);

  w->find_box->match_case->setChecked(true);
  EXPECT_EQ(w->find_box->matches, 3);  // foo, food, foo
  EXPECT_EQ(marked(at[1]), 0);         // "Foo"
  w->find_box->whole_word->setChecked(true);
  EXPECT_EQ(w->find_box->matches, 2);  // not "food"
  EXPECT_EQ(marked(at[3]), 0);

  w->find_box->word->clear();
  QTest::keyClicks(w->find_box->word, "nothing");
  EXPECT_EQ(w->find_box->matches, 0);
  EXPECT_EQ(w->find_box->notice->text(), find_none_text);

  QTest::keyClick(w->find_box->word, Qt::Key_Escape);
  EXPECT_FALSE(w->find_box->isVisible());
  w->find_box->word->setText("foo");
  w->find_box->refresh();
  w->find_box->close_box();
  for (long p : at) EXPECT_EQ(marked(p), 0) << p;
}

long asked_line = 0;
int stub_ask_line(long, long *line) {
  if (asked_line <= 0) return 0;
  *line = asked_line;
  return 1;
}

TEST_F(Commands, GoToLineScrollsItToTheTop) {
  press_open(put("lines.mrc", numbered_lines(200)));
  ask_line = stub_ask_line;
  struct {
    long asked;
    long line;
  } rows[] = {{120, 119}, {1, 0}, {5000, 200}, {0, 200}};
  for (auto &r : rows) {
    asked_line = r.asked;
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(sci(Sci::SCI_LINEFROMPOSITION, sci(Sci::SCI_GETCURRENTPOS)), r.line) << r.asked;
    if (r.asked == 120) {
      EXPECT_EQ(sci(Sci::SCI_GETFIRSTVISIBLELINE), 119);
    }
  }
  ask_line = nullptr;
}

// Each zoom key steps once, in every form a platform may deliver it (the
// keys as typed on a real keyboard: real_display_test.cpp).
TEST_F(Commands, ZoomStepsWithKeysAndTheWheel) {
  press_open(put("zoom.mrc", "alias z { echo $me }\r\n"));
  EXPECT_EQ(sci(Sci::SCI_GETZOOM), 0);
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, pad = Qt::KeypadModifier;
  struct {
    const char *what;
    Qt::Key k;
    Qt::KeyboardModifiers mods;
    long zoom;  // afterwards
  } rows[] = {
      {"Ctrl++", Qt::Key_Plus, ctrl, 1},
      {"Ctrl+=", Qt::Key_Equal, ctrl, 2},
      {"Ctrl+Shift+= as the shifted key", Qt::Key_Plus, ctrl | shift, 3},
      {"Ctrl+Shift+= as the key", Qt::Key_Equal, ctrl | shift, 4},
      {"Ctrl and keypad +", Qt::Key_Plus, ctrl | pad, 5},
      {"Ctrl+-", Qt::Key_Minus, ctrl, 4},
      {"Ctrl and keypad -", Qt::Key_Minus, ctrl | pad, 3},
      {"Ctrl+0", Qt::Key_0, ctrl, 0},
  };
  for (auto &r : rows) {
    key(r.k, r.mods);
    EXPECT_EQ(sci(Sci::SCI_GETZOOM), r.zoom) << r.what;
  }

  QPoint mid = w->edit->viewport()->rect().center();
  QWheelEvent up(mid, w->edit->viewport()->mapToGlobal(mid), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w->edit->viewport(), &up);
  EXPECT_GT(sci(Sci::SCI_GETZOOM), 0);
}

TEST_F(Commands, LineNumbersToggleWithAMarginSizedToTheLineCount) {
  press_open(put("short.mrc", numbered_lines(9)));
  EXPECT_EQ(sci(Sci::SCI_GETMARGINWIDTHN, 0), 0);  // off by default
  key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(w->line_numbers, 1);
  long narrow = sci(Sci::SCI_GETMARGINWIDTHN, 0);
  EXPECT_GT(narrow, 0);

  press_open(put("long.mrc", numbered_lines(12000)));
  long wide = sci(Sci::SCI_GETMARGINWIDTHN, 0);
  EXPECT_GT(wide, narrow);  // five digits against two
  EXPECT_GE(wide, sci(Sci::SCI_TEXTWIDTH, Sci::STYLE_LINENUMBER, (long)"12001"));
  key(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_GT(sci(Sci::SCI_GETMARGINWIDTHN, 0), wide);  // grows with the zoom

  key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(sci(Sci::SCI_GETMARGINWIDTHN, 0), 0);
}

TEST_F(Commands, ThemesFromTheMenuAndTheEngineColoursAtStart) {
  press_open(put("a.mrc", "alias hi { echo %x }\r\n"));
  auto fore_at = [&](long pos) { return (COLORREF)sci(Sci::SCI_STYLEGETFORE, sci(Sci::SCI_GETSTYLEAT, pos)); };
  auto back_at = [&](long pos) { return (COLORREF)sci(Sci::SCI_STYLEGETBACK, sci(Sci::SCI_GETSTYLEAT, pos)); };
  const long alias = 0, space = 5, var = 16;
  // At start the engine's colours: black on white, the tables' colours.
  EXPECT_EQ(w->theme, 0);
  EXPECT_EQ(fore_at(alias), (COLORREF)color_ref[CAT_ALIAS]);
  EXPECT_EQ(back_at(space), def_bcolor);
  for (int k : {1, 2, 0}) {
    SCOPED_TRACE(k);
    w->set_theme(k);
    const t_theme &t = builtin_theme(k);
    EXPECT_EQ(fore_at(alias), t.category[CAT_ALIAS].text);
    EXPECT_EQ(fore_at(var), t.category[CAT_VAR].text);
    EXPECT_EQ(fore_at(space), t.text.text);
    EXPECT_EQ(back_at(space), t.text.back);
    EXPECT_EQ((COLORREF)sci(Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT), t.text.back);
    EXPECT_EQ(sci(Sci::SCI_STYLEGETBOLD, sci(Sci::SCI_GETSTYLEAT, 6)) != 0,
              (t.category[CAT_ALIAS_NAME].effects & FX_BOLD) != 0);
  }
}

TEST_F(Commands, TheDarkThemeAtStartOnADarkDesktop) {
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
  dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
  dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  QApplication::setPalette(dark);
  MainWindow *on_dark = new MainWindow();
  QApplication::setPalette(light);
  EXPECT_EQ(on_dark->theme, 1);
  EXPECT_EQ((COLORREF)on_dark->edit->SendScintilla(Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT),
            builtin_theme(1).text.back);
  delete on_dark;
  // The fixture's window, made on the light desktop, shows the engine's
  // own colours.
  EXPECT_EQ(w->theme, 0);
}

// A span of the fragment the writers make.
std::string span(COLORREF text, const std::string &chars) {
  static const char hex[] = "0123456789ABCDEF";
  std::string h = "#";
  for (int k = 0; k < 3; k++) {
    unsigned v = (text >> (8 * k)) & 0xFF;
    h += hex[v >> 4];
    h += hex[v & 15];
  }
  return "<span style=\"color:" + h + ";background:#FFFFFF\">" + chars + "</span>";
}

TEST_F(Commands, CopyPutsTextHtmlAndRtfOfExactlyTheSelection) {
  // Two lines, the selection from inside "alias" to inside "$café".
  press_open(put("copy.mrc", "alias greet {\r\n  echo -a $caf\xE9 }\r\n"));
  std::string text = shown();
  long a = (long)text.find("ias");
  long b = (long)text.find("f\xC3\xA9 }");  // "$ca" | "fé"
  sci(Sci::SCI_SETSEL, a, b);
  QApplication::clipboard()->clear();
  sci(Sci::SCI_COPY);
  const QMimeData *mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);

  EXPECT_EQ(mime->text().toStdString(), "ias greet {\n  echo -a $ca");
  std::string html = mime->html().toStdString();
  EXPECT_EQ(html, "<pre style=\"color:#000000;background:#FFFFFF\">" + span(color_ref[CAT_ALIAS], "ias") +
                      " " + span(color_ref[CAT_ALIAS_NAME], "greet") + " {\n  " +
                      span(color_ref[CAT_COMMAND], "echo") + " -a " + span(color_ref[CAT_IDENT], "$ca") +
                      "</pre>\n");
  std::string rtf = mime->data("text/rtf").toStdString();
  EXPECT_EQ(mime->data("application/rtf").toStdString(), rtf);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  std::size_t body = rtf.find("\\f0\\fs20\n");
  ASSERT_NE(body, std::string::npos);
  // The colour table as kelvara-render lists it: default 1 on white 2, then
  // the colours of the tables in table order.
  EXPECT_EQ(rtf.substr(body + 9),
            "{\\cf8\\chcbpat2\\highlight2 ias}{\\cf1\\chcbpat2\\highlight2  }"
            "{\\cf9\\chcbpat2\\highlight2 greet}{\\cf1\\chcbpat2\\highlight2  \\{\\par\n  }"
            "{\\cf6\\chcbpat2\\highlight2 echo}{\\cf1\\chcbpat2\\highlight2  -a }"
            "{\\cf3\\chcbpat2\\highlight2 $ca}}\n");

  // The same positions through the writers directly, from the model.
  std::size_t ma = model_position(&w->control, w->view.utf8, (std::size_t)a);
  std::size_t mb = model_position(&w->control, w->view.utf8, (std::size_t)b);
  EXPECT_EQ(w->control.text.substr(ma, mb - ma), "ias greet {\r\n  echo -a $ca");
  // In an eight-bit text the view's positions differ from the model's past "é".
  long after = (long)text.find(" }");
  EXPECT_EQ(model_position(&w->control, w->view.utf8, (std::size_t)after), w->control.text.find(" }"));

  // The whole text: what kelvara-render writes of the script, as an RTF
  // document and as an HTML fragment.
  sci(Sci::SCI_SELECTALL);
  QApplication::clipboard()->clear();
  sci(Sci::SCI_COPY);
  mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  RenderRun rendered = run_render_in(dir, "-f rtf copy.mrc");
  ASSERT_EQ(rendered.code, 0) << rendered.err;
  EXPECT_EQ(mime->data("text/rtf").toStdString(), rendered.out);
  rendered = run_render_in(dir, "-f html --fragment copy.mrc");
  ASSERT_EQ(rendered.code, 0) << rendered.err;
  EXPECT_EQ(mime->html().toStdString(), rendered.out);
}

std::string export_to;
int export_kind = EXPORT_HTML;
int stub_export(const std::string &, std::string *path, int *kind) {
  *path = export_to;
  *kind = export_kind;
  return 1;
}
std::string told;
void stub_tell(const std::string &text) { told = text; }

TEST_F(Commands, ExportWritesWhatIsShownAndNeverOverTheScript) {
  // Formats met in another order than the colour tables list them.
  const std::string script =
      "; greeting\r\non *:TEXT:hi*:#: { if ($nick != $me) msg $chan hello }\r\nalias x { echo $me }\r\n";
  std::string path = put("x.mrc", script);
  press_open(path);
  choose_export = stub_export;
  tell_user = stub_tell;

  // Byte for byte what kelvara-render writes of the script.
  struct {
    int kind;
    const char *name;
    const char *format;
  } rows[] = {
      {EXPORT_HTML, "x.html", "html"},
      {EXPORT_RTF, "x.rtf", "rtf"},
      {EXPORT_ANSI, "x.ans", "ansi --colors=24bit"},
  };
  for (auto &r : rows) {
    export_to = dir + "/" + r.name;
    export_kind = r.kind;
    told.clear();
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(told, "") << r.name;
    RenderRun rendered = run_render_in(dir, std::string("-f ") + r.format + " x.mrc");
    ASSERT_EQ(rendered.code, 0) << rendered.err;
    EXPECT_EQ(read_file(export_to), rendered.out) << r.name;
  }

  // Onto the script, directly or through a link: refused, and said why.
  std::filesystem::create_symlink(path, dir + "/link.mrc");
  for (std::string target : {path, dir + "/link.mrc", dir + "/./x.mrc"}) {
    export_to = target;
    export_kind = EXPORT_HTML;
    told.clear();
    w->export_shown();
    EXPECT_NE(told.find("would overwrite the script"), std::string::npos) << target;
    EXPECT_EQ(read_file(path), script);
  }
  EXPECT_EQ(dir_names(), "debug.txt link.mrc x.ans x.html x.mrc x.rtf");  // no temporary file left
  choose_export = export_dialog;
}

// Waits, handling events, until done() holds or some seconds have passed.
template <class Done>
bool wait_for(Done done, int seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(Commands, ScriptWrittenElsewhereIsShownAgainAtTheSameLine) {
  std::string path = put("live.mrc", numbered_lines(300));
  press_open(path);
  sci(Sci::SCI_SETFIRSTVISIBLELINE, 150);
  write_file(dir + "/debug.txt", "old log");

  // Written in place.
  write_file(path, "alias changed { echo $me }\r\n" + numbered_lines(300));
  ASSERT_TRUE(wait_for([&] { return shown().rfind("alias changed", 0) == 0; }));
  EXPECT_EQ(sci(Sci::SCI_GETFIRSTVISIBLELINE), 150);
  expect_colour("$me", color_ref[CAT_IDENT]);
  EXPECT_NE(read_file(dir + "/debug.txt").find("str = changed"), std::string::npos);

  // Replaced by a rename, as many editors save.
  write_file(dir + "/live.tmp", "alias renamed { echo $you }\r\n" + numbered_lines(300));
  std::filesystem::rename(dir + "/live.tmp", path);
  ASSERT_TRUE(wait_for([&] { return shown().rfind("alias renamed", 0) == 0; }));
  EXPECT_EQ(sci(Sci::SCI_GETFIRSTVISIBLELINE), 150);

  // Deleted: the window stays as it is.
  std::string before = shown();
  std::filesystem::remove(path);
  wait_for([] { return false; }, 1);
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(std::string(file_name), path);
  key(Qt::Key_F5);
  w->finish_colouring();
  EXPECT_EQ(shown(), before);

  // Back again: F5 reads it.
  write_file(path, "; back\r\n");
  key(Qt::Key_F5);
  w->finish_colouring();
  EXPECT_EQ(shown(), "; back\r\n");
}

TEST_F(Commands, SecondOpenCancelsTheRunningOneAndShowsProgressMeanwhile) {
  // Large enough that the run is still going when the second open comes,
  // however fast the machine: the run is stopped soon after it starts.
  std::string big;
  t_gen_opts opts = {7, 40u << 20, 0};
  gen_script(&big, &opts);
  std::string big_path = put("big.mrc", big);
  std::string small = put("small.mrc", "alias small { echo $me }\r\n");

  chosen = big_path;
  w->button->click();  // the run goes on while the window answers
  ASSERT_TRUE(w->colouring());
  ASSERT_TRUE(wait_for([&] { return w->windowTitle().endsWith(" %"); }));
  EXPECT_TRUE(w->windowTitle().startsWith("Kelvara "));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the pointer stays
  EXPECT_EQ(shown(), "");                              // nothing shown before the run ends

  press_open(small);
  EXPECT_EQ(w->runs_cancelled, 1);
  EXPECT_EQ(std::string(file_name), small);
  EXPECT_EQ(shown(), "alias small { echo $me }\r\n");
  EXPECT_EQ(w->windowTitle(), "Kelvara");
  std::string log = read_file(dir + "/debug.txt");
  EXPECT_EQ(log.rfind("str = alias", 0), 0u);  // the second run's log alone
  EXPECT_LT(log.size(), 2000u);
  EXPECT_EQ(dir_names(), "big.mrc debug.txt small.mrc");  // the cancelled log is gone
  QApplication::processEvents();                          // the first run's late report changes nothing
  EXPECT_EQ(shown(), "alias small { echo $me }\r\n");
}

TEST(CommandLine, HelpVersionAndAFileThatCannotBeOpened) {
  QProcess p;
  p.start(KELVARA_BIN, {"--help"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  std::string help = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(help.rfind("Usage: kelvara [options] FILE", 0), 0u) << help;
  EXPECT_NE(help.find("--encoding <NAME>"), std::string::npos);

  p.start(KELVARA_BIN, {"--version"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.readAllStandardOutput().toStdString(), std::string("kelvara ") + KELVARA_VERSION_TEXT + "\n");

  p.start(KELVARA_BIN, {"--encoding", "NO-SUCH-CODE", "x.mrc"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_EQ(p.readAllStandardError().toStdString(), "kelvara: NO-SUCH-CODE: unknown encoding\n");

  char arg0[] = "kelvara", missing[] = "/nonexistent/missing.mrc";
  char *args[] = {arg0, missing, nullptr};
  testing::internal::CaptureStderr();
  open_arguments(2, args);  // no window: refused before anything is read
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kelvara: /nonexistent/missing.mrc: No such file or directory\n");
}

// The viewer ended by a signal at random moments of its start and of the
// colouring of a large script (whose trace log is being written): it
// leaves no temporary log beside the script, whatever the moment.
TEST(CommandLine, ASignalAtAnyMomentLeavesNoTemporaryLog) {
  std::string dir = make_temp_dir();
  std::string text;
  for (int k = 0; text.size() < (std::size_t(8) << 20); k++)
    text += "alias a" + std::to_string(k) + " { echo -a $me & <b> %x [ $+ $1- ] }\r\n";
  write_file(dir + "/big.mrc", text);
  auto temporary_left = [&] {
    for (const std::string &name : sorted_names(dir))
      if (name.rfind(".kelvara-", 0) == 0) return name;
    return std::string();
  };
  std::srand(11);
  for (int round = 0; round < 6; round++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      if (chdir(dir.c_str()) == 0) execl(KELVARA_BIN, KELVARA_BIN, "big.mrc", (char *)nullptr);
      _exit(127);
    }
    usleep((useconds_t)(200000 + std::rand() % 800000));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(temporary_left(), "") << "round " << round;
  }
}

}  // namespace
