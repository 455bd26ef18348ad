// Incremental colouring (kelvara/incremental.h). A run keeps its record at
// line starts (checkpoints). An edit recolours from the last checkpoint
// before it whose record does not depend on the edited bytes, and stops at a
// line start after it where the new record equals the old checkpoint's at
// the same (moved) position: from there the scan would do what it did
// before, on the same bytes.
//
// What the scan from a line start depends on besides its record: the four
// bytes before it (the level field of an event looks back for "me:"). What
// the scan before a line start may have read or painted past it: a condition
// look-ahead reads the next line after "$&"; an argument list left open at a
// header's line end is scanned on into the lines after it, and when it
// closes there the header line is scanned again from its mark, lines later.
// So each checkpoint tells how far the scan before it read (reach), and
// whether it painted nothing at or past it (clean): the scan restarts only
// from a checkpoint that read nothing of the edit and is clean, and stops
// only at one that is clean before and after the edit. Spans painted after a
// line start lie at or after it.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/run_work.h"
#include "kelvara/colouring.h"
#include "kelvara/incremental.h"
#include "kelvara/load.h"

namespace kelvara {

namespace {

// The record at a line start, and how far the line before it was read.
struct t_checkpoint {
  int pos;    // the line start
  int reach;  // the furthest byte read before it by a look-ahead or a scan that went back; -1 none
  int j_redraw, br0, br1, br2, save, state, menu;
  signed char exclif, redraw, nl, var, cut, ident;
  signed char clean;  // 1: no span painted before it reaches past it

