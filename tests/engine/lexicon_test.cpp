// Colour tables and token predicates.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "engine/predicates.h"
#include "engine/state.h"
#include "engine/tables.h"

using namespace kelvara;

namespace {

// Expected values are COLORREF numbers in decimal, laid out as 0x00BBGGRR with red in the low
// byte: 255 is pure red, and 16515072 is 0xFC0000, a blue of 252. Several categories share a
// colour on purpose of the table, so a colour alone does not identify its category.
TEST(Tables, ColoursAsTheTracePrintsThem) {
  struct {
    int cat;
    int decimal;
  } rows[] = {
      {CAT_IDENT, 16515072},       {CAT_VAR, 255},
      {CAT_WINDOW, 16711935},      {CAT_COMMAND, 64512},
      {CAT_LABEL, 16776960},       {CAT_ON, 32764},
      {CAT_EVENT_NAME, 10223772},  {CAT_EVENT_HEAD, 127},
      {CAT_COMMENT, 37632},        {CAT_MENU_LABEL, 11391915},
      {CAT_KEYWORD, 7864320},      {CAT_DIALOG, 32764},
      {CAT_MENU, 32764},           {CAT_ALIAS, 32764},
      {CAT_DIALOG_NAME, 10223772}, {CAT_MENU_TARGET, 10223772},
      {CAT_ALIAS_NAME, 10223772},  {CAT_RAW, 32764},
      {CAT_CTCP, 32764},
  };
  for (auto r : rows) {
    EXPECT_EQ(color_ref[r.cat], r.decimal) << "category " << r.cat;
    EXPECT_EQ(bcolor_ref[r.cat], -1);
    EXPECT_EQ(format_ref[r.cat], 0);
  }
  EXPECT_EQ(def_color, 0x000000u);
  EXPECT_EQ(def_bcolor, 0xFFFFFFu);
}

// The three sigil predicates look only at the first byte, so a lone "$" counts and "a$b" does not.
// The others need the whole token to match: "{x", "}}" and "&&&" give 0. The empty token must give
// 0 everywhere.
TEST(Predicates, SigilsAndOneByteTokens) {
  struct {
    const char *tok;
    int ident, var, win, pipe, acc_g, acc_d, comb;
  } rows[] = {
      {"$", 1, 0, 0, 0, 0, 0, 0},    {"$nick", 1, 0, 0, 0, 0, 0, 0}, {"%", 0, 1, 0, 0, 0, 0, 0},
      {"@win", 0, 0, 1, 0, 0, 0, 0}, {"a$b", 0, 0, 0, 0, 0, 0, 0},   {"", 0, 0, 0, 0, 0, 0, 0},
      {"|", 0, 0, 0, 1, 0, 0, 0},    {"||", 0, 0, 0, 0, 0, 0, 1},    {"&&", 0, 0, 0, 0, 0, 0, 1},
      {"&&&", 0, 0, 0, 0, 0, 0, 0},  {"|||", 0, 0, 0, 0, 0, 0, 0},   {"{", 0, 0, 0, 0, 1, 0, 0},
      {"}", 0, 0, 0, 0, 0, 1, 0},    {"{x", 0, 0, 0, 0, 0, 0, 0},    {"}}", 0, 0, 0, 0, 0, 0, 0},
      {"AND", 0, 0, 0, 0, 0, 0, 0},
  };
  for (auto r : rows) {
    SCOPED_TRACE(r.tok);
    // Comparing with an int pins the result to exactly 0 or 1; another non-zero value for true
    // would fail.
    EXPECT_EQ(is_ident(r.tok), r.ident);
    EXPECT_EQ(is_var(r.tok), r.var);
    EXPECT_EQ(is_win(r.tok), r.win);
    EXPECT_EQ(is_pipe(r.tok), r.pipe);
    EXPECT_EQ(is_acc_g(r.tok), r.acc_g);
    EXPECT_EQ(is_acc_d(r.tok), r.acc_d);
    EXPECT_EQ(is_ifcomb(r.tok), r.comb);
  }
}

TEST(Predicates, GotoLabelByState) {
  // The loop relies on the states being consecutive integers from ST_TOP to ST_BARE_END; a state
  // numbered outside that range would go untested.
  for (int state = ST_TOP; state <= ST_BARE_END; state++) {
    int admits = (state == ST_LINE || state == ST_CMD || state == ST_BARE_LHS);
    EXPECT_EQ(is_goto(":next", state), admits) << state;
    // A label needs at least one byte after its colon, and the colon must come first, whatever the
    // state.
    EXPECT_EQ(is_goto(":", state), 0) << state;
    EXPECT_EQ(is_goto("next:", state), 0) << state;
  }
}

TEST(Predicates, DefinitionWordsOnlyAtTopInAnyCase) {
  struct {
    int (*test)(const char *, int);
    const char *word, *upper, *mixed, *longer;
  } rows[] = {
      {is_eventdef, "on", "ON", "oN", "once"},
      {is_raw, "raw", "RAW", "rAw", "raws"},
      {is_ctcp, "ctcp", "CTCP", "Ctcp", "ctcpx"},
      {is_dialogdef, "dialog", "DIALOG", "DiaLog", "dialogs"},
      {is_aliasdef, "alias", "ALIAS", "aLIAS", "aliases"},
      {is_menudef, "menu", "MENU", "MeNu", "menus"},
  };
  for (auto r : rows) {
    SCOPED_TRACE(r.word);
    for (int state = ST_TOP; state <= ST_BARE_END; state++) {
      int top = (state == ST_TOP);
      EXPECT_EQ(r.test(r.word, state), top);
      EXPECT_EQ(r.test(r.upper, state), top);
      EXPECT_EQ(r.test(r.mixed, state), top);
      // A definition word followed by more letters must not match, so comparing just the first
      // letters would fail here.
      EXPECT_EQ(r.test(r.longer, state), 0);
    }
    EXPECT_EQ(r.test(r.word + 1, ST_TOP), 0);  // a letter missing
  }
}

TEST(Predicates, EveryKeywordInAnyCaseAndNothingElse) {
  const char *words[] = {"if",     "elseif", "else", "while",   "var",
                         "return", "goto",   "halt", "haltdef", "continue"};
  // This pins the table's order as well as its words. The local list needs at least KEY_WORD_COUNT
  // entries, because k indexes both.
  for (int k = 0; k < KEY_WORD_COUNT; k++) EXPECT_STREQ(key_word[k], words[k]);
  for (const char *w : words) {
    // For "else" these are "elsex" and "els". No variant may itself be a keyword, which matters
    // when adding a word.
    std::string upper = w, prefix = std::string(w) + "x", cut(w, std::strlen(w) - 1);
    // The cast keeps a negative char from reaching toupper, where it would be undefined behaviour.
    for (auto &ch : upper) ch = (char)std::toupper((unsigned char)ch);
    EXPECT_EQ(is_keyword(w), 1) << w;
    EXPECT_EQ(is_keyword(upper.c_str()), 1) << upper;
    EXPECT_EQ(is_keyword(prefix.c_str()), 0) << prefix;
    EXPECT_EQ(is_keyword(cut.c_str()), 0) << cut;
  }
  EXPECT_EQ(is_keyword(""), 0);
  EXPECT_EQ(is_keyword("\xC9LSE"), 0);  // only ASCII letters fold
}

TEST(Predicates, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(str_icmp("ALIAS", "alias"), 0);
  // These bytes also differ by just 0x20, like an ASCII letter pair, yet must stay distinct.
  EXPECT_NE(str_icmp("\xE9", "\xC9"), 0);
  EXPECT_NE(str_icmp("[", "{"), 0);  // '[' and '{' differ by the case bit but are no letters
  EXPECT_NE(str_cmp("$&", "$&x"), 0);
  EXPECT_EQ(str_cmp("&&", "&&"), 0);
}

}  // namespace
