// The desktop viewer, headless: opening through the chooser seam, what the
// view and the window show afterwards, refusals, text encodings, the command
// line, drops and Ctrl+O.
#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "viewer/open.h"
#include "viewer/view.h"
#include "viewer/window.h"
#include "kelvara/categories.h"
#include "kelvara/load.h"
#include "kelvara/textcodec.h"
#include "gen/script_gen.h"
#include "test_support.h"
#include "viewer_fixture.h"

using namespace kelvara;

namespace {

using namespace viewer_test;

TEST_F(Viewer, OpenedScriptIsShownColouredWithItsPathAndLog) {
  EXPECT_EQ(count_pixels(window_image(), path_rect(), path_blue).inside, 0);  // no path yet

  // Unix line ends: the view shows the normalised text the engine coloured.
  std::string path = put("greet.mrc", "; say hello\nalias greet {\n  echo -a $me\n}\n");
  press_open(path);

  EXPECT_EQ(shown(), "; say hello\r\nalias greet {\r\n  echo -a $me\r\n}\r\n");
  expect_colour("; say hello", color_ref[CAT_COMMENT]);
  expect_colour("alias", color_ref[CAT_ALIAS]);
  expect_colour("greet", color_ref[CAT_ALIAS_NAME]);
  expect_colour("$me", color_ref[CAT_IDENT]);
  expect_colour(" -a ", def_color);

  QImage img = window_image();
  struct {
    const char *word;
    int colour;
  } painted[] = {
      {"say", color_ref[CAT_COMMENT]},
      {"alias", color_ref[CAT_ALIAS]},
      {"$me", color_ref[CAT_IDENT]},
  };
  for (auto &p : painted)
    EXPECT_GT(count_pixels(img, word_rect(p.word), qcolour((COLORREF)p.colour)).inside, 0) << p.word;

  PixelCount red = count_pixels(img, label_rect(), label_red);
  EXPECT_GT(red.inside, 20);
  EXPECT_EQ(red.outside, 0);
  PixelCount blue = count_pixels(img, path_rect(), path_blue);
  EXPECT_GT(blue.inside, 20);
  EXPECT_EQ(blue.outside, 0);
  ASSERT_NE(file_name, nullptr);
  EXPECT_EQ(std::string(file_name), path);

  std::string log = read_file(dir + "/debug.txt");
  EXPECT_NE(log.find("str = greet - state : 4"), std::string::npos);
  long me = (long)shown().find("$me");
  EXPECT_NE(log.find("color de " + std::to_string(me) + " a " + std::to_string(me + 3) + " couleur " +
                     std::to_string(color_ref[CAT_IDENT])),
            std::string::npos);
  EXPECT_EQ(read_file(path), "; say hello\nalias greet {\n  echo -a $me\n}\n");
}

TEST_F(Viewer, RefusedOpenChangesNothing) {
  std::string good = put("good.mrc", "alias a { echo $me }\r\n");
  press_open(good);
  write_file(dir + "/debug.txt", "previous log");
  std::string before_text = shown();
  QImage before_img = window_image();

  std::string huge = dir + "/huge.mrc";
  {
    FILE *f = fopen(huge.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), (off_t)LOAD_MAX + 10), 0);  // sparse
    fclose(f);
  }
  // An existing file whose full path is longer than the chooser hands back.
  std::string deep = dir;
  while (deep.size() <= OPEN_PATH_MAX) deep += "/" + std::string(200, 'd');
  std::filesystem::create_directories(deep);
  write_file(deep + "/x.mrc", "alias b { echo $you }\r\n");
  ASSERT_EQ(mkfifo((dir + "/pipe.mrc").c_str(), 0644), 0);  // no writer: opening it would block

  struct {
    const char *what;
    std::string path;
  } rows[] = {
      {"cancelled", ""},
      {"missing", dir + "/missing.mrc"},
      {"empty", put("empty.mrc", "")},
      {"only a byte order mark", put("mark.mrc", "\xEF\xBB\xBF")},
      {"directory", dir},
      {"too large", huge},
      {"path too long", deep + "/x.mrc"},
      {"named pipe", dir + "/pipe.mrc"},
      {"device", "/dev/zero"},
  };
  for (auto &r : rows) {
    press_open(r.path);
    EXPECT_EQ(shown(), before_text) << r.what;
    EXPECT_EQ(fore((long)before_text.find("$me")), color_ref[CAT_IDENT]) << r.what;
    ASSERT_NE(file_name, nullptr) << r.what;
    EXPECT_EQ(std::string(file_name), good) << r.what;
    EXPECT_EQ(read_file(dir + "/debug.txt"), "previous log") << r.what;
    EXPECT_TRUE(window_image() == before_img) << r.what;
  }
}