  bool same_record(const t_checkpoint &o) const {
    return j_redraw == o.j_redraw && br0 == o.br0 && br1 == o.br1 && br2 == o.br2 && save == o.save &&
           state == o.state && menu == o.menu && exclif == o.exclif && redraw == o.redraw && nl == o.nl &&
           var == o.var && cut == o.cut && ident == o.ident;
  }
};

t_checkpoint checkpoint_of(const t_mse *m, int reach, int painted) {
  t_checkpoint c;
  c.pos = m->i;
  c.reach = reach;
  c.clean = painted <= m->i;
  c.j_redraw = m->j_redraw;
  c.br0 = m->br[0];
  c.br1 = m->br[1];
  c.br2 = m->br[2];
  c.save = m->save;
  c.state = m->state;
  c.menu = m->menu;
  c.exclif = (signed char)m->exclif;
  c.redraw = (signed char)m->redraw;
  c.nl = (signed char)m->nl;
  c.var = (signed char)m->var;
  c.cut = (signed char)m->cut;
  c.ident = (signed char)m->ident;
  return c;
}

void record_of(const t_checkpoint &c, t_mse *m) {
  m->i = c.pos;
  m->j = c.pos;
  m->j_redraw = c.j_redraw;
  m->br[0] = c.br0;
  m->br[1] = c.br1;
  m->br[2] = c.br2;
  m->save = c.save;
  m->state = c.state;
  m->menu = c.menu;
  m->exclif = c.exclif;
  m->redraw = c.redraw;
  m->nl = c.nl;
  m->var = c.var;
  m->cut = c.cut;
  m->ident = c.ident;
  m->run = nullptr;
}

// Lines between checkpoints when the caller leaves it to the text's size:
// each line for scripts people write by hand, fewer for large ones, so that
// the records stay a fraction of the text (measured in docs/speed.md).
int every_for(int len) { return len < (64 << 10) ? 1 : 8; }

}  // namespace

struct s_incremental {
  std::string text;                     // text.data()[len] is a NUL
  std::vector<unsigned char> category;  // per byte
  std::vector<t_checkpoint> checkpoints;  // by position; the first at 0
  std::vector<t_counted_brace> braces;    // by position
  int every_asked = 0;
  int every = 1;
};

// One recolouring: from a checkpoint, painting the categories, until the
// record meets an old checkpoint past the edit (or the text ends).
struct s_resume {
  s_resume(t_incremental *inc_, int edit_end_, int delta_, std::size_t old_next_, std::size_t old_count_)
      : inc(inc_), edit_end(edit_end_), delta(delta_), old_next(old_next_), old_count(old_count_) {}
  t_incremental *inc;
  int edit_end;   // one past the last inserted byte; -1 in a whole run
  int delta;      // the edit's change of length
  std::size_t old_next;  // the first old checkpoint that the scan may still meet
  std::size_t old_count;
  int lines = 0;  // line ends since the last checkpoint kept
  int reach = -1;    // as t_checkpoint::reach, so far
  int painted = 0;   // the end of the furthest span painted so far
  std::vector<t_checkpoint> made;
  std::vector<t_counted_brace> braces;  // counted by this scan
  int met = -1;  // the old checkpoint met, or -1
  // The categories: bytes from start to cleared were made by this scan or
  // cleared; the span about to be painted has category pending.
  int cleared = 0;
  int pending = CAT_NONE;
};

void resume_reach(s_resume *r, int pos) { r->reach = std::max(r->reach, pos); }

static bool clean_at(const s_resume *r, int q) { return r->painted <= q; }

int resume_line(s_resume *r, const t_mse *mse) {
  const int q = mse->i;
  t_incremental *inc = r->inc;
  if (q > (int)inc->text.size()) return 0;  // past the text's end: nothing follows
  r->lines++;
  if (r->edit_end >= 0 && q - 4 >= r->edit_end) {
    // The bytes from q - 4 on are the old ones, moved by delta.
    const std::vector<t_checkpoint> &old = inc->checkpoints;
    const int old_q = q - r->delta;
    while (r->old_next < r->old_count && old[r->old_next].pos < old_q) r->old_next++;
    if (r->old_next < r->old_count && old[r->old_next].pos == old_q && old[r->old_next].clean && clean_at(r, q) &&
        old[r->old_next].same_record(checkpoint_of(mse, 0, 0))) {
      r->met = (int)r->old_next;
      return 1;
    }
  }
  if (r->lines >= inc->every) {
    r->made.push_back(checkpoint_of(mse, r->reach, r->painted));
    r->lines = 0;
  }
  return 0;
}

namespace {

void on_category(void *ctx, int, int, int category) { static_cast<s_resume *>(ctx)->pending = category; }

void on_brace(void *ctx, int pos, int depth) { static_cast<s_resume *>(ctx)->braces.push_back({pos, depth}); }

// Bounds as the control takes them: within the text, in order.
void on_span(void *ctx, int min, int max) {
  s_resume *r = static_cast<s_resume *>(ctx);
  unsigned char *cat = r->inc->category.data();
  clamp_selection((int)r->inc->category.size(), &min, &max);
  r->painted = std::max(r->painted, max);
  if (max > r->cleared) {
    std::fill(cat + r->cleared, cat + max, CAT_NONE);
    r->cleared = max;
  }
  std::fill(cat + min, cat + max, (unsigned char)r->pending);
  r->pending = CAT_NONE;
}

// How far a whole run has painted, for its checkpoints' clean flag.
void note_painted(void *ctx, int min, int max) {
  s_resume *r = static_cast<s_resume *>(ctx);
  clamp_selection((int)r->inc->category.size(), &min, &max);
  r->painted = std::max(r->painted, max);
}

// Scans from checkpoint `from` of inc with r set up; returns the end of what
// was recoloured.
int rescan(t_incremental *inc, std::size_t from, s_resume *r) {
  t_mse mse;
  record_of(inc->checkpoints[from], &mse);
  r->cleared = mse.i;
  r->painted = mse.i;
  r->reach = inc->checkpoints[from].reach;
  t_colour_run run;
  run.category_hook = on_category;
  run.category_ctx = r;
  run.span_hook = on_span;
  run.span_ctx = r;
  run.brace_hook = on_brace;
  run.brace_ctx = r;
  run_work(&run)->resume = r;
  const int len = (int)inc->text.size();
  colour_resume(&run, inc->text.data(), len, &mse);
  const int end = r->met >= 0 ? inc->checkpoints[(std::size_t)r->met].pos + r->delta : len;
  if (end > r->cleared) std::fill(inc->category.begin() + r->cleared, inc->category.begin() + end, CAT_NONE);
  return end;
}

}  // namespace

t_incremental *incremental_new(int every) {
  t_incremental *inc = new (std::nothrow) t_incremental;
  if (!inc) return nullptr;
  inc->every_asked = every > 0 ? every : 0;
  try {
    t_mse start;
    initial_record(&start, nullptr);
    inc->checkpoints.push_back(checkpoint_of(&start, -1, 0));
  } catch (const std::bad_alloc &) {
    delete inc;
    return nullptr;
  }
  return inc;
}

void incremental_free(t_incremental *inc) { delete inc; }

int incremental_set_text(t_incremental *inc, const char *text, int len) {
  if (len < 0 || (std::size_t)len > LOAD_MAX || (!text && len != 0)) return -1;
  try {
    t_incremental next;
    next.text.assign(text ? text : "", (std::size_t)len);
    next.category.assign((std::size_t)len, CAT_NONE);
    next.every_asked = inc->every_asked;
    next.every = inc->every_asked ? inc->every_asked : every_for(len);
    t_mse start;
    initial_record(&start, nullptr);
    next.checkpoints.push_back(checkpoint_of(&start, -1, 0));
    // A whole run: the categories are the one colouring call's; the run
    // keeps checkpoints through its resume record, which needs to know how
    // far spans were painted.
    s_resume r(&next, -1, 0, 0, 0);
    t_colour_run run;
    run.span_hook = note_painted;
    run.span_ctx = &r;
    run.brace_hook = on_brace;
    run.brace_ctx = &r;
    run_work(&run)->resume = &r;
    colour_script(&run, next.text.data(), len, next.category.data());
    next.checkpoints.insert(next.checkpoints.end(), r.made.begin(), r.made.end());
    next.braces = std::move(r.braces);
    *inc = std::move(next);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  return 0;
}

int incremental_edit(t_incremental *inc, int offset, int removed, const char *inserted, int inserted_len,
                     t_recoloured *changed) {
  const int len = (int)inc->text.size();
  if (offset < 0 || removed < 0 || inserted_len < 0 || offset > len || removed > len - offset) return -1;
  if (!inserted && inserted_len != 0) return -1;
  if ((std::size_t)(len - removed) + (std::size_t)inserted_len > LOAD_MAX) return -1;
  const int delta = inserted_len - removed;
  std::vector<t_checkpoint> &cps = inc->checkpoints;

  // The last checkpoint at or before the edit that read nothing of it and
  // is clean.
  std::size_t k = (std::size_t)(std::upper_bound(cps.begin(), cps.end(), offset,
                                                 [](int o, const t_checkpoint &c) { return o < c.pos; }) -
                                cps.begin()) -
                  1;
  while (k > 0 && (cps[k].reach >= offset || !cps[k].clean)) k--;

  try {
    inc->text.replace((std::size_t)offset, (std::size_t)removed, inserted ? inserted : "", (std::size_t)inserted_len);
    if (delta > 0)
      inc->category.insert(inc->category.begin() + offset, (std::size_t)delta, CAT_NONE);
    else if (delta < 0)
      inc->category.erase(inc->category.begin() + offset, inc->category.begin() + offset - delta);

    s_resume r(inc, offset + inserted_len, delta, k + 1, cps.size());
    const int end = rescan(inc, k, &r);

    // The braces: those before the scan's start, those it counted, and
    // those from where it stopped on, moved by the edit.
    std::vector<t_counted_brace> &braces = inc->braces;
    const int old_end = end - delta;
    const auto before = [](const t_counted_brace &b, int pos) { return b.pos < pos; };
    const std::ptrdiff_t first = std::lower_bound(braces.begin(), braces.end(), cps[k].pos, before) - braces.begin();
    const std::ptrdiff_t last = std::lower_bound(braces.begin() + first, braces.end(), old_end, before) - braces.begin();
    braces.reserve(braces.size() - (std::size_t)(last - first) + r.braces.size());
    for (auto b = braces.begin() + last; b != braces.end(); ++b) b->pos += delta;
    braces.erase(braces.begin() + first, braces.begin() + last);
    braces.insert(braces.begin() + first, r.braces.begin(), r.braces.end());

    // The checkpoints: those before the scan's start, those it made, and,
    // from the one it met on, the old ones moved by the edit.
    std::size_t old_from = cps.size();
    if (r.met >= 0) {
      // Their reach moves with the text, and is at least what the new scan
      // read before the one met (too far a reach only restarts earlier).
      old_from = (std::size_t)r.met;
      for (std::size_t c = old_from; c < cps.size(); c++) {
        cps[c].pos += delta;
        cps[c].reach = std::max(cps[c].reach >= 0 ? cps[c].reach + delta : -1, r.reach);
      }
    }
    cps.reserve(k + 1 + r.made.size() + (cps.size() - old_from));
    cps.erase(cps.begin() + (std::ptrdiff_t)k + 1, cps.begin() + (std::ptrdiff_t)old_from);
    cps.insert(cps.begin() + (std::ptrdiff_t)k + 1, r.made.begin(), r.made.end());
    if (changed) *changed = {cps[k].pos, end};
  } catch (const std::bad_alloc &) {
    // Out of memory half way: an empty text rather than colours that do
    // not belong to it (none of these allocates).
    inc->text.clear();
    inc->category.clear();
    inc->braces.clear();
    cps.resize(1);
    return -1;
  }
  return 0;
}

const char *incremental_text(const t_incremental *inc) { return inc->text.c_str(); }
int incremental_length(const t_incremental *inc) { return (int)inc->text.size(); }
const unsigned char *incremental_categories(const t_incremental *inc) { return inc->category.data(); }
const t_counted_brace *incremental_braces(const t_incremental *inc, int *count) {
  *count = (int)inc->braces.size();
  return inc->braces.data();
}
int incremental_checkpoints(const t_incremental *inc) { return (int)inc->checkpoints.size(); }

}  // namespace kelvara
