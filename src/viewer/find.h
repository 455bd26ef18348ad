// Searching the view: every match of a word marked with an indicator, and
// stepping from match to match with wrapping. Works on the widget's text.
#pragma once

#include <string>

#include "viewer_core/find_text.h"

class QsciScintillaBase;

namespace kelvara {


// The indicator that marks every match of a search.
enum { VIEW_FIND_INDICATOR = 9 };

// The search options and what a step finds are the viewers' own
// (viewer_core/find_text.h).

// Sets up the match indicator of sci.
void find_attach(QsciScintillaBase *sci);

// Marks every match of word (UTF-8) in sci; returns how many. An empty
// word clears the marks.
int find_mark_all(QsciScintillaBase *sci, const std::string &word, int options);

// Selects the next match of word after the selection (forward) or the one
// before it, going round the end of the text when there is none on that
// side. from_start: search from the selection's start (an incremental
// search that may stay on the match it is on).
int find_step(QsciScintillaBase *sci, const std::string &word, int options, int forward, int from_start);

// Scrolls to line (from 1, clamped to the text) and puts the caret at its
// start.
void go_to_line(QsciScintillaBase *sci, long line);

// Shows or hides the line numbers; the margin fits the number of lines.
void show_line_numbers(QsciScintillaBase *sci, int on);
// Sizes the line number margin again, when it is shown (after a new text or
// a zoom).
void fit_line_numbers(QsciScintillaBase *sci);

}  // namespace kelvara
