/*
 * Searches run through Scintilla's target: search sets its ends, and a match narrows it to the
 * text found. find_mark_all and select_target read the match's end from there, so they must do so
 * before the next search moves it. Positions are byte offsets in the widget's text. The line
 * number margin keeps its on or off state as a property of the widget, so each view has its own.
 */
#include "viewer/find.h"

#include <Qsci/qsciscintillabase.h>

#include <string>

typedef QsciScintillaBase Sci;

namespace kelvara {


static int search_flags(int options) {
  int f = 0;
  if (options & FIND_CASE) f |= Sci::SCFIND_MATCHCASE;
  if (options & FIND_WORD) f |= Sci::SCFIND_WHOLEWORD;
  return f;
}

void find_attach(QsciScintillaBase *sci) {
  sci->SendScintilla(Sci::SCI_INDICSETSTYLE, (unsigned long)VIEW_FIND_INDICATOR, (long)Sci::INDIC_ROUNDBOX);
  // Scintilla colours are blue, green, red from the high byte: this is red 0xFF, green 0xA5, blue
  // 0, an orange.
  sci->SendScintilla(Sci::SCI_INDICSETFORE, (unsigned long)VIEW_FIND_INDICATOR, 0x00A5FFL);
  sci->SendScintilla(Sci::SCI_INDICSETALPHA, (unsigned long)VIEW_FIND_INDICATOR, 110L);
  sci->SendScintilla(Sci::SCI_INDICSETOUTLINEALPHA, (unsigned long)VIEW_FIND_INDICATOR, 255L);
  sci->SendScintilla(Sci::SCI_INDICSETUNDER, (unsigned long)VIEW_FIND_INDICATOR, 1L);
}

// Finds word in [from, to) (to < from searches backwards); the match's
// start, or -1.
static long search(Sci *sci, const std::string &word, int options, long from, long to) {
  sci->SendScintilla(Sci::SCI_SETSEARCHFLAGS, (unsigned long)search_flags(options));
  sci->SendScintilla(Sci::SCI_SETTARGETSTART, (unsigned long)from);
  sci->SendScintilla(Sci::SCI_SETTARGETEND, (unsigned long)to);
  return sci->SendScintilla(Sci::SCI_SEARCHINTARGET, (unsigned long)word.size(), word.c_str());
}

int find_mark_all(QsciScintillaBase *sci, const std::string &word, int options) {
  long n = sci->SendScintilla(Sci::SCI_GETLENGTH);
  sci->SendScintilla(Sci::SCI_SETINDICATORCURRENT, (unsigned long)VIEW_FIND_INDICATOR);
  // Cleared before the empty word returns, so marks of the last search go in either case.
  sci->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, n);
  if (word.empty()) return 0;
  int count = 0;
  long from = 0;
  for (;;) {
    long at = search(sci, word, options, from, n);
    if (at < 0) break;
    long end = sci->SendScintilla(Sci::SCI_GETTARGETEND);
    sci->SendScintilla(Sci::SCI_INDICATORFILLRANGE, (unsigned long)at, end - at);
    count++;
    // A match of no length would be found at the same place for ever, so the search then moves on
    // by one.
    from = end > at ? end : at + 1;
  }
  return count;
}

static void select_target(Sci *sci) {
  long a = sci->SendScintilla(Sci::SCI_GETTARGETSTART);
  long b = sci->SendScintilla(Sci::SCI_GETTARGETEND);
  sci->SendScintilla(Sci::SCI_SETSEL, (unsigned long)a, b);
  // The second position has priority: when the match does not fit in the view, its start is shown.
  sci->SendScintilla(Sci::SCI_SCROLLRANGE, (unsigned long)b, a);
}

int find_step(QsciScintillaBase *sci, const std::string &word, int options, int forward, int from_start) {
  if (word.empty()) return FIND_NONE;
  long n = sci->SendScintilla(Sci::SCI_GETLENGTH);
  long sel_a = sci->SendScintilla(Sci::SCI_GETSELECTIONSTART);
  long sel_b = sci->SendScintilla(Sci::SCI_GETSELECTIONEND);
  long at;
  if (forward) {
    // With "ab" selected at 10 to 12 and the word grown to "abc", a search from 10 can stay on
    // that match, while one from 12 would pass it.
    long from = from_start ? sel_a : sel_b;
    at = search(sci, word, options, from, n);
    if (at >= 0) {
      select_target(sci);
      return FIND_FOUND;
    }
    // The range still holds the selection, so a lone match is found again: selected at 10 to 14,
    // it is missed from 14 on, then found in 0 to 14 and reported as FIND_WRAPPED.
    at = search(sci, word, options, 0, from);
  } else {
    at = search(sci, word, options, sel_a, 0);
    if (at >= 0) {
      select_target(sci);
      return FIND_FOUND;
    }
    at = search(sci, word, options, n, sel_a);
  }
  if (at < 0) return FIND_NONE;
  select_target(sci);
  return FIND_WRAPPED;
}

void go_to_line(QsciScintillaBase *sci, long line) {
  long lines = sci->SendScintilla(Sci::SCI_GETLINECOUNT);
  if (line < 1) line = 1;
  if (line > lines) line = lines;
  // Scintilla counts lines from 0. Moving the caret may scroll the view, so the top line is set
  // after it.
  sci->SendScintilla(Sci::SCI_GOTOLINE, (unsigned long)(line - 1));
  // The line at the top of the view, as far as the text allows.
  sci->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, (unsigned long)(line - 1));
}

// The line number margin: margin 0, which the view otherwise keeps at width 0.
static const char number_shown_key[] = "kelvara_line_numbers";

void show_line_numbers(QsciScintillaBase *sci, int on) {
  // Set first, because fit_line_numbers reads it and returns at once when it is false; the width
  // is then set to 0 below.
  sci->setProperty(number_shown_key, on != 0);
  sci->SendScintilla(Sci::SCI_SETMARGINTYPEN, 0UL, (long)Sci::SC_MARGIN_NUMBER);
  fit_line_numbers(sci);
  if (!on) sci->SendScintilla(Sci::SCI_SETMARGINWIDTHN, 0UL, 0L);
}

void fit_line_numbers(QsciScintillaBase *sci) {
  if (!sci->property(number_shown_key).toBool()) return;
  long lines = sci->SendScintilla(Sci::SCI_GETLINECOUNT);
  // Room for the longest number: 1234 lines measure "_9999" in the margin's own style, which makes
  // the width follow the zoom.
  std::string digits = "_" + std::string(std::to_string(lines).size(), '9');
  long w = sci->SendScintilla(Sci::SCI_TEXTWIDTH, (unsigned long)Sci::STYLE_LINENUMBER, digits.c_str());
  sci->SendScintilla(Sci::SCI_SETMARGINWIDTHN, 0UL, w + 4);
}

}  // namespace kelvara
