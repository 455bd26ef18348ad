// The view of the control model: a Scintilla widget that shows the model's
// text and formats. The model (t_richedit) stays the truth; the view is
// brought up to date in one go each time redrawing is switched back on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kelvara/richedit.h"

class QsciScintillaBase;

namespace kelvara {

struct s_theme;

// The indicator that draws strikeout, which Scintilla styles cannot express.
enum { VIEW_STRIKE_INDICATOR = 8 };

typedef struct s_view {
  QsciScintillaBase *sci;
  int utf8;    // 1: the last text shown was valid UTF-8 and shown byte for byte
  int styles;  // Scintilla styles in use after the last push
  // The built-in theme the formats are shown in (look_in_theme), or null
  // for the colours the engine painted.
  const struct s_theme *theme;
} t_view;

// A range of the view's text struck out, in the colour of its text.
typedef struct s_strike {
  std::size_t start;
  std::size_t length;
  COLORREF colour;
} t_strike;

// What the view shows of a model, made apart from the widget (on any
// thread) and handed to it in one go.
typedef struct s_view_data {
  int utf8 = 1;           // the model's text is valid UTF-8 and shown as it is
  std::string converted;  // otherwise: the text as the view holds it (UTF-8)
  // 1: the Scintilla style of each byte of the shown text is the model's
  // format index of that position (re->fmt), used as it is; 0: see styles.
  int direct = 0;
  std::string styles;         // the Scintilla style of each byte of the shown text, unless direct
  std::vector<int> style_of;  // Scintilla style per format index; -1: out of use
  int styles_used = 0;
  std::vector<t_strike> strikes;
  // The shown text as a Scintilla document built apart from the widget
  // (view_load), or null: view_apply then sets the text itself.
  void *loader = nullptr;
  void *doc = nullptr;
  std::size_t styled = 0;  // bytes of the shown text styled so far
} t_view_data;

// Sets up sci as a read-only view and attaches it to re: re->on_redraw shows
// the model in sci whenever redrawing is switched back on.
void view_attach(t_view *v, QsciScintillaBase *sci, t_richedit *re);

// Reads the model's text as characters (each well-formed UTF-8 sequence as
// UTF-8, any other byte as Windows-1252) and makes the view's text, its
// styles and its struck ranges: view_prepare_text and view_prepare_styles.
void view_prepare(const t_richedit *re, t_view_data *d);
// The view's text alone, which needs the model's text but not its formats.
void view_prepare_text(const t_richedit *re, t_view_data *d);
// The styles of the view's text made by view_prepare_text (which view_load
// may since have handed to the document), and its struck ranges.
void view_prepare_styles(const t_richedit *re, t_view_data *d);

// Asks sci, on its own thread, for a document loader, to be filled on
// another thread by view_load.
void view_start_load(QsciScintillaBase *sci, t_view_data *d);
// Fills d's loader with the shown text made by view_prepare_text and makes
// it a document (on any thread): the widget then only takes the document,
// which is quick.
void view_load(const t_richedit *re, t_view_data *d);
// Gives back a loader or document that will not be shown; a document only
// through sci, on its thread (null: a loader only, on any thread).
void view_drop_load(QsciScintillaBase *sci, t_view_data *d);

// Shows d, made by view_prepare (and view_load) from re, in the widget; d
// is emptied.
void view_apply(t_view *v, const t_richedit *re, t_view_data *d);
// The same in steps, so that a large text does not keep the widget's
// thread busy: the text and the styles' table first, then the styles of at
// most `most` bytes per call; returns 1 (and empties d) after the last.
void view_apply_text(t_view *v, const t_richedit *re, t_view_data *d);
int view_apply_styles(t_view *v, const t_richedit *re, t_view_data *d, std::size_t most);

// The on_redraw hook: pushes the whole model into the view at once: the
// text, one Scintilla style per distinct format in use, the style of every
// position in one call, and strikeout as an indicator.
void view_show(t_richedit *re, void *view);

}  // namespace kelvara
