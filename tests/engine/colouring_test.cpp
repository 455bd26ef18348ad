// The one colouring call: the category it gives each byte is what the
// control shows there (the category's table format, or the default format
// for CAT_NONE), with and without a control, spans clamped as the control
// clamps them; the caller's hooks still see the run; a theme's looks are
// each byte's category's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvara/colouring.h"
#include "kelvara/runs.h"

using namespace kelvara;

namespace {

// The format that category cat paints an unpainted position with.
t_format table_format(int cat) {
  const COLORREF fore = color_ref[cat] == -1 ? def_color : (COLORREF)color_ref[cat];
  const COLORREF back = bcolor_ref[cat] == -1 ? def_bcolor : (COLORREF)bcolor_ref[cat];
  return {fore, back, (std::uint8_t)(((unsigned char)format_ref[cat] >> 1) & 0xF)};
}

struct Coloured {
  std::vector<unsigned char> categories;
  t_richedit re;
  int rc = 0;
};

// Colours text with a control (or without) and gives the categories.
void colour(const std::string &script, bool with_control, Coloured *out) {
  std::string text = script;
  richedit_init(&out->re);
  wm_settext(&out->re, text.c_str());
  out->categories.assign(text.size(), 0x55);
  t_colour_run run;
  if (with_control) run.control = &out->re;
  out->rc = colour_script(&run, text.data(), (int)text.size(), out->categories.data());
  ASSERT_EQ(text, script) << "the text is given back as it was";
}

struct Case {
  const char *what;
  std::string script;
};

const Case cases[] = {
    {"a command with a variable and an identifier", "echo -a $nick is %x\r\n"},
    {"a comment, then unpainted words", "; note\r\nfoo bar baz\r\n"},
    // The re-scan of the header paints "x" again in the default colours.
    {"a word painted over in the default colours", "raw 1:*:echo x | y\r\n"},
    {"an event with a block", "on *:TEXT:*hi*:#:{ msg $chan hi $nick | halt }\r\n"},
    {"an alias, a menu and a dialog",
     "alias -l f { return $1 }\r\nmenu channel {\r\n  Join:join #a\r\n}\r\n"
     "dialog d {\r\n  title \"x\"\r\n}\r\n"},
    {"a brace that closes nothing and an open list", "}\r\nif ($a == (b { echo x\r\n"},
    {"raw and ctcp events", "raw 372:*:{ echo $2- }\r\nctcp *:PING:*:{ haltdef }\r\n"},
    {"no line end at the end", "echo $me"},
    {"empty", ""},
    // The control holds the bytes before the NUL: spans that reach past it
    // are cut there.
    {"a NUL inside a comment", std::string("; before\0after\r\necho $me\r\n", 26)},
    {"a NUL inside a command", std::string("msg $chan a\0b $nick\r\n", 21)},
};

// Per position of the control's text, its format against the category the
// call gave; bytes past the control's text are CAT_NONE.
TEST(ColourScript, CategoriesAreWhatTheControlShows) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Coloured got;
    colour(c.script, true, &got);
    ASSERT_EQ(got.rc, 0);
    const int shown = (int)got.re.text.size();
    for (const t_run &r : richedit_runs(&got.re))
      for (int k = r.start; k < r.end; k++) {
        const unsigned char cat = got.categories[(std::size_t)k];
        ASSERT_TRUE(cat == CAT_NONE || cat < CAT_COUNT) << "byte " << k << ": " << (int)cat;
        const t_format want = cat == CAT_NONE ? got.re.formats[0] : table_format(cat);
        EXPECT_EQ(r.format, want) << "byte " << k << " of category " << (int)cat;
      }
    for (std::size_t k = (std::size_t)shown; k < c.script.size(); k++)
      EXPECT_EQ(got.categories[k], CAT_NONE) << "byte " << k << " past the control's text";
  }
}