TEST_F(Viewer, SecondOpenReplacesPathTextAndLog) {
  std::string first = put("first.mrc", "alias alpha { echo $me }\r\n");
  std::string second = put("second.mrc", "; only a comment\r\n");
  press_open(first);
  press_open(second);
  EXPECT_EQ(std::string(file_name), second);
  EXPECT_EQ(shown(), "; only a comment\r\n");
  expect_colour("; only a comment", color_ref[CAT_COMMENT]);
  std::string log = read_file(dir + "/debug.txt");
  EXPECT_EQ(log.find("alpha"), std::string::npos);
  EXPECT_NE(log.find("color de 0 a 16 couleur"), std::string::npos);

  // The same file again is coloured from scratch and its log rewritten.
  write_file(dir + "/debug.txt", "stale");
  press_open(second);
  EXPECT_EQ(read_file(dir + "/debug.txt"), log);
}

// A Windows-1252 file and a UTF-8 file with the same characters show the same
// text, and each character takes the colour of its token.
// The log is written beside debug.txt and renamed over it once complete: a
// debug.txt that is a link is replaced and the file it names is left alone;
// a folder that cannot take the log (read-only, full) keeps the earlier
// debug.txt and no temporary file. The colouring is shown either way.
TEST_F(Viewer, TheLogReplacesDebugTxtOnlyWhenComplete) {
  std::string script = "alias a { echo $me }\r\n";
  std::string big;
  while (big.size() < 200 * 1024) big += script;  // a log of several MiB
  std::string probe = make_temp_dir();
  const bool can_mount =
      geteuid() == 0 &&
      std::system(("mount -t tmpfs -o size=1m tmpfs '" + probe + "' 2>/dev/null").c_str()) == 0;
  if (can_mount) std::system(("umount '" + probe + "'").c_str());
  struct {
    const char *what;
    std::string mount_options;  // a 1 MiB tmpfs for the folder, remounted so; empty: none
    std::string script;
    std::string log_after;  // "" for a new log
  } rows[] = {
      {"debug.txt a link", "", script, ""},
      {"read-only folder", "remount,ro", script, "previous log"},
      {"full folder", "remount", big, "previous log"},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    if (!r.mount_options.empty() && !can_mount) {
      std::cout << "skipped row " << r.what << ": needs root and a tmpfs mount\n";
      continue;
    }
    std::string folder = make_temp_dir();
    std::string path = folder + "/s.mrc";
    struct Unmount {  // also when an assertion ends the row early
      std::string at;
      ~Unmount() {
        if (!at.empty() && chdir("/") == 0) std::system(("umount '" + at + "'").c_str());
      }
    } unmount;
    if (!r.mount_options.empty()) {
      ASSERT_EQ(std::system(("mount -t tmpfs -o size=1m tmpfs '" + folder + "'").c_str()), 0);
      unmount.at = folder;
    }
    write_file(folder + "/victim.txt", "victim");
    if (r.mount_options.empty()) {
      write_file(path, r.script);
      ASSERT_EQ(symlink("victim.txt", (folder + "/debug.txt").c_str()), 0);
    } else {
      path = put("s.mrc", r.script);  // outside the small folder
      write_file(folder + "/debug.txt", "previous log");
      ASSERT_EQ(std::system(("mount -o " + r.mount_options + " '" + folder + "'").c_str()), 0);
    }
    ASSERT_EQ(chdir(folder.c_str()), 0);
    press_open(path);
    EXPECT_EQ(std::string(file_name), path);
    expect_colour("$me", color_ref[CAT_IDENT]);
    std::string log = read_file(folder + "/debug.txt");
    if (r.log_after.empty()) {
      struct stat st;
      ASSERT_EQ(lstat((folder + "/debug.txt").c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(log.rfind("str = alias", 0), 0u);
    } else {
      EXPECT_TRUE(log == r.log_after) << log.size() << " bytes: " << log.substr(0, 80);
    }
    EXPECT_EQ(read_file(folder + "/victim.txt"), "victim");
    std::string names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
      names += e.path().filename().string() + " ";
    EXPECT_EQ(names.find(".kelvara"), std::string::npos) << names;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
}

TEST_F(Viewer, EightBitAndUtf8ScriptsShowTheirCharactersColoured) {
  const std::string utf8_text =
      "; caf\xC3\xA9 \xE2\x82\xAC\r\nalias f\xC3\xA9"
      "e { echo $caf\xC3\xA9 }\r\n";
  struct {
    const char *name;
    std::string bytes;
  } files[] = {
      {"cp1252.mrc",
       "; caf\xE9 \x80\r\nalias f\xE9"
       "e { echo $caf\xE9 }\r\n"},
      {"utf8.mrc", utf8_text},
  };
  for (auto &f : files) {
    SCOPED_TRACE(f.name);
    press_open(put(f.name, f.bytes));
    EXPECT_EQ(shown(), utf8_text);
    expect_colour("; caf\xC3\xA9 \xE2\x82\xAC", color_ref[CAT_COMMENT]);
    expect_colour(
        "f\xC3\xA9"
        "e",
        color_ref[CAT_ALIAS_NAME]);
    expect_colour("$caf\xC3\xA9", color_ref[CAT_IDENT]);
    expect_colour(" }", def_color);
    // The accented letter itself is drawn in the identifier's colour.
    QImage img = window_image();
    QRect word = word_rect("$caf\xC3\xA9");
    QRect last = word_rect("\xC3\xA9 }");
    QRect accent(last.left(), word.top(), word.right() - last.left() + 1, word.height());
    EXPECT_GT(count_pixels(img, accent, qcolour(color_ref[CAT_IDENT])).inside, 0);
  }
}

// Each well-formed UTF-8 sequence reads as UTF-8 and every other byte as
// Windows-1252, so a stray byte changes only itself; a chosen encoding
// reads every byte its way.
TEST_F(Viewer, ScriptsReadByCharacterAsUtf8OrWindows1252) {
  struct {
    const char *what;
    std::string bytes, shown;
    const char *encoding;
  } rows[] = {
      {"valid UTF-8", "; caf\xC3\xA9 \xE2\x82\xAC\r\n", "; caf\xC3\xA9 \xE2\x82\xAC\r\n", ""},
      {"a stray byte", "; caf\xC3\xA9 \x80 \xE2\x82\xAC\r\n", "; caf\xC3\xA9 \xE2\x82\xAC \xE2\x82\xAC\r\n",
       ""},
      {"Windows-1252", "; caf\xE9 \x93q\x94\r\n", "; caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D\r\n", ""},
      {"a leading byte order mark", "\xEF\xBB\xBF; x\r\n", "; x\r\n", ""},
      {"a byte order mark further on", "; x\r\n\xEF\xBB\xBF; y\r\n", "; x\r\n\xEF\xBB\xBF; y\r\n", ""},
      {"a mark before Windows-1252", "\xEF\xBB\xBF; caf\xE9\r\n", "; caf\xC3\xA9\r\n", ""},
      {"cut by a NUL", std::string("; caf\xC3\0\xA9\r\n", 10), "; caf\xC3\x83", ""},
      {"chosen encoding", "; \xE1\xE2 $\xE1\r\n", "; \xCE\xB1\xCE\xB2 $\xCE\xB1\r\n", "ISO-8859-7"},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    w->encoding = r.encoding;
    press_open(put("codec.mrc", r.bytes));
    EXPECT_EQ(shown(), r.shown);
  }
  expect_colour("; \xCE\xB1\xCE\xB2 $\xCE\xB1", color_ref[CAT_COMMENT]);
}

// A leading byte-order mark is not part of the script: the definition after
// it is coloured and the trace log counts from the byte after it.
TEST_F(Viewer, LeadingByteOrderMarkIsNeitherShownNorColoured) {
  press_open(put("mark.mrc", std::string("\xEF\xBB\xBF") + "alias greet { echo $me }\r\n"));
  EXPECT_EQ(shown(), "alias greet { echo $me }\r\n");
  expect_colour("alias", color_ref[CAT_ALIAS]);
  expect_colour("greet", color_ref[CAT_ALIAS_NAME]);
  std::string log = read_file(dir + "/debug.txt");
  EXPECT_NE(log.find("color de 0 a 5 couleur " + std::to_string(color_ref[CAT_ALIAS])), std::string::npos)
      << log;
}

TEST_F(Viewer, TextAfterANulIsColouredButNotShown) {
  static const char bytes[] = "alias a { echo $me }\r\n\0; hidden $x\r\n";
  press_open(put("nul.mrc", std::string(bytes, sizeof bytes - 1)));
  EXPECT_EQ(shown(), "alias a { echo $me }\r\n");
  expect_colour("$me", color_ref[CAT_IDENT]);
  std::string log = read_file(dir + "/debug.txt");
  EXPECT_NE(log.find("str = $x"), std::string::npos);
  EXPECT_NE(log.find("color de 32 a 34 couleur"), std::string::npos);
}

TEST_F(Viewer, ScriptNamedLikeTheLogIsNeverWritten) {
  const std::string script = "alias a { echo $me }\r\n";
  std::string path = put("debug.txt", script);
  press_open(path);
  EXPECT_EQ(read_file(path), script);
  EXPECT_EQ(std::string(file_name), path);
  expect_colour("$me", color_ref[CAT_IDENT]);
}

// The model reaches the view only when redrawing comes back on, and then
// every format in use: colours, background, effects, strikeout.
TEST_F(Viewer, ViewShowsTheModelWhenRedrawComesBackOn) {
  auto paint = [](int a, int b, std::uint32_t mask, std::uint32_t effects, COLORREF text, COLORREF back) {
    CHARFORMAT2 cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = mask | CFM_COLOR | CFM_BACKCOLOR;
    cf.dwEffects = effects;
    cf.crTextColor = text;
    cf.crBackColor = back;
    em_setsel(&main_window->control, a, b);
    em_setcharformat(&main_window->control, SCF_SELECTION, &cf);
  };
  t_richedit *re = &main_window->control;
  wm_setredraw(re, 0);
  wm_settext(re, "bold ital under strike plain");
  paint(0, 4, CFM_BOLD, CFE_BOLD, 0x0000FF, 0xFFFFFF);
  paint(5, 9, CFM_ITALIC, CFE_ITALIC, 0x00FF00, 0x00FFFF);
  paint(10, 15, CFM_UNDERLINE, CFE_UNDERLINE, 0xFF0000, 0xFFFFFF);
  paint(16, 22, CFM_STRIKEOUT, CFE_STRIKEOUT, 0x123456, 0xFFFFFF);
  EXPECT_EQ(shown(), "");  // nothing reaches the view while redrawing is off
  wm_setredraw(re, 1);

  EXPECT_EQ(shown(), "bold ital under strike plain");
  EXPECT_EQ(w->view.styles, 5);
  struct {
    long pos;
    COLORREF text, back;
    int bold, italic, underline, struck;
  } rows[] = {
      {0, 0x0000FF, 0xFFFFFF, 1, 0, 0, 0},  {5, 0x00FF00, 0x00FFFF, 0, 1, 0, 0},
      {10, 0xFF0000, 0xFFFFFF, 0, 0, 1, 0}, {16, 0x123456, 0xFFFFFF, 0, 0, 0, 1},
      {21, 0x123456, 0xFFFFFF, 0, 0, 0, 1}, {22, def_color, def_bcolor, 0, 0, 0, 0},
  };
  for (auto &r : rows) {
    long style = sci(Sci::SCI_GETSTYLEAT, r.pos);
    EXPECT_EQ((COLORREF)sci(Sci::SCI_STYLEGETFORE, style), r.text) << r.pos;
    EXPECT_EQ((COLORREF)sci(Sci::SCI_STYLEGETBACK, style), r.back) << r.pos;
    EXPECT_EQ(sci(Sci::SCI_STYLEGETBOLD, style), r.bold) << r.pos;
    EXPECT_EQ(sci(Sci::SCI_STYLEGETITALIC, style), r.italic) << r.pos;
    EXPECT_EQ(sci(Sci::SCI_STYLEGETUNDERLINE, style), r.underline) << r.pos;
    EXPECT_EQ(sci(Sci::SCI_INDICATORVALUEAT, VIEW_STRIKE_INDICATOR, r.pos) != 0, r.struck != 0) << r.pos;
  }
  EXPECT_EQ(sci(Sci::SCI_INDICATORVALUEAT, VIEW_STRIKE_INDICATOR, 16) & 0xFFFFFF, 0x123456);

  // Default format: the face asked for, 8 points.
  char face[64] = {};
  w->edit->SendScintilla(Sci::SCI_STYLEGETFONT, 0UL, (void *)face);
  EXPECT_STREQ(face, "verdana");
  EXPECT_EQ(sci(Sci::SCI_STYLEGETSIZEFRACTIONAL, 0), 800);

  // Eight-bit text: strikeout lands on the view's bytes of the struck character.
  wm_setredraw(re, 0);
  wm_settext(re, "\xE9t\xE9 x y");
  paint(4, 5, CFM_STRIKEOUT, CFE_STRIKEOUT, 0x0000FF, 0xFFFFFF);
  wm_setredraw(re, 1);
  EXPECT_EQ(shown(), "\xC3\xA9t\xC3\xA9 x y");
  for (long pos = 0; pos < 10; pos++)
    EXPECT_EQ(sci(Sci::SCI_INDICATORVALUEAT, VIEW_STRIKE_INDICATOR, pos) != 0, pos == 6) << pos;
}

// Every byte of the view against the format of the model's position it
// shows: colours and effects, and no predefined style (32 to 39) used for
// text. A character of several bytes in the view takes its first
// position's format.
static void expect_view_shows_model_formats(MainWindow *w) {
  const t_richedit *re = &w->control;
  auto sci = [w](unsigned msg, long wparam = 0) {
    return w->edit->SendScintilla(msg, (unsigned long)wparam, 0L);
  };
  ASSERT_EQ(re->fmt.size(), re->text.size());
  const unsigned char *s = (const unsigned char *)re->text.data();
  const std::size_t n = re->text.size();
  std::size_t v = 0;
  int faults = 0;
  for (std::size_t p = 0; p < n && faults < 5;) {
    std::uint32_t cp = s[p];
    std::size_t len = s[p] < 0x80 ? 1 : read_char(re->charset, s + p, n - p, &cp);
    const t_format &f = re->formats[re->fmt[p]];
    std::size_t bytes = w->view.utf8 ? len : (std::size_t)utf8_len(cp);
    for (std::size_t k = 0; k < bytes; k++, v++) {
      long style = sci(Sci::SCI_GETSTYLEAT, (long)v);
      int same = !(style >= Sci::STYLE_DEFAULT && style <= Sci::STYLE_LASTPREDEFINED) &&
                 (COLORREF)sci(Sci::SCI_STYLEGETFORE, style) == f.text &&
                 (COLORREF)sci(Sci::SCI_STYLEGETBACK, style) == f.back &&
                 sci(Sci::SCI_STYLEGETBOLD, style) == ((f.effects & FX_BOLD) != 0) &&
                 sci(Sci::SCI_STYLEGETITALIC, style) == ((f.effects & FX_ITALIC) != 0) &&
                 sci(Sci::SCI_STYLEGETUNDERLINE, style) == ((f.effects & FX_UNDERLINE) != 0);
      if (!same) {
        ADD_FAILURE() << "view byte " << v << " (model position " << p << ", format " << (int)re->fmt[p]
                      << ") has style " << style;
        faults++;
      }
    }
    p += len;
  }
  EXPECT_EQ((long)v, sci(Sci::SCI_GETLENGTH));
}

// Opened scripts whose styles reach the view in many pieces, shown byte for
// byte (UTF-8) and converted (Windows-1252).
TEST_F(Viewer, ViewStylesEveryByteAsTheModelsFormatAcrossPieces) {
  w->style_piece_bytes = 4096;
  t_gen_real cp1252 = {GEN_8BIT, 0, 0, 1, 1};
  struct {
    const char *name;
    const t_gen_real *shape;  // null: UTF-8 with control codes
    int utf8;
  } cases[] = {{"utf8.mrc", nullptr, 1}, {"cp1252.mrc", &cp1252, 0}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string script;
    t_gen_opts opts = {11, 200000, 0};
    gen_real_script(&script, &opts, c.shape);
    press_open(put(c.name, script));
    ASSERT_EQ(w->view.utf8, c.utf8);
    EXPECT_GT(w->view.styles, 8);
    expect_view_shows_model_formats(w);
  }
}

// More formats in use than fit below the predefined styles: those past
// them are numbered around them.
TEST_F(Viewer, ViewStylesFormatsBeyondThePredefinedStyles) {
  t_richedit *re = &w->control;
  wm_setredraw(re, 0);
  std::string text;
  for (int k = 0; k < 60; k++) text += "word" + std::to_string(k) + " ";
  wm_settext(re, text.c_str());
  for (int k = 0; k < 60; k++) {
    CHARFORMAT2 cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR | CFM_BACKCOLOR | CFM_BOLD;
    cf.dwEffects = k % 3 == 0 ? (std::uint32_t)CFE_BOLD : 0u;
    cf.crTextColor = (COLORREF)(0x010203 * (k + 1));
    cf.crBackColor = 0xFFFFFF;
    int at = (int)text.find("word" + std::to_string(k) + " ");
    em_setsel(re, at, at + 4);
    em_setcharformat(re, SCF_SELECTION, &cf);
  }
  wm_setredraw(re, 1);
  EXPECT_EQ(w->view.styles, 61);
  expect_view_shows_model_formats(w);
}

TEST_F(Viewer, ArgumentAndDropOpenLikeTheDialog) {
  std::string first = put("first.mrc", "alias a { echo $me }\r\n");
  std::string second = put("second.mrc", "; dropped\r\n");

  char arg0[] = "kelvara", missing[] = "missing.mrc", relative[] = "first.mrc";
  char *no_file[] = {arg0, nullptr};
  open_arguments(1, no_file);
  char *bad[] = {arg0, missing, nullptr};
  testing::internal::CaptureStderr();
  open_arguments(2, bad);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelvara: missing.mrc: No such file or directory\n");
  EXPECT_EQ(file_name, nullptr);
  EXPECT_EQ(shown(), "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/debug.txt"));

  char *args[] = {arg0, relative, nullptr};
  open_arguments(2, args);  // a relative name is taken from the current directory
  w->finish_colouring();
  ASSERT_NE(file_name, nullptr);
  EXPECT_EQ(std::string(file_name), first);
  expect_colour("$me", color_ref[CAT_IDENT]);
  EXPECT_NE(read_file(dir + "/debug.txt").find("str = $me"), std::string::npos);

  // A drop over the text reaches the window, which takes only local files.
  QPoint over_text = w->edit->geometry().center();
  EXPECT_FALSE(w->childAt(over_text)->acceptDrops());
  QMimeData web;
  web.setUrls({QUrl("http://example.org/x.mrc")});
  QDragEnterEvent refuse(over_text, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &refuse);
  EXPECT_FALSE(refuse.isAccepted());

  QMimeData local;
  local.setUrls({QUrl::fromLocalFile(QString::fromStdString(second))});
  QDragEnterEvent enter(over_text, Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(over_text), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &drop);
  w->finish_colouring();
  EXPECT_EQ(std::string(file_name), second);
  EXPECT_EQ(shown(), "; dropped\r\n");
  EXPECT_NE(read_file(dir + "/debug.txt").find("couleur"), std::string::npos);
}

// Refused from the command line: one line on standard error with the
// reason, a pipe refused at once, and a name that cannot reach the terminal
// as control characters.
TEST_F(Viewer, CommandLineRefusalsGiveTheReason) {
  ASSERT_EQ(mkfifo((dir + "/pipe.mrc").c_str(), 0644), 0);
  put("empty.mrc", "");
  put("mark.mrc", "\xEF\xBB\xBF");
  struct {
    std::string arg, message;
  } rows[] = {
      {"pipe.mrc", "kelvara: pipe.mrc: not a regular file\n"},
      {".", "kelvara: .: Is a directory\n"},
      {"empty.mrc", "kelvara: empty.mrc: the file is empty\n"},
      {"mark.mrc", "kelvara: mark.mrc: the file is empty\n"},
      {"a\nb\033[2J.mrc", "kelvara: a\\nb\\033[2J.mrc: No such file or directory\n"},
  };
  for (auto &r : rows) {
    char arg0[] = "kelvara";
    std::string arg = r.arg;
    char *argv[] = {arg0, arg.data(), nullptr};
    testing::internal::CaptureStderr();
    open_arguments(2, argv);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message);
    EXPECT_EQ(file_name, nullptr) << r.arg;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/debug.txt"));
}

TEST_F(Viewer, CtrlOPressesTheOpenButton) {
  std::string path = put("keys.mrc", "alias k { echo $me }\r\n");
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  int presses = 0;
  QObject::connect(w->button, &QPushButton::clicked, [&presses] { presses++; });
  chosen = path;
  QTest::keyClick(w->edit, Qt::Key_O, Qt::ControlModifier);
  w->finish_colouring();
  EXPECT_EQ(presses, 1);
  ASSERT_NE(file_name, nullptr);
  EXPECT_EQ(std::string(file_name), path);
}

TEST_F(Viewer, LayoutFollowsTheClientSize) {
  EXPECT_EQ(w->windowTitle(), "Kelvara");
  EXPECT_EQ(w->button->text(), "Ouvrir ");
  EXPECT_EQ(w->frameGeometry(), QRect(0, 0, 400, 400));
  QSize sizes[] = {QSize(400, 400), QSize(530, 310), QSize(180, 120)};
  for (QSize s : sizes) {
    w->resize(s);
    QApplication::processEvents();
    int W = w->width(), H = w->height();
    EXPECT_EQ(w->edit->geometry(), QRect(3, 3, W - 6, H - 40)) << W << "x" << H;
    EXPECT_EQ(w->button->geometry(), QRect(3, H - 30, 60, 22)) << W << "x" << H;
    PixelCount red = count_pixels(window_image(), label_rect(), label_red);
    EXPECT_GT(red.inside, 20) << W << "x" << H;
    EXPECT_EQ(red.outside, 0) << W << "x" << H;
  }
}

TEST(OpenDialog, OffersThreeFiltersWithScriptsSelectedOneDirectoryUp) {
  QFileDialog dlg;
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  setup_open_dialog(&dlg);
  EXPECT_EQ(dlg.nameFilters(),
            QStringList({"Fichiers Texte (*.txt)", "Fichiers mIRC (*.mrc)", "Tous les fichiers (*)"}));
  EXPECT_EQ(dlg.selectedNameFilter(), "Fichiers mIRC");  // shown without its pattern
  EXPECT_EQ(dlg.directory().absolutePath(), QDir::cleanPath(QDir::currentPath() + "/.."));
  EXPECT_EQ(dlg.defaultSuffix(), "mrc");
  EXPECT_EQ(dlg.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptOpen);
}

}  // namespace
