// The control model and span styling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/colortext.h"
#include "kelvara/colours.h"
#include "kelvara/richedit.h"
#include "kelvara/runs.h"
#include "engine/state.h"
#include "engine/tables.h"

using namespace kelvara;

namespace {

TEST(SpanStyling, FormatRecordForStyleBits) {
  struct {
    char format;
    unsigned mask, effects;
  } rows[] = {
      {0, 0x44000000u, 0xBBFFFFFAu},
      {FMT_BOLD, 0x44000001u, 0xBBFFFFFBu},
      {FMT_UNDERLINE, 0x44000004u, 0xBBFFFFFEu},
      {0x1E, 0x4400000Fu, 0xBBFFFFFFu},
      {(char)0xE1, 0x44000000u, 0xBBFFFFFAu},  // bits outside the four are ignored
  };
  for (auto r : rows) {
    CHARFORMAT2 cf;
    fill_cf(&cf, 0x123456, 0x654321, r.format);
    EXPECT_EQ(cf.cbSize, 84u);
    EXPECT_EQ(cf.dwMask, r.mask) << (int)r.format;
    EXPECT_EQ(cf.dwEffects, r.effects) << (int)r.format;
    EXPECT_EQ(cf.crTextColor, 0x123456u);
    EXPECT_EQ(cf.crBackColor, 0x654321u);
  }
  CHARFORMAT2 cf;
  fill_cf(&cf, (COLORREF)-1, (COLORREF)-1, 0);
  EXPECT_EQ(cf.crTextColor, def_color);
  EXPECT_EQ(cf.crBackColor, def_bcolor);
  fill_cf(&cf, 0, 0, 0);  // 0 is black, not the default
  EXPECT_EQ(cf.crBackColor, 0u);
}

struct Control : ::testing::Test {
  t_richedit re;
  t_colour_run run;  // paints re through ColorText
  void SetUp() override {
    richedit_init(&re);
    run.control = &re;
  }
  t_format at(int pos) { return richedit_format_at(&re, pos); }
};

TEST_F(Control, PaintedTwiceLaterColoursWinEffectsAccumulate) {
  wm_settext(&re, "abcdefgh");
  ColorText(1, 5, 0x0000FF, (COLORREF)-1, FMT_BOLD, &run);
  ColorText(3, 7, 0x00FF00, 0x111111, FMT_ITALIC, &run);
  EXPECT_EQ(at(0), (t_format{def_color, def_bcolor, 0}));
  EXPECT_EQ(at(1), (t_format{0x0000FF, 0xFFFFFF, FX_BOLD}));
  EXPECT_EQ(at(3), (t_format{0x00FF00, 0x111111, FX_BOLD | FX_ITALIC}));
  EXPECT_EQ(at(6), (t_format{0x00FF00, 0x111111, FX_ITALIC}));
  EXPECT_EQ(at(7), (t_format{def_color, def_bcolor, 0}));
  EXPECT_EQ(re.sel_min, 3);  // the selection rests on the last span
  EXPECT_EQ(re.sel_max, 7);
}

TEST_F(Control, ColourOnlyWithItsMaskBitAndAutoColours) {
  wm_settext(&re, "abc");
  ColorText(0, 3, 0x0000FF, 0x00FF00, 0, &run);
  CHARFORMAT2 cf{};
  cf.cbSize = 84;
  cf.dwMask = CFM_BACKCOLOR;
  cf.crTextColor = 0x123456;  // not in the mask: ignored
  cf.crBackColor = 0x222222;
  em_setsel(&re, 0, 1);
  em_setcharformat(&re, SCF_SELECTION, &cf);
  EXPECT_EQ(at(0), (t_format{0x0000FF, 0x222222, 0}));
  cf.dwMask = CFM_COLOR;
  cf.dwEffects = CFE_AUTOCOLOR;
  em_setsel(&re, 1, 2);
  em_setcharformat(&re, SCF_SELECTION, &cf);
  EXPECT_EQ(at(1), (t_format{def_color, 0x00FF00, 0}));
  cf.cbSize = 60;  // a record of the wrong size is not taken
  em_setsel(&re, 2, 3);
  EXPECT_EQ(em_setcharformat(&re, SCF_SELECTION, &cf), 0);
  EXPECT_EQ(at(2), (t_format{0x0000FF, 0x00FF00, 0}));
}

TEST_F(Control, SelectionIsClampedToTheText) {
  wm_settext(&re, "abcd");
  struct {
    int min, max, want_min, want_max;
  } rows[] = {
      {1, 3, 1, 3}, {2, 100, 2, 4}, {-5, 2, 0, 2}, {0, -1, 0, 4}, {3, 1, 1, 3}, {9, 9, 4, 4},
  };
  for (auto r : rows) {
    em_setsel(&re, r.min, r.max);
    EXPECT_EQ(re.sel_min, r.want_min);
    EXPECT_EQ(re.sel_max, r.want_max);
  }
  ColorText(2, 100, 0x0000FF, (COLORREF)-1, 0, &run);  // painting past the end stops at it
  EXPECT_EQ(at(3).text, 0x0000FFu);
  EXPECT_EQ(re.fmt.size(), 4u);
}

TEST_F(Control, EmptySpanChangesNothing) {
  wm_settext(&re, "abcd");
  ColorText(2, 2, 0x0000FF, (COLORREF)-1, 0, &run);
  EXPECT_EQ(richedit_runs(&re).size(), 1u);
}

TEST_F(Control, ShowsOnlyTheTextBeforeTheFirstNul) {
  const char text[] = "ab\0cd";
  wm_settext(&re, text);
  EXPECT_EQ(re.text, "ab");
  ColorText(0, 5, 0x0000FF, (COLORREF)-1, 0, &run);
  EXPECT_EQ(re.fmt.size(), 2u);
}

TEST_F(Control, DefaultFormatAndRedrawHook) {
  CHARFORMAT2 cf{};
  cf.cbSize = 84;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_WEIGHT;
  std::strcpy(cf.szFaceName, "verdana");
  cf.yHeight = 160;
  cf.wWeight = 40;
  em_setcharformat(&re, SCF_DEFAULT, &cf);
  EXPECT_EQ(re.face, "verdana");
  EXPECT_EQ(re.height, 160);
  EXPECT_EQ(re.weight, 40);

  int calls = 0;
  re.on_redraw = [](t_richedit *, void *arg) { ++*(int *)arg; };
  re.on_redraw_arg = &calls;
  wm_setredraw(&re, 0);
  wm_settext(&re, "x");
  EXPECT_EQ(calls, 0);
  wm_setredraw(&re, 1);
  EXPECT_EQ(calls, 1);
}

// Many spans, short and long, over formats already mixed: every position
// ends as painting it alone, span by span, would leave it. Short selections
// of one format are painted at once and others run by run, so both meet here.
TEST_F(Control, SpansOverMixedFormatsMatchPaintingEachPosition) {
  std::string text(40, 'x');
  wm_settext(&re, text.c_str());
  std::vector<t_format> want(text.size(), t_format{def_color, def_bcolor, 0});
  const COLORREF colours[] = {(COLORREF)-1, 0x0000FF, 0x00FF00, 0x123456};
  const char styles[] = {0, FMT_BOLD, FMT_ITALIC | FMT_STRIKEOUT, FMT_UNDERLINE};
  unsigned seed = 7;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int k = 0; k < 2000; k++) {
    int min = (int)next(44) - 2, max = min + (int)next(k % 3 ? 18 : 30);
    COLORREF c = colours[next(4)], b = colours[next(4)];
    char fx = styles[next(4)];
    ColorText(min, max, c, b, fx, &run);
    int end = max == -1 ? (int)text.size() : max;  // -1 as the end selects to the text's end
    for (int pos = std::max(min, 0); pos < std::min(end, (int)text.size()); pos++) {
      want[(std::size_t)pos].text = c == (COLORREF)-1 ? def_color : c;
      want[(std::size_t)pos].back = b == (COLORREF)-1 ? def_bcolor : b;
      want[(std::size_t)pos].effects |=
          (std::uint8_t)((fx & FMT_BOLD ? FX_BOLD : 0) | (fx & FMT_ITALIC ? FX_ITALIC : 0) |
                         (fx & FMT_UNDERLINE ? FX_UNDERLINE : 0) | (fx & FMT_STRIKEOUT ? FX_STRIKEOUT : 0));
    }
    for (int pos = 0; pos < (int)text.size(); pos++)
      ASSERT_EQ(at(pos), want[(std::size_t)pos]) << "span " << k << " at " << pos;
  }
}