// Without a control every byte is coloured, a NUL and what follows it
// included; before the NUL the categories are the control's.
TEST(ColourScript, WithoutAControlEveryByteIsSeen) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Coloured with, without;
    colour(c.script, true, &with);
    colour(c.script, false, &without);
    ASSERT_EQ(without.rc, 0);
    const std::size_t shown = with.re.text.size();
    EXPECT_EQ(
        std::vector<unsigned char>(without.categories.begin(), without.categories.begin() + (long)shown),
        std::vector<unsigned char>(with.categories.begin(), with.categories.begin() + (long)shown));
    EXPECT_EQ(without.re.fmt, std::vector<std::uint8_t>(shown, 0)) << "the control was not painted";
  }
  // Past the NUL the next line is coloured: its spans, cut to nothing in
  // the control, are not cut here.
  Coloured got;
  colour(cases[9].script, false, &got);
  EXPECT_EQ(got.categories[7], CAT_COMMENT);
  EXPECT_EQ(got.categories[21], CAT_IDENT);  // $me
}

// The run's own hooks see every span and category, and are its own again
// afterwards.
void count_span(void *ctx, int, int) { ++*static_cast<int *>(ctx); }
void count_category(void *ctx, int, int, int) { ++*static_cast<int *>(ctx); }

TEST(ColourScript, TheCallersHooksAreCalledAndKept) {
  std::string text = cases[2].script;
  ASSERT_EQ(text.substr(0, 4), "raw ");
  int spans = 0, categories = 0;
  t_colour_run run;
  run.span_hook = count_span;
  run.span_ctx = &spans;
  run.category_hook = count_category;
  run.category_ctx = &categories;
  colour_run(&run, text.data(), (int)text.size());
  const int want_spans = spans, want_categories = categories;
  ASSERT_GT(want_spans, want_categories);  // some spans in the default colours
  spans = categories = 0;
  std::vector<unsigned char> cat(text.size());
  ASSERT_EQ(colour_script(&run, text.data(), (int)text.size(), cat.data()), 0);
  EXPECT_EQ(spans, want_spans);
  EXPECT_EQ(categories, want_categories);
  EXPECT_EQ(run.span_hook, count_span);
  EXPECT_EQ(run.span_ctx, &spans);
  EXPECT_EQ(run.category_hook, count_category);
  EXPECT_EQ(run.category_ctx, &categories);
}

TEST(ColourScript, RefusesWhatColourRunRefuses) {
  std::string text = "echo x\r\n";
  std::vector<unsigned char> cat(text.size(), 7);
  t_colour_run run;
  EXPECT_EQ(colour_script(&run, nullptr, 3, cat.data()), -1);
  EXPECT_EQ(colour_script(&run, text.data(), -1, cat.data()), -1);
  EXPECT_EQ(cat, std::vector<unsigned char>(text.size(), 7)) << "nothing touched";
  EXPECT_EQ(colour_in_looks(&run, text.data(), (int)text.size(), nullptr), -1) << "no control";
}

// In looks, each position shows its category's look, or the text's.
TEST(ColourInLooks, EachPositionTakesItsCategorysLook) {
  t_looks looks;
  looks.text = {0x101010, 0xF0F0F0, 0};
  for (int k = 0; k < CAT_COUNT; k++)
    looks.category[k] = {(COLORREF)(0x010000 * (k + 1)), 0xF0F0F0, FX_ITALIC};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Coloured plain;
    colour(c.script, true, &plain);
    std::string text = c.script;
    t_richedit re;
    richedit_init(&re);
    wm_settext(&re, text.c_str());
    t_colour_run run;
    run.control = &re;
    ASSERT_EQ(colour_in_looks(&run, text.data(), (int)text.size(), &looks), 0);
    ASSERT_EQ(re.fmt.size(), re.text.size());
    for (std::size_t k = 0; k < re.text.size(); k++)
      EXPECT_EQ(richedit_format_at(&re, (int)k), look_of(looks, plain.categories[k])) << "byte " << k;
  }
}

}  // namespace
