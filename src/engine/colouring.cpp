// The one colouring call (kelvara/colouring.h): a run whose span and
// category hooks write the category of each span into the caller's bytes,
// and the looks of a theme put in the control after it.
#include "kelvara/colouring.h"

#include <algorithm>
#include <cstring>

#include "kelvara/load.h"

namespace kelvara {

namespace {

// Follows a run: the category hook comes just before the span hook of the
// same span, and spans in the default colours come without one. The
// caller's own hooks are called as well, in the same order. Each byte gets
// its category + bias (wrapping): with bias 1, the control's format index
// in a theme's looks, so that no pass over the bytes is needed after the run.
struct t_category_writer {
  unsigned char *categories;
  int n;                  // the positions a span is clamped to
  unsigned char pending;  // the category of the coming span, + bias
  unsigned char bias;
  t_span_hook span_hook;
  void *span_ctx;
  t_category_hook category_hook;
  void *category_ctx;
};

void on_category(void *ctx, int min, int max, int category) {
  t_category_writer *w = static_cast<t_category_writer *>(ctx);
  w->pending = (unsigned char)(category + w->bias);
  if (w->category_hook) w->category_hook(w->category_ctx, min, max, category);
}

void on_span(void *ctx, int min, int max) {
  t_category_writer *w = static_cast<t_category_writer *>(ctx);
  if (w->span_hook) w->span_hook(w->span_ctx, min, max);
  // Spans are within the text and in order but where a NUL cut the
  // control's text short.
  if ((unsigned)max > (unsigned)w->n || (unsigned)min > (unsigned)max) clamp_selection(w->n, &min, &max);
  std::memset(w->categories + min, w->pending, (std::size_t)(max - min));
  w->pending = (unsigned char)(CAT_NONE + w->bias);
}

// Puts the caller's hooks back in the run however the run ends.
struct t_hooks_back {
  t_colour_run *run;
  t_category_writer *writer;
  ~t_hooks_back() {
    run->span_hook = writer->span_hook;
    run->span_ctx = writer->span_ctx;
    run->category_hook = writer->category_hook;
    run->category_ctx = writer->category_ctx;
  }
};

// colour_script with each category + bias in categories.
int colour_biased(t_colour_run *run, char *str, int len, unsigned char *categories, unsigned char bias) {
  if (!categories) return colour_run(run, str, len);
  if (!str || len < 0 || (std::size_t)len > LOAD_MAX) return -1;
  const unsigned char none = (unsigned char)(CAT_NONE + bias);
  std::memset(categories, none, (std::size_t)len);
  t_category_writer writer{categories,
                           run->control ? (int)run->control->text.size() : len,
                           none,
                           bias,
                           run->span_hook,
                           run->span_ctx,
                           run->category_hook,
                           run->category_ctx};
  t_hooks_back back{run, &writer};
  run->span_hook = on_span;
  run->span_ctx = &writer;
  run->category_hook = on_category;
  run->category_ctx = &writer;
  return colour_run(run, str, len);
}

// Format index 1 + k for category k, 0 for CAT_NONE (0xFF + 1 wraps).
static_assert((unsigned char)(CAT_NONE + 1) == 0);

// The control's formats become indexes (per position) into the looks.
void show_indexes(t_richedit *re, std::vector<unsigned char> *indexes, const t_looks &looks) {
  indexes->resize(re->fmt.size(), 0);
  re->fmt.swap(*indexes);
  re->formats.resize(1 + CAT_COUNT);
  re->formats[0] = looks.text;
  for (int k = 0; k < CAT_COUNT; k++) re->formats[(std::size_t)k + 1] = looks.category[k];
}

}  // namespace

int colour_script(t_colour_run *run, char *str, int len, unsigned char *categories) {
  return colour_biased(run, str, len, categories, 0);
}

void show_looks(t_richedit *re, std::vector<unsigned char> *categories, const t_looks &looks) {
  for (unsigned char &c : *categories) c = (unsigned char)(c + 1);
  show_indexes(re, categories, looks);
}

int colour_in_looks(t_colour_run *run, char *str, int len, const t_looks *looks) {
  if (!run->control) return -1;
  if (!looks) return colour_script(run, str, len, nullptr);
  if (!str || len < 0 || (std::size_t)len > LOAD_MAX) return -1;
  std::vector<unsigned char> indexes((std::size_t)len);
  colour_biased(run, str, len, indexes.data(), 1);
  show_indexes(run->control, &indexes, *looks);
  return 0;
}

}  // namespace kelvara
