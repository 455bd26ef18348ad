// The looks of a run's positions for a theme (see show_in_theme).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kelvara/richedit.h"
#include "kelvara/run.h"

namespace kelvara {

// Follows the spans of a run for a theme: the look each position takes,
// 0 for the default text or 1 + the category that painted it last. The
// category hook comes just before the span hook of the same span, and
// spans in the default colours come without one; a span is written at the
// next span (or at the end) over the selection the control made of it, so
// that its bounds are clamped as the control clamps them.
struct t_look_follower {
  const t_richedit *re;
  std::vector<std::uint8_t> looks;
  std::uint8_t next_look = 0;  // set by the category hook for the coming span
  std::uint8_t painted_look = 0;
  bool painted = false;

  void settle() {
    if (!painted) return;
    std::fill(looks.begin() + re->sel_min, looks.begin() + re->sel_max, painted_look);
    painted = false;
  }
  static void on_category(void *ctx, int, int, int category) {
    static_cast<t_look_follower *>(ctx)->next_look = (std::uint8_t)(1 + category);
  }
  static void on_span(void *ctx, int, int) {
    t_look_follower *f = static_cast<t_look_follower *>(ctx);
    f->settle();
    f->painted_look = f->next_look;
    f->next_look = 0;
    f->painted = true;
  }
};

// Sets the run's hooks so that `looks` follows it; looks.settle() after the
// run writes its last span.
inline void follow_looks(t_colour_run *run, t_look_follower *looks) {
  looks->looks.assign(looks->re->text.size(), 0);
  run->category_hook = t_look_follower::on_category;
  run->category_ctx = looks;
  run->span_hook = t_look_follower::on_span;
  run->span_ctx = looks;
}

}  // namespace kelvara
