// Under a real X server (Xvfb, through under_x.sh): Ctrl+F and a typed word
// mark the match in what the server shows; zoom keys typed on the server's
// keyboard. Skipped on other platforms.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>

#include "viewer/findbox.h"
#include "viewer_fixture.h"

using namespace kelvara;

namespace {

using namespace viewer_test;

// Pixels of the find marks' orange, blended over white, inside r.
int orange_pixels(const QImage &img, const QRect &r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++) {
      QColor c = img.pixelColor(x, y);
      if (c.red() > 230 && c.green() > 180 && c.green() < 235 && c.blue() > 90 && c.blue() < 190) n++;
    }
  return n;
}

TEST_F(Viewer, RealDisplayCtrlFMarksTheTypedWord) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  press_open(put("x.mrc", "alias first { echo needle }\r\n; plain words\r\n; a needle again\r\n"));
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));

  QTest::keyClick(w->edit, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(w->find_box->word, "needle");
  ASSERT_EQ(w->find_box->matches, 2);
  // The second match is marked but not selected; "plain" is neither.
  std::string text = shown();
  std::size_t second = text.rfind("needle");
  long x0 = sci(Sci::SCI_POINTXFROMPOSITION, 0, (long)second);
  long x1 = sci(Sci::SCI_POINTXFROMPOSITION, 0, (long)second + 6);
  long y = sci(Sci::SCI_POINTYFROMPOSITION, 0, (long)second);
  long h = sci(Sci::SCI_TEXTHEIGHT, 0);
  QPoint origin = w->edit->viewport()->mapTo(w, QPoint(0, 0));
  QRect match(origin + QPoint((int)x0, (int)y), QSize((int)(x1 - x0), (int)h));
  // The server draws in its own time (slowly on a loaded machine): the
  // window is grabbed again until the mark shows, for up to ten seconds.
  QImage shot;
  for (int tries = 0; tries < 100; tries++) {
    QTest::qWait(100);
    shot = w->screen()->grabWindow(w->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    if (orange_pixels(shot, match) > match.width() * match.height() / 3) break;
  }
  EXPECT_GT(orange_pixels(shot, match), match.width() * match.height() / 3);
  EXPECT_EQ(orange_pixels(shot, word_rect("plain")), 0);
}

// Zoom keys typed on the server's US keyboard, as a user types them: X
// reports Ctrl+Shift+= as both Ctrl+Shift+= and Ctrl++, which must still
// zoom in once. Typed with xdotool; skipped without it.
TEST_F(Viewer, RealDisplayZoomKeysAsTypedOnAUsKeyboard) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  press_open(put("zoom.mrc", "alias z { echo $me }\r\n"));
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->edit->setFocus();
  struct {
    const char *keys;  // as xdotool names them
    long zoom;         // the zoom afterwards
  } rows[] = {
      {"ctrl+equal", 1}, {"ctrl+shift+equal", 2}, {"ctrl+KP_Add", 3},
      {"ctrl+minus", 2}, {"ctrl+KP_Subtract", 1}, {"ctrl+0", 0},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.keys);
    std::string typed = std::string("xdotool key --clearmodifiers ") + r.keys;
    ASSERT_EQ(std::system(typed.c_str()), 0);
    // The server's events come in their own time: waited for, up to ten
    // seconds, and then a little more for a second step that must not come.
    for (int tries = 0; tries < 100 && sci(Sci::SCI_GETZOOM) != r.zoom; tries++) QTest::qWait(100);
    QTest::qWait(200);
    EXPECT_EQ(sci(Sci::SCI_GETZOOM), r.zoom);
  }
}

}  // namespace