// Buffers grow with a new allocation (large ones with huge pages asked
// for); the text given may be the control's own.
TEST_F(Control, SetTextGrowsShrinksAndTakesItsOwnText) {
  const std::string texts[] = {"ab", std::string(5 << 20, 'x'), "cd", std::string(6 << 20, 'y')};
  for (const std::string &t : texts) {
    ColorText(0, 1, 0x0000FF, (COLORREF)-1, 0, &run);  // painted before: forgotten
    wm_settext(&re, t.c_str());
    ASSERT_EQ(re.text, t);
    ASSERT_EQ(re.fmt.size(), t.size());
    EXPECT_EQ(re.formats.size(), 1u);
    EXPECT_EQ(richedit_runs(&re).size(), 1u);
  }
  wm_settext(&re, re.text.c_str());
  EXPECT_EQ(re.text, texts[3]);
  ColorText(2, 4, 0x0000FF, (COLORREF)-1, 0, &run);
  EXPECT_EQ(at(3).text, 0x0000FFu);
}

// Room made ahead (on another thread, in the renderer) changes nothing
// shown: a painted text keeps its formats, and a text of the size reserved
// is set in that room.
TEST_F(Control, ReservingRoomKeepsWhatIsShown) {
  wm_settext(&re, "abcdefgh");
  ColorText(2, 5, 0x0000FF, (COLORREF)-1, FMT_BOLD, &run);
  const std::vector<std::uint8_t> before = re.fmt;
  richedit_reserve(&re, 3 << 20);
  EXPECT_EQ(re.fmt, before);
  EXPECT_EQ(re.text, "abcdefgh");
  EXPECT_EQ(at(3), (t_format{0x0000FF, 0xFFFFFF, FX_BOLD}));
  const std::uint8_t *room = re.fmt.data();
  std::string big(3 << 20, 'z');
  wm_settext(&re, big.c_str());
  EXPECT_EQ(re.fmt.data(), room);
  EXPECT_EQ(richedit_runs(&re).size(), 1u);
  richedit_reserve(&re, 16);  // less than there is: nothing to do
  EXPECT_EQ(re.fmt.data(), room);
}

