// One colouring call: a script's text in, the colour category of each of its
// bytes out (the category of the span that painted it last, as the control
// shows it), and the control painted where the caller gives one. Beside it,
// a theme's looks: the look of each category, put in place of the colours
// the engine painted.
//
//   using namespace kelvara;
//   std::vector<unsigned char> cat(text.size());
//   t_colour_run run;                       // no control: categories only
//   colour_script(&run, text.data(), (int)text.size(), cat.data());
//   ... cat[k] is a CAT_* index, or CAT_NONE
#pragma once

#include <vector>

#include "kelvara/categories.h"
#include "kelvara/incremental.h"  // CAT_NONE
#include "kelvara/richedit.h"
#include "kelvara/run.h"

namespace kelvara {

// Colours str[0, len) as colour_run(run, str, len) does: run's control is
// painted (when set), its trace log written, its hooks called. When
// categories is not null it has room for len bytes, and gets per byte the
// CAT_* index of the span that painted it last, or CAT_NONE where no span
// did or the last was in the default colours. Each span's bounds are
// clamped as the control clamps a selection: to the control's text (the
// bytes before the first NUL) when run has a control, so that bytes past it
// stay CAT_NONE, else to [0, len). Returns 0, or -1 with nothing touched
// when colour_run would refuse the text.
int colour_script(t_colour_run *run, char *str, int len, unsigned char *categories);

// The looks of a text shown in a theme: the default text's, and each
// category's.
typedef struct s_looks {
  t_format text;
  t_format category[CAT_COUNT];
} t_looks;

// The look of a byte of category cat (a CAT_* index or CAT_NONE).
inline const t_format &look_of(const t_looks &looks, unsigned char cat) {
  return cat < CAT_COUNT ? looks.category[cat] : looks.text;
}

// Shows the control in looks after its run: categories (per position of
// its text, as colour_script gives them; resized to the text) is taken
// over as the control's format indexes, and its table of formats becomes
// the text's look at 0 and category k's at 1 + k. Two indexes may look
// the same; a reader of the control tells the categories apart by index.
void show_looks(t_richedit *re, std::vector<unsigned char> *categories, const t_looks &looks);

// Colours str[0, len) into run->control with colour_script and, when looks
// is not null, shows the control in them (show_looks). Returns 0, or -1
// with nothing touched when run has no control or colour_run would refuse
// the text.
int colour_in_looks(t_colour_run *run, char *str, int len, const t_looks *looks);

}  // namespace kelvara
