// The view of the control model: a Scintilla widget that shows the model's
// text and formats. The model (t_richedit) stays the truth; the view is
// brought up to date in one go each time redrawing is switched back on.
#pragma once

#include <cstddef>
#include <string>

#include "kelvara/richedit.h"

class QsciScintillaBase;

// The indicator that draws strikeout, which Scintilla styles cannot express.
enum { VIEW_STRIKE_INDICATOR = 8 };

typedef struct s_view {
  QsciScintillaBase *sci;
  int utf8;    // 1: the last text shown was valid UTF-8 and shown byte for byte
  int styles;  // Scintilla styles in use after the last push
} t_view;

// Appends the UTF-8 form of the Windows-1252 byte c to out. The five bytes
// that the code page leaves undefined map to the C1 controls of the same
// value, as the platform's own conversion does.
void cp1252_append(std::string *out, unsigned char c);

// Sets up sci as a read-only view and attaches it to re: re->on_redraw shows
// the model in sci whenever redrawing is switched back on.
void view_attach(t_view *v, QsciScintillaBase *sci, t_richedit *re);

// The on_redraw hook: pushes the whole model into the view at once: the
// text, one Scintilla style per distinct format in use, the style of every
// position in one call, and strikeout as an indicator.
void view_show(t_richedit *re, void *view);
