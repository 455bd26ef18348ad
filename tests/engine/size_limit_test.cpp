// A colouring run at the largest text and its neighbours (LOAD_MAX - 2 to
// LOAD_MAX + 1), in one buffer of 2 GiB whose end is moved.
#include <gtest/gtest.h>

#include <string>

#include "kelvara/categories.h"
#include "kelvara/load.h"
#include "kelvara/run.h"

using namespace kelvara;

namespace {

// The sizes around the largest text: those up to LOAD_MAX are taken.
const std::size_t sizes[] = {LOAD_MAX - 2, LOAD_MAX - 1, LOAD_MAX, LOAD_MAX + 1};

// What a run's hooks saw: the last category span, the line ends.
struct Seen {
  int min = -1, max = -1, category = -1;
  int lines = 0, next = -1;
};

void note_category(void *ctx, int min, int max, int category) {
  auto *s = static_cast<Seen *>(ctx);
  s->min = min;
  s->max = max;
  s->category = category;
}

int note_line(void *ctx, int next) {
  auto *s = static_cast<Seen *>(ctx);
  s->lines++;
  s->next = next;
  return 0;
}

TEST(SizeLimit, AColouringRunTakesTextsUpToTheLargestAndRefusesLonger) {
  // One token to the text's end, a variable ("%%%..."), which the scanner
  // passes sixteen bytes at a time: the step past the text's end is taken
  // from its last byte. Each size moves the text's final NUL in one buffer.
  std::string text(LOAD_MAX + 2, '%');
  for (std::size_t n : sizes) {
    SCOPED_TRACE(n);
    text[n] = 0;
    Seen seen;
    t_colour_run run;
    run.category_hook = note_category;
    run.category_ctx = &seen;
    run.line_hook = note_line;
    run.line_ctx = &seen;
    const int rc = colour_run(&run, text.data(), (int)n);
    if (n <= LOAD_MAX) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(seen.category, CAT_VAR);
      EXPECT_EQ(seen.min, 0);
      EXPECT_EQ(seen.max, (int)n);
      EXPECT_EQ(seen.lines, 1);
      EXPECT_GT(seen.next, (int)n - 1);  // past the text
      EXPECT_FALSE(run_stopped(&run));
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(seen.category, -1);  // nothing looked at
      EXPECT_EQ(seen.lines, 0);
    }
    EXPECT_EQ(text[n - 1], '%');  // the text as it was given
    EXPECT_EQ(text[n], 0);
    text[n] = '%';
  }
}

}  // namespace
