// The viewer's test fixture: a fresh main window in a scratch current
// directory, the open dialog replaced by a stub, and helpers that read what
// the view and the window show.
#pragma once

#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "viewer/open.h"
#include "viewer/view.h"
#include "viewer/window.h"
#include "kelvara/categories.h"
#include "test_support.h"

namespace kelvara {

namespace viewer_test {

typedef QsciScintillaBase Sci;

inline const QColor label_red(222, 0, 0);
inline const QColor path_blue(62, 25, 156);

inline QColor qcolour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// What the stub chooser hands back; empty: the user cancels.
inline std::string chosen;
inline int stub_chooser(std::string *path) {
  if (chosen.empty()) return 0;
  *path = chosen;
  return 1;
}

// Pixels of colour c inside r, and outside it.
struct PixelCount {
  int inside = 0;
  int outside = 0;
};
inline PixelCount count_pixels(const QImage &img, const QRect &r, const QColor &c) {
  PixelCount n;
  QRgb want = c.rgb();
  for (int y = 0; y < img.height(); y++)
    for (int x = 0; x < img.width(); x++)
      if ((img.pixel(x, y) | 0xFF000000) == want) (r.contains(x, y) ? n.inside : n.outside)++;
  return n;
}

class Viewer : public ::testing::Test {
 protected:
  std::string dir;
  std::string old_cwd;
  MainWindow *w = nullptr;

  void SetUp() override {
    char *cwd = getcwd(nullptr, 0);
    old_cwd = cwd;
    std::free(cwd);
    dir = make_temp_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);  // the trace log goes to the current directory
    chosen.clear();
    choose_file = stub_chooser;
    w = create_main_window();
    sci(Sci::SCI_SETFONTQUALITY, Sci::SC_EFF_QUALITY_NON_ANTIALIASED);
    sci(Sci::SCI_SETCARETPERIOD, 0);
  }
  void TearDown() override {
    delete w;
    choose_file = open_dialog;
    EXPECT_EQ(chdir(old_cwd.c_str()), 0);
    std::filesystem::remove_all(dir);
  }

  long sci(unsigned msg, long wparam = 0, long lparam = 0) {
    return w->edit->SendScintilla(msg, (unsigned long)wparam, lparam);
  }
  std::string put(const std::string &name, const std::string &bytes) {
    write_file(dir + "/" + name, bytes);
    return dir + "/" + name;
  }
  // The open button pressed, and path chosen in the dialog (empty: cancel).
  void press_open(const std::string &path) {
    chosen = path;
    w->button->click();
    w->finish_colouring();
  }
  std::string shown() {
    long n = sci(Sci::SCI_GETTEXTLENGTH);
    std::string s((std::size_t)n + 1, '\0');
    w->edit->SendScintilla(Sci::SCI_GETTEXT, (unsigned long)n + 1, (void *)s.data());
    s.resize((std::size_t)n);
    return s;
  }
  // Text colour of the view at byte pos of its text.
  COLORREF fore(long pos) { return (COLORREF)sci(Sci::SCI_STYLEGETFORE, sci(Sci::SCI_GETSTYLEAT, pos)); }
  // The view's text colour over every byte of the first occurrence of word.
  void expect_colour(const std::string &word, COLORREF c) {
    std::size_t at = shown().find(word);
    ASSERT_NE(at, std::string::npos) << word;
    for (std::size_t k = 0; k < word.size(); k++) EXPECT_EQ(fore((long)(at + k)), c) << word << " byte " << k;
  }
  QImage window_image() {
    QApplication::processEvents();
    return w->grab().toImage();
  }
  // Where the first occurrence of word is drawn, in window coordinates.
  QRect word_rect(const std::string &word) {
    long a = (long)shown().find(word);
    long b = a + (long)word.size();
    long x0 = sci(Sci::SCI_POINTXFROMPOSITION, 0, a);
    long x1 = sci(Sci::SCI_POINTXFROMPOSITION, 0, b);
    long y = sci(Sci::SCI_POINTYFROMPOSITION, 0, a);
    long h = sci(Sci::SCI_TEXTHEIGHT, sci(Sci::SCI_LINEFROMPOSITION, a));
    QPoint origin = w->edit->viewport()->mapTo(w, QPoint(0, 0));
    return QRect(origin + QPoint((int)x0, (int)y), QSize((int)(x1 - x0), (int)h));
  }
  // The names in the scratch directory, sorted, separated by blanks.
  std::string dir_names() {
    std::vector<std::string> names;
    for (auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string s;
    for (auto &n : names) s += (s.empty() ? "" : " ") + n;
    return s;
  }
  QRect label_rect() const { return QRect(70, w->height() - 27, 60, 17); }
  QRect path_rect() const { return QRect(140, w->height() - 27, w->width() - 140, 17); }
};

}  // namespace viewer_test

}  // namespace kelvara
