// The find box: a small bar over the top right corner of the text, shown by
// Ctrl+F. It searches as the word is typed; Enter and F3 go to the next
// match, Shift+F3 to the previous one; every match is marked; Escape closes
// it. The window's layout does not change: the box floats over the text.
#pragma once

#include <QFrame>
#include <string>

#include "viewer_core/find_text.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QsciScintillaBase;

namespace kelvara {


class FindBox : public QFrame {
 public:
  FindBox(QsciScintillaBase *sci);

  QLineEdit *word;
  QCheckBox *match_case;
  QCheckBox *whole_word;
  QLabel *notice;   // "wrapped" or "no match", empty otherwise
  int matches = 0;  // matches marked for the current word

  // Shows the box with the selection's text, if any, as the word.
  void open();
  void close_box();
  // Next (forward) or previous match; shows the notice.
  int step(int forward);
  // Marks the matches again (a new word, new options, a new text).
  void refresh();
  // Keeps the box in the top right corner of the text.
  void place();

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  QsciScintillaBase *sci;
  std::string current() const;
  int options() const;
  void show_result(int found);
};

// The notices, find_wrapped_text and find_none_text, are the viewers' own
// (viewer_core/find_text.h).

}  // namespace kelvara
