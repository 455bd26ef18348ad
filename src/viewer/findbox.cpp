/*
 * Floats a search bar over a Scintilla view and turns edits, option toggles and Enter into
 * searches. An edit or a toggle first marks the matches again through refresh, then searches; step
 * searches without marking again. Both ways end in show_result, which sets the notice and the
 * word's background. Word and options are read from the widgets at each search, so there is no
 * second copy to keep in step.
 */
#include "viewer/findbox.h"

#include <Qsci/qsciscintillabase.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstring>

#include "viewer/find.h"

typedef QsciScintillaBase Sci;

namespace kelvara {



FindBox::FindBox(QsciScintillaBase *view) : QFrame(view), sci(view) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  QHBoxLayout *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  word = new QLineEdit(this);
  word->setPlaceholderText("Rechercher");
  word->setMinimumWidth(120);
  match_case = new QCheckBox("Aa", this);
  match_case->setToolTip("Respecter la casse");
  whole_word = new QCheckBox("Mot", this);
  whole_word->setToolTip("Mot entier");
  notice = new QLabel(this);
  row->addWidget(word);
  row->addWidget(match_case);
  row->addWidget(whole_word);
  row->addWidget(notice);
  find_attach(sci);
  // A child is shown along with its parent unless hidden explicitly; this keeps the box away until
  // open().
  hide();

  // Incremental: each change of the word searches from the current match.
  QObject::connect(word, &QLineEdit::textEdited, this, [this] {
    refresh();
    show_result(find_step(sci, current(), options(), 1, 1));
  });
  QObject::connect(word, &QLineEdit::returnPressed, this, [this] { step(1); });
  auto again = [this] {
    refresh();
    show_result(find_step(sci, current(), options(), 1, 1));
  };
  QObject::connect(match_case, &QCheckBox::toggled, this, again);
  QObject::connect(whole_word, &QCheckBox::toggled, this, again);
}

std::string FindBox::current() const { return word->text().toUtf8().toStdString(); }

int FindBox::options() const {
  return (match_case->isChecked() ? FIND_CASE : 0) | (whole_word->isChecked() ? FIND_WORD : 0);
}

void FindBox::place() {
  adjustSize();
  // The viewport leaves out the scroll bars, so the box does not cover the vertical one. Its right
  // edge, mapped to 600 with a box 250 wide, gives x = 600 - 250 - 2 = 348; a view narrower than
  // the box gives 0, which keeps the word field in sight.
  QWidget *area = sci->viewport();
  QPoint corner = area->mapTo(sci, QPoint(area->width(), 0));
  move(std::max(0, corner.x() - width() - 2), corner.y() + 2);
}

void FindBox::open() {
  long a = sci->SendScintilla(Sci::SCI_GETSELECTIONSTART);
  long b = sci->SendScintilla(Sci::SCI_GETSELECTIONEND);
  long line_a = sci->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)a);
  long line_b = sci->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)b);
  if (b > a && line_a == line_b) {  // a selection within one line becomes the word
    // Positions count bytes, and one more is needed for the closing NUL: a selection from 10 to 14
    // takes 5. The resize below then drops that NUL.
    std::string sel((std::size_t)(b - a) + 1, '\0');
    sci->SendScintilla(Sci::SCI_GETSELTEXT, 0UL, (void *)sel.data());
    sel.resize(std::strlen(sel.c_str()));
    word->setText(QString::fromUtf8(sel.c_str()));
  }
  notice->clear();
  show();
  place();
  raise();
  word->setFocus();
  word->selectAll();
  // setText does not emit textEdited, so the marks have to be asked for here.
  refresh();
}

void FindBox::close_box() {
  hide();
  find_mark_all(sci, "", 0);
  matches = 0;
  sci->setFocus();
}

void FindBox::refresh() { matches = find_mark_all(sci, current(), options()); }

void FindBox::show_result(int found) {
  if (found == FIND_WRAPPED)
    notice->setText(find_wrapped_text);
  else if (found == FIND_NONE && !current().empty())
    notice->setText(find_none_text);
  else
    notice->clear();
  QPalette pal = word->palette();
  // The normal colour comes from the box's own palette, since the field's may still hold the red
  // of an earlier miss.
  pal.setColor(QPalette::Base, found == FIND_NONE && !current().empty() ? QColor(255, 200, 200)
                                                                        : palette().color(QPalette::Base));
  word->setPalette(pal);
  // The notice's text changes the box's width, so the right edge must be aligned again.
  place();
}

int FindBox::step(int forward) {
  int found = find_step(sci, current(), options(), forward, 0);
  show_result(found);
  return found;
}

void FindBox::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) close_box();
  // Keys the box's fields leave (Enter, Escape, ...) stop here: the text
  // under the box would take them as its own (Enter drops the selection).
  event->accept();
}

}  // namespace kelvara
