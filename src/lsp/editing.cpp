#include "lsp/editing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kelvara/load.h"

namespace kelvara {

t_incremental_ptr start_incremental(const t_analysis &a) {
  t_incremental_ptr inc(incremental_new(0));
  if (!inc || a.bytes.size() > LOAD_MAX ||
      incremental_set_text(inc.get(), a.bytes.data(), (int)a.bytes.size()) != 0)
    return nullptr;
  return inc;
}

namespace {

// Replaces v[at, at + removed) by items, in room reserved before.
template <typename T>
void splice(std::vector<T> *v, std::size_t at, std::size_t removed, const std::vector<T> &items) {
  const std::size_t common = std::min(removed, items.size());
  std::copy(items.begin(), items.begin() + (std::ptrdiff_t)common, v->begin() + (std::ptrdiff_t)at);
  if (removed > common)
    v->erase(v->begin() + (std::ptrdiff_t)(at + common), v->begin() + (std::ptrdiff_t)(at + removed));
  else
    v->insert(v->begin() + (std::ptrdiff_t)(at + common), items.begin() + (std::ptrdiff_t)common, items.end());
}

template <typename T>
void shift(std::vector<T> *v, std::size_t from, std::ptrdiff_t by) {
  if (by == 0) return;
  for (std::size_t k = from; k < v->size(); k++) (*v)[k] = (T)((std::ptrdiff_t)(*v)[k] + by);
}

// The offset of the first byte where x[0, n) and y[0, n) differ, n when
// none; and one past the last, 0 when none. Compared a block at a time,
// as most of what is compared is the same.
enum { COMPARED = 4096 };

std::size_t first_difference(const unsigned char *x, const unsigned char *y, std::size_t n) {
  for (std::size_t at = 0; at < n; at += COMPARED) {
    const std::size_t k = std::min<std::size_t>(n - at, COMPARED);
    if (std::memcmp(x + at, y + at, k) == 0) continue;
    while (x[at] == y[at]) at++;
    return at;
  }
  return n;
}

std::size_t last_difference(const unsigned char *x, const unsigned char *y, std::size_t n) {
  while (n > 0) {
    const std::size_t k = std::min<std::size_t>(n, COMPARED);
    if (std::memcmp(x + n - k, y + n - k, k) != 0) {
      while (x[n - 1] == y[n - 1]) n--;
      return n;
    }
    n -= k;
  }
  return 0;
}

}  // namespace

bool edit_document(t_document *doc, t_analysis *a, t_incremental *inc, std::size_t from, std::size_t to,
                   const std::string &what, t_line_change *changed) {
  t_lines &lines = doc->lines;
  const std::string &text = doc->text;
  to = std::max(from, to);
  const std::size_t count = lines.start.size();
  auto line_of = [&](std::size_t off) {
    return (std::size_t)(std::upper_bound(lines.start.begin(), lines.start.end(), off) - lines.start.begin()) - 1;
  };
  // The lines redone: from the line before the change where it starts a
  // line (a CR there and an LF inserted make one line end), to the end of
  // the line the change ends in, line end included.
  const std::size_t first = line_of(from ? from - 1 : 0);
  const std::size_t last = line_of(to);
  const bool to_end = last + 1 == count;
  const std::size_t start = lines.start[first];
  const std::size_t old_end = to_end ? text.size() : lines.start[last + 1];
  const std::ptrdiff_t delta = (std::ptrdiff_t)what.size() - (std::ptrdiff_t)(to - from);

  // All that needs memory first, so that running out of it changes nothing.
  std::string region;
  region.reserve(old_end - start + what.size() - (to - from));
  region.append(text, start, from - start).append(what).append(text, to, old_end - to);
  t_lines region_lines = split_lines(region);
  if (!to_end) {
    // The region ends where a line of the text after it starts.
    region_lines.start.pop_back();
    region_lines.content_end.pop_back();
  }
  for (std::size_t &s : region_lines.start) s += start;
  for (std::size_t &e : region_lines.content_end) e += start;
  const std::size_t made = region_lines.start.size();
  std::string coloured;
  std::vector<std::size_t> coloured_starts;
  std::size_t cstart = 0, cold_end = 0, skipped = 0;
  std::vector<std::size_t> comment_openers, comment_closers;
  if (a) {
    cstart = a->line_start[first];
    cold_end = to_end ? a->bytes.size() : a->line_start[last + 1];
    // As the loader makes it: the mark at the text's start left out, line
    // ends made CR LF.
    if (start == 0) {
      skipped = byte_order_mark_length(region.data(), region.size());
      coloured = script_text(region.data(), region.size());
    } else {
      coloured = normalise_line_ends(region.data(), region.size());
    }
    coloured_starts.resize(made);
    std::size_t at = cstart;
    for (std::size_t k = 0; k < made; k++) {
      coloured_starts[k] = at;
      const std::size_t content = region_lines.start[k] + (start == 0 && k == 0 ? skipped : 0);
      at += region_lines.content_end[k] - content + 2;
    }
    // The comment lines: the old ones before and after the lines redone
    // (these moved by the lines added or taken), those of the new lines.
    const std::size_t after = last + 1;
    const std::ptrdiff_t line_delta = (std::ptrdiff_t)made - (std::ptrdiff_t)(after - first);
    std::vector<bool> new_opens(made), new_closes(made);
    std::size_t opening = 0, closing = 0;
    for (std::size_t k = 0; k < made; k++) {
      const std::size_t content = region_lines.start[k] + (start == 0 && k == 0 ? skipped : 0);
      const char *bytes = coloured.data() + (coloured_starts[k] - cstart);
      bool opens, closes;
      comment_line_kind(bytes, bytes + (region_lines.content_end[k] - content), &opens, &closes);
      new_opens[k] = opens;
      new_closes[k] = closes;
      opening += opens;
      closing += closes;
    }
    auto relist = [&](const std::vector<std::size_t> &old, const std::vector<bool> &made_lines, std::size_t count_made,
                      std::vector<std::size_t> *out) {
      const auto lo = std::lower_bound(old.begin(), old.end(), first);
      const auto hi = std::lower_bound(lo, old.end(), after);
      out->reserve((std::size_t)(lo - old.begin()) + count_made + (std::size_t)(old.end() - hi));
      out->assign(old.begin(), lo);
      for (std::size_t k = 0; k < made; k++)
        if (made_lines[k]) out->push_back(first + k);
      for (auto l = hi; l != old.end(); ++l) out->push_back((std::size_t)((std::ptrdiff_t)*l + line_delta));
    };
    relist(a->comment_openers, new_opens, opening, &comment_openers);
    relist(a->comment_closers, new_closes, closing, &comment_closers);
    a->bytes.reserve(a->bytes.size() + coloured.size());
    a->line_start.reserve(count + made);
    a->colouring.category.reserve(a->colouring.category.size() + coloured.size());
  }
  doc->text.reserve(text.size() + what.size());
  lines.start.reserve(count + made);
  lines.content_end.reserve(count + made);

  bool followed = a != nullptr;
  t_recoloured r{0, 0};
  const std::ptrdiff_t cdelta = (std::ptrdiff_t)coloured.size() - (std::ptrdiff_t)(cold_end - cstart);
  if (a) {
    followed = coloured.size() <= LOAD_MAX &&
               incremental_edit(inc, (int)cstart, (int)(cold_end - cstart), coloured.data(), (int)coloured.size(), &r) == 0;
    if (followed) {
      int braces = 0;
      incremental_braces(inc, &braces);
      try {
        a->colouring.braces.reserve((std::size_t)braces);
      } catch (const std::bad_alloc &) {
        followed = false;
      }
    }
  }

  // The text and its lines.
  doc->text.replace(from, to - from, what);
  splice(&lines.start, first, last + 1 - first, region_lines.start);
  splice(&lines.content_end, first, last + 1 - first, region_lines.content_end);
  shift(&lines.start, first + made, delta);
  shift(&lines.content_end, first + made, delta);
  // Without a colouring that followed, every line counts as changed (a
  // line's colours may depend on the next one's text).
  changed->first = 0;
  changed->clean_tail = 0;
  if (!followed) return a == nullptr;

  // The colouring.
  const std::size_t old_length = a->bytes.size();
  a->bytes.replace(cstart, cold_end - cstart, coloured);
  if (start == 0) a->skipped = skipped;
  splice(&a->line_start, first, last + 1 - first, coloured_starts);
  shift(&a->line_start, first + made, cdelta);
  const unsigned char *cat = incremental_categories(inc);
  std::vector<std::uint8_t> &category = a->colouring.category;
  const bool shown_all = category.size() == old_length && !std::memchr(coloured.data(), 0, coloured.size());
  // The recoloured bytes whose category changed lie in [changed_from,
  // changed_to); outside the edited lines, the recoloured lines whose bytes
  // all kept their categories keep their tokens (a brace recolours the
  // rest of the script, and most of it often comes out the same).
  std::size_t changed_from = (std::size_t)r.start, changed_to = (std::size_t)r.end;
  if (shown_all) {
    const std::size_t edited_end = cstart + coloured.size();
    if (changed_from < cstart)
      changed_from += first_difference(cat + changed_from, category.data() + changed_from, cstart - changed_from);
    if (changed_to > edited_end)
      changed_to = edited_end + last_difference(cat + edited_end, category.data() + (std::ptrdiff_t)edited_end - cdelta,
                                                changed_to - edited_end);
    if (cdelta > 0)
      category.insert(category.begin() + (std::ptrdiff_t)cstart, (std::size_t)cdelta, CAT_NONE);
    else if (cdelta < 0)
      category.erase(category.begin() + (std::ptrdiff_t)cstart, category.begin() + (std::ptrdiff_t)cstart - cdelta);
    std::copy(cat + r.start, cat + r.end, category.begin() + r.start);
  } else {
    // A NUL before or after: the colours shown are those before the first.
    const void *nul = std::memchr(a->bytes.data(), 0, a->bytes.size());
    const std::size_t shown = nul ? (std::size_t)((const char *)nul - a->bytes.data()) : a->bytes.size();
    category.assign(cat, cat + shown);
  }
  int count_braces = 0;
  const t_counted_brace *braces = incremental_braces(inc, &count_braces);
  std::vector<t_brace> &out = a->colouring.braces;
  out.resize((std::size_t)count_braces);
  int depth = 0;
  for (int k = 0; k < count_braces; k++) {
    out[(std::size_t)k] = {braces[k].pos, braces[k].depth, braces[k].depth > depth};
    depth = braces[k].depth;
  }
  a->colouring.final_depth = depth;
  a->comment_openers.swap(comment_openers);
  a->comment_closers.swap(comment_closers);
  a->symbols.clear();
  a->folds.clear();
  a->diagnostics.clear();

  // The lines from the one that holds the first byte whose category
  // changed; those from the first that starts at or after the last such
  // byte, past the region, are the old ones.
  changed->first = std::min(first, (std::size_t)(std::upper_bound(a->line_start.begin(), a->line_start.end(),
                                                                  changed_from) -
                                                 a->line_start.begin()) -
                                       1);
  if (shown_all) {
    std::size_t clean =
        (std::size_t)(std::lower_bound(a->line_start.begin() + (std::ptrdiff_t)(first + made), a->line_start.end(),
                                       changed_to) -
                      a->line_start.begin());
    changed->clean_tail = a->line_start.size() - clean;
  }
  return true;
}

}  // namespace kelvara
