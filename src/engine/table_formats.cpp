// The formats of the engine's categories, put in a control before a run.
#include "engine/colortext.h"
#include "kelvara/categories.h"
#include "kelvara/richedit.h"

namespace kelvara {

void add_table_formats(t_richedit *re) {
  CHARFORMAT2 cf;
  for (int cat = 0; cat < CAT_COUNT; cat++) {
    fill_cf(&cf, (COLORREF)color_ref[cat], (COLORREF)bcolor_ref[cat], format_ref[cat]);
    richedit_add_format(re, &cf);
  }
}

}  // namespace kelvara