// The table holds FORMAT_SLOTS distinct formats; a request for one more is
// refused, counted, and leaves the positions as they were (through ColorText
// as well, which goes on), while formats already in the table are still
// given. A new text starts with an empty table and no refusal.
TEST_F(Control, FormatPastAFullTableIsRefused) {
  auto paint = [this](int pos, COLORREF colour) {
    CHARFORMAT2 cf;
    fill_cf(&cf, colour, (COLORREF)-1, 0);
    em_setsel(&re, pos, pos + 1);
    return em_setcharformat(&re, SCF_SELECTION, &cf);
  };
  std::string text(FORMAT_SLOTS + 40, 'x');
  wm_settext(&re, text.c_str());
  for (int k = 1; k < FORMAT_SLOTS; k++) ASSERT_EQ(paint(k, (COLORREF)k), 1);  // with the default: full
  EXPECT_EQ(re.refused, 0);
  EXPECT_EQ(paint(FORMAT_SLOTS, 0x00ABCDEF), 0);
  EXPECT_EQ(re.refused, 1);
  EXPECT_EQ(at(FORMAT_SLOTS), (t_format{def_color, def_bcolor, 0}));
  EXPECT_EQ(ColorText(FORMAT_SLOTS, FORMAT_SLOTS + 30, 0x00ABCDEF, (COLORREF)-1, 0, &run), 1);
  EXPECT_EQ(re.refused, 2);
  EXPECT_EQ(at(FORMAT_SLOTS + 20), (t_format{def_color, def_bcolor, 0}));
  EXPECT_EQ(paint(FORMAT_SLOTS, 7), 1);
  EXPECT_EQ(at(FORMAT_SLOTS).text, 7u);
  EXPECT_EQ(re.formats.size(), (std::size_t)FORMAT_SLOTS);
  wm_settext(&re, text.c_str());
  EXPECT_EQ(re.refused, 0);
  EXPECT_EQ(paint(0, 0x00ABCDEF), 1);
  EXPECT_EQ(at(0).text, 0x00ABCDEFu);
}

