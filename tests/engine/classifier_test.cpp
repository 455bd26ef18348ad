// The token classifier's rule chain on whole scripts.
#include <gtest/gtest.h>

#include "engine/state.h"
#include "engine/tables.h"
#include "test_support.h"

using namespace kelvara;

namespace {

using Strings = std::vector<std::string>;

// The event's header is followed by a command instead of a brace, so that command is read twice:
// first as part of the header, then again from "msg" as a command. Both passes are expected below,
// which is why "msg", "$chan" and "hello" are listed twice for the event line.
TEST(Classifier, AliasMenuAndEventScript) {
  std::string text = crlf({"alias -l greet {", "  echo -a Hello $1 %name", "  ; note", "}", "menu nicklist {",
                           "  Whois:whois $1", "}", "on *:TEXT:hi*:#:msg $chan hello"});
  Coloured c = colour(text);
  // The state after "@" is the one on entry, before the token has changed it: "greet" moves
  // ST_ALIAS on, so the "{" behind it is met in ST_CMD. A comment gives one token, its ";", and
  // the "*:" after "on" gives none.
  EXPECT_EQ(c.tokens,
            (Strings{"alias@ST_TOP",  "-l@ST_ALIAS",   "greet@ST_ALIAS",   "{@ST_CMD",      "echo@ST_CMD",
                     "-a@ST_ARGS",    "Hello@ST_ARGS", "$1@ST_ARGS",       "%name@ST_ARGS", ";@ST_LINE",
                     "}@ST_LINE",     "menu@ST_TOP",   "nicklist@ST_MENU", "{@ST_MENU",     "Whois@ST_LINE",
                     ":@ST_ARGS",     "whois@ST_ARGS", "$1@ST_ARGS",       "}@ST_LINE",     "on@ST_TOP",
                     "TEXT@ST_ON",    ":@ST_HEAD",     "hi*@ST_HEAD",      ":@ST_HEAD",     "#@ST_HEAD",
                     ":@ST_HEAD",     "msg@ST_HEAD",   "$chan@ST_HEAD",    "hello@ST_HEAD", "msg@ST_CMD",
                     "$chan@ST_ARGS", "hello@ST_ARGS"}));
  // The number is the text colour as a decimal COLORREF, with blue in the high byte: 16515072 is
  // 0x00FC0000, a blue. Words that are not painted, such as "-l", "Hello" and the braces, have no
  // entry. The last "hello" has one because the re-scan must replace its header colour 127 with 0.
  EXPECT_EQ(c.spans, (Strings{"alias=32764",    "greet=10223772", "echo=64512",  "$1=16515072",
                              "%name=255",      "; note=37632",   "menu=32764",  "nicklist=10223772",
                              "Whois=11391915", "whois=64512",    "$1=16515072", "on=32764",
                              "TEXT=10223772",  "hi*=127",        "#=127",       "msg=127",
                              "$chan=16515072", "hello=127",      "msg=64512",   "$chan=16515072",
                              "hello=0"}));
  // The menu phase on entry of "Whois", ":", "whois", "$1" and "}".
  for (const char *line : {"str = Whois - state : 0 - br[0] = 1 - br[1] = 0 - menu : 1",
                           "str = : - state : 1 - br[0] = 1 - br[1] = 0 - menu : 1",
                           "str = whois - state : 1 - br[0] = 1 - br[1] = 0 - menu : 2",
                           "str = $1 - state : 1 - br[0] = 1 - br[1] = 0 - menu : 3",
                           "str = } - state : 0 - br[0] = 1 - br[1] = 0 - menu : 1"})
    EXPECT_NE(c.log.find(line), std::string::npos) << line;
  // The last "hello" ends in the default colours after its header colour.
  EXPECT_EQ(text_colour(c.re, (int)text.size() - 7), def_color);
}

// One row per rule of the chain that the script above leaves out.
TEST(Classifier, RulesByCase) {
  // A row compares spans and not tokens, so a rule that leaves a word unpainted shows as a missing
  // entry: "dialog -l d {" gives "dialog" and "d" but nothing for "-l".
  struct Row {
    const char *name;
    std::string text;
    Strings spans;
  } rows[] = {
      {"definition words in any case",
       crlf({"RAW 1:{", "}", "Ctcp *:X:{", "}", "DIALOG d", "Alias a"}),
       {"RAW=32764", "1=127", "Ctcp=32764", "*=127", "X=127", "DIALOG=32764", "d=10223772", "Alias=32764",
        "a=10223772"}},
      {"definition word inside a body is a command",
       crlf({"alias a {", "on x", "}"}),
       {"alias=32764", "a=10223772", "on=64512"}},
      {"dollar-ampersand alone vs longer",
       crlf({"alias a { echo $& $&x }"}),
       {"alias=32764", "a=10223772", "echo=64512", "$&=16515072", "$&x=16515072"}},
      {"switch after dialog", crlf({"dialog -l d {", "}"}), {"dialog=32764", "d=10223772"}},
      {"window and label",
       crlf({"alias a {", ":next", "@win", "}"}),
       {"alias=32764", "a=10223772", ":next=16776960", "@win=16711935"}},
      {"colon word as menu target and argument",
       crlf({"menu :x {", "}", "alias a { echo :y }"}),
       {"menu=32764", ":x=10223772", "alias=32764", "a=10223772", "echo=64512"}},
      {"brace-led words",
       crlf({"alias a { {x", "echo", "{y", "}z", "}"}),
       {"alias=32764", "a=10223772", "echo=64512", "{y=64512"}},
      {"keywords set their states",
       crlf({"alias a {", "ELSE echo x", "goto b", "}"}),
       {"alias=32764", "a=10223772", "ELSE=7864320", "echo=64512", "goto=7864320"}},
      {"comment word after a menu colon is a command",
       crlf({"menu m {", "x:rem y", "}"}),
       {"menu=32764", "m=10223772", "x=11391915", "rem=64512"}},
      {"else as a menu command",
       crlf({"menu m {", "x:else echo y", "}"}),
       {"menu=32764", "m=10223772", "x=11391915", "else=7864320", "echo=64512"}},
      {"value token after on keeps the event name next",
       crlf({"on 1:$x:TEXT:#:{", "}"}),
       {"on=32764", "$x=16515072", "TEXT=10223772", "#=127"}},
      {"brace in a menu label starts its command",
       crlf({"menu m {", "a { echo b }", "}"}),
       {"menu=32764", "m=10223772", "a=11391915", "echo=64512"}},
  };
  for (const Row &r : rows) {
    // A failed EXPECT_EQ lets the loop go on, so the row's name is needed in the message to tell
    // which rule broke.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(colour(r.text).spans, r.spans);
  }
}

TEST(Classifier, RescanKeepsPunctuationColoursAndResetsPlainWords) {
  // ":" and braces are not styled again in the re-scan; "x" loses its header colour.
  Coloured c = colour(crlf({"raw 1:*:echo x | y"}));
  // In the first pass "echo" and "x" take the header's 127, but the pipe already turns "y" into a
  // command (64512). The re-scan begins behind the last colon, so "1" and "*" keep their 127; it
  // then paints "y" the same colour a second time, hence its two equal entries.
  EXPECT_EQ(c.spans, (Strings{"raw=32764", "1=127", "*=127", "echo=127", "x=127", "y=64512", "echo=64512",
                              "x=0", "y=64512"}));
}

TEST(Classifier, RescanStylesWordAfterConditionTwice) {
  Coloured c = colour(crlf({"raw 1:*:if (%a) halt2"}));
  // "halt2" is painted three times: 127 in the header, then in the re-scan 0 as a plain word and
  // 64512 as the command after the condition. The order matters, since the later paint is what
  // stays visible.
  EXPECT_EQ(c.spans, (Strings{"raw=32764", "1=127", "*=127", "if=127", "%a=255", "halt2=127", "if=7864320",
                              "%a=255", "halt2=0", "halt2=64512"}));
  // The word starts at offset 16, so 17 is its "a". This checks the colour left in the control,
  // where the list above checks the calls that led to it.
  EXPECT_EQ(text_colour(c.re, 17), (COLORREF)color_ref[CAT_COMMAND]);
}

}  // namespace