// Painting under a record's name gives what painting with the record gives:
// the same formats at every position, the same table, the same refusals,
// for short spans (painted a word at a time), long ones, spans over mixed
// formats and spans at the text's end. A name stands for another record
// once the text is set again, and a table filled ahead refuses alike.
TEST_F(Control, NamedRecordsPaintAsTheRecordsThemselves) {
  t_richedit plain;
  richedit_init(&plain);
  unsigned seed = 11;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const COLORREF colours[] = {(COLORREF)-1, 0x0000FF, 0x00FF00, 0x123456, 0x00ABCD};
  const char styles[] = {0, FMT_BOLD, FMT_ITALIC | FMT_STRIKEOUT, FMT_UNDERLINE};
  for (int text_no = 0; text_no < 3; text_no++) {
    std::string text((std::size_t)(37 + 20 * text_no), 'x');
    wm_settext(&re, text.c_str());
    wm_settext(&plain, text.c_str());
    // The third text starts with a table one short of full.
    for (int k = 1; text_no == 2 && k < FORMAT_SLOTS - 1; k++) {
      CHARFORMAT2 cf;
      fill_cf(&cf, (COLORREF)(0x100000 + k), (COLORREF)-1, 0);
      ASSERT_EQ(richedit_add_format(&re, &cf), richedit_add_format(&plain, &cf));
    }
    // Each text gives the names other records.
    std::vector<CHARFORMAT2> records(6);
    for (CHARFORMAT2 &cf : records) fill_cf(&cf, colours[next(5)], colours[next(5)], styles[next(4)]);
    for (int k = 0; k < 3000; k++) {
      int name = (int)next((unsigned)records.size());
      int min = (int)next((unsigned)text.size() + 2) - 1, max = min + (int)next(k % 4 ? 10 : 30);
      em_setsel(&re, min, max);
      em_setsel(&plain, min, max);
      int got = em_setcharformat_named(&re, &records[(std::size_t)name], k % 50 ? name : FORMAT_NAMES);
      ASSERT_EQ(got, em_setcharformat(&plain, SCF_SELECTION, &records[(std::size_t)name])) << k;
      ASSERT_EQ(re.fmt, plain.fmt) << "text " << text_no << ", span " << k;
      ASSERT_EQ(re.formats, plain.formats) << "text " << text_no << ", span " << k;
      ASSERT_EQ(re.refused, plain.refused);
    }
    if (text_no == 2) {
      EXPECT_GT(re.refused, 0);
    }
  }
}

// A text given away is kept without a copy unless it holds a NUL; either
// way the control ends as wm_settext leaves it.
TEST_F(Control, SetTextTakesATextWithoutNul) {
  ColorText(0, 1, 0x0000FF, (COLORREF)-1, 0, &run);  // painted before: forgotten
  std::string text(3 << 20, 'x');
  const char *buffer = text.data();
  ASSERT_EQ(wm_settext_take(&re, &text), 1);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(re.text.data(), buffer);
  EXPECT_EQ(re.fmt.size(), (std::size_t)3 << 20);
  EXPECT_EQ(re.formats.size(), 1u);
  EXPECT_EQ(richedit_runs(&re).size(), 1u);

  std::string with_nul("ab\0cd", 5);
  ASSERT_EQ(wm_settext_take(&re, &with_nul), 0);
  EXPECT_EQ(with_nul, std::string("ab\0cd", 5));
  EXPECT_EQ(re.text, "ab");
  EXPECT_EQ(re.fmt.size(), 2u);
}

TEST_F(Control, RunsCoverTheTextWithoutGaps) {
  wm_settext(&re, "0123456789");
  ColorText(2, 4, 0x0000FF, (COLORREF)-1, 0, &run);
  ColorText(4, 6, 0x0000FF, (COLORREF)-1, 0, &run);  // same format: one run with 2..4
  ColorText(8, 9, 0x00FF00, (COLORREF)-1, FMT_STRIKEOUT, &run);
  auto runs = richedit_runs(&re);
  ASSERT_EQ(runs.size(), 5u);
  int expect[][2] = {{0, 2}, {2, 6}, {6, 8}, {8, 9}, {9, 10}};
  for (std::size_t k = 0; k < runs.size(); k++) {
    EXPECT_EQ(runs[k].start, expect[k][0]);
    EXPECT_EQ(runs[k].end, expect[k][1]);
  }
  EXPECT_EQ(colour_hex(0x00FC0000), "0000FC");
  EXPECT_EQ(colour_hex(0x000000FF), "FF0000");
}

}  // namespace
