// The line scanner: worked scripts, edge cases of tokenising, and inputs
// that must end cleanly.
#include <gtest/gtest.h>

#include "engine/trace.h"
#include "engine/engine.h"
#include "engine/state.h"
#include "engine/tables.h"
#include "test_support.h"

using namespace kelvara;

namespace {

using Strings = std::vector<std::string>;

// The suffix of a token is the scanner's state when the token reaches the classifier; a span is
// painted text with its colour number. The two lists differ on purpose: the braces, a and b are
// classified but leave no span, and ";" is a one-byte token whose span runs on to the line end.
TEST(Scanner, AliasWithConditionCallAndComment) {
  std::string text = crlf({"alias hi {", "  if (!%x) echo $upper(a,b)", "  ; done", "}"});
  // Offsets in the log depend on this size: the lines take 12, 29, 10 and 3 bytes, each with its
  // CR LF.
  ASSERT_EQ(text.size(), 54u);
  Coloured c = colour(text);
  EXPECT_EQ(c.tokens, (Strings{"alias@ST_TOP", "hi@ST_ALIAS", "{@ST_CMD", "if@ST_CMD", "%x@ST_PAREN",
                               "echo@ST_PAREN_END", "$upper@ST_ARGS", "a@ST_ARGS", "b@ST_ARGS", ";@ST_LINE",
                               "}@ST_LINE"}));
  EXPECT_EQ(c.spans, (Strings{"alias=32764", "hi=10223772", "if=7864320", "%x=255", "echo=64512",
                              "$upper=16515072", "; done=37632"}));
  // The nested scan of the arguments comes back with the index after ")". The second line starts
  // at 12 and holds 27 characters, so that is 39, its CR; br[1] is back at 0 because the call is
  // closed.
  EXPECT_NE(c.log.find("line to tok apr\xE9s i = 39 br[1] = 0"), std::string::npos);
  EXPECT_EQ(c.text, text);
}

// The first pass reads the whole line as a header, so echo is painted 127 like hello. The part
// after the last colon is then scanned again as a command, and echo is painted 64512. The order
// matters, as the later paint has to win.
TEST(Scanner, OneLineEventIsScannedTwice) {
  std::string text = crlf({"on 1:TEXT:hello:#:echo $nick"});
  ASSERT_EQ(text.size(), 30u);
  Coloured c = colour(text);
  EXPECT_EQ(c.tokens,
            (Strings{"on@ST_TOP", "TEXT@ST_ON", ":@ST_HEAD", "hello@ST_HEAD", ":@ST_HEAD", "#@ST_HEAD",
                     ":@ST_HEAD", "echo@ST_HEAD", "$nick@ST_HEAD", "echo@ST_CMD", "$nick@ST_ARGS"}));
  EXPECT_EQ(c.spans, (Strings{"on=32764", "TEXT=10223772", "hello=127", "#=127", "echo=127", "$nick=16515072",
                              "echo=64512", "$nick=16515072"}));
  EXPECT_EQ(text_colour(c.re, 3), def_color);  // the level field keeps the default
  // "on 1:TEXT:hello:#:" takes 18 bytes, so offset 18 is the e of echo, which must show the colour
  // of the second pass.
  EXPECT_EQ(text_colour(c.re, 18), (COLORREF)color_ref[CAT_COMMAND]);
}

// One row per tokenising rule: the tokens handed to the classifier.
TEST(Scanner, TokenisingRules) {
  // The text is a std::string because one row holds a NUL: its length, 17, is given, as a plain
  // literal would end at the NUL. Some rows hold both sides of a rule: after var, the comma in
  // "1,%b" splits the tokens and is dropped, while the one in "2, 3" stays in the token "2,".
  struct Row {
    const char *name;
    std::string text;
    Strings tokens;
  } rows[] = {
      {"tab belongs to the token",
       crlf({"alias a {", "\techo x", "}"}),
       {"alias@ST_TOP", "a@ST_ALIAS", "{@ST_CMD", "\techo@ST_CMD", "x@ST_ARGS", "}@ST_LINE"}},
      // (the trace log writes each LF as CR LF)
      {"LF alone ends no line",
       "alias a {\necho x\n}\n",
       {"alias@ST_TOP", "a@ST_ALIAS", "{\r\necho@ST_CMD", "x\r\n}\r\n@ST_CMD"}},
      {"lone CR swallows the next byte", "alias a\rxecho\r\n", {"alias@ST_TOP", "a@ST_ALIAS", "echo@ST_TOP"}},
      {"NUL ends token and line",
       std::string("alias a\0xecho b\r\n", 17),
       {"alias@ST_TOP", "a@ST_ALIAS", "echo@ST_TOP", "b@ST_TOP"}},
      {"no final line end", "alias a", {"alias@ST_TOP", "a@ST_ALIAS"}},
      {"me prefix passed over",
       crlf({"on me:1:JOIN:#:{", "}"}),
       {"on@ST_TOP", "JOIN@ST_ON", ":@ST_HEAD", "#@ST_HEAD", ":@ST_HEAD", "{@ST_HEAD", "}@ST_CMD"}},
      {"blank after level skips again",
       crlf({"on 1: TEXT:#:x"}),
       {"on@ST_TOP", "#@ST_ON", ":@ST_HEAD", "x@ST_HEAD", "x@ST_CMD"}},
      {"comma in header",
       crlf({"raw a,b:x {", "}"}),
       {"raw@ST_TOP", "a@ST_HEAD", "b@ST_HEAD", ":@ST_HEAD", "x@ST_HEAD", "{@ST_HEAD", "}@ST_CMD"}},
      {"comma in arguments",
       crlf({"alias q { echo a,b }"}),
       {"alias@ST_TOP", "q@ST_ALIAS", "{@ST_CMD", "echo@ST_CMD", "a,b@ST_ARGS", "}@ST_ARGS"}},
      {"comma in menu targets",
       crlf({"menu a,b {", "}"}),
       {"menu@ST_TOP", "a@ST_MENU", "b@ST_MENU", "{@ST_MENU", "}@ST_LINE"}},
      {"comma after var",
       crlf({"alias q { var %a 1,%b 2, 3 }"}),
       {"alias@ST_TOP", "q@ST_ALIAS", "{@ST_CMD", "var@ST_CMD", "%a@ST_ARGS", "1@ST_ARGS", "%b@ST_ARGS",
        "2,@ST_ARGS", "3@ST_ARGS", "}@ST_ARGS"}},
      {"menu dots skipped",
       crlf({"menu x {", "..Op:mode", "}"}),
       {"menu@ST_TOP", "x@ST_MENU", "{@ST_MENU", "Op@ST_LINE", ":@ST_ARGS", "mode@ST_ARGS", "}@ST_LINE"}},
      {"one ! skipped in brackets",
       crlf({"alias q { if (!!%x) halt }"}),
       {"alias@ST_TOP", "q@ST_ALIAS", "{@ST_CMD", "if@ST_CMD", "!%x@ST_PAREN", "halt@ST_PAREN_END",
        "}@ST_ARGS"}},
      {"identifier arguments",
       crlf({"alias q { echo $upper(a,b) c }"}),
       {"alias@ST_TOP", "q@ST_ALIAS", "{@ST_CMD", "echo@ST_CMD", "$upper@ST_ARGS", "a@ST_ARGS", "b@ST_ARGS",
        "c@ST_ARGS", "}@ST_ARGS"}},
      {"header colon ends the line",
       crlf({"on 1:TEXT:", "{", "}"}),
       {"on@ST_TOP", "TEXT@ST_ON", ":@ST_HEAD", "{@ST_TOP", "{@ST_CMD", "}@ST_CMD"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Coloured c = colour(r.text);
    EXPECT_EQ(c.tokens, r.tokens);
    // This compares by length, so the bytes after an embedded NUL count too.
    EXPECT_EQ(c.text, r.text);
  }
}

// Comments: how far each reaches.
TEST(Scanner, CommentReach) {
  // The text of a span shows where the comment stopped. "; note " keeps the blank before the pipe
  // because the comment ends at the pipe itself, and the echo behind it is painted as a command
  // again; after rem the pipe is part of the comment and echo gets no span.
  struct Row {
    const char *name;
    std::string text;
    Strings spans;
  } rows[] = {
      {"first on its line: to the line end, pipe included",
       crlf({"alias q {", "rem a | echo b", "}"}),
       {"alias=32764", "q=10223772", "rem a | echo b=37632"}},
      {"after a brace: to the line end",
       crlf({"alias q { ; note", "}"}),
       {"alias=32764", "q=10223772", "; note=37632"}},
      {"after a pipe: to the next pipe",
       crlf({"alias q { | ; note | echo b", "}"}),
       {"alias=32764", "q=10223772", "; note =37632", "echo=64512"}},
      {"in arguments: no comment",
       crlf({"alias q { echo a ; b", "}"}),
       {"alias=32764", "q=10223772", "echo=64512"}},
      {"at top level", crlf({"; top", "alias q"}), {"; top=37632", "alias=32764", "q=10223772"}},
      {"last line without line end", ";x y", {";x y=37632"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(colour(r.text).spans, r.spans);
  }
}

TEST(Scanner, ContinuationKeepsTheLineEndForTheNextStep) {
  // The line after "$&" starts a new line: b is a command word.
  Coloured c = colour(crlf({"alias q {", "echo a $&", "b", "}"}));
  // "$&" is handed over as an argument like any other, and b arrives in ST_LINE, not ST_ARGS: the
  // arguments of echo do not carry on across the line end.
  EXPECT_EQ(c.tokens, (Strings{"alias@ST_TOP", "q@ST_ALIAS", "{@ST_CMD", "echo@ST_CMD", "a@ST_ARGS",
                               "$&@ST_ARGS", "b@ST_LINE", "}@ST_LINE"}));
  // The first line takes 11 bytes and "echo a $&" takes 9, so 20 is the CR. The step after "$&"
  // starts on the line end and logs an empty token there, which shows that the continuation did
  // not consume it.
  EXPECT_NE(c.log.find("pas parse tok str[mse->i] = \r avec i = 20"), std::string::npos);
}

TEST(Scanner, SurplusAndMissingBracesKeepTheDepth) {
  // A surplus "}" takes the depth below 0: once a line leaves the top
  // level, it never returns there and "alias" is a command word.
  Coloured surplus = colour(crlf({"}", "%x", "alias a"}));
  // The "%x" line is needed between the two: it is still read at the top level, and the line after
  // it no longer is.
  EXPECT_EQ(surplus.tokens, (Strings{"}@ST_TOP", "%x@ST_TOP", "alias@ST_LINE", "a@ST_ARGS"}));
  EXPECT_EQ(surplus.spans, (Strings{"%x=255", "alias=64512"}));
  // The open brace carries its depth over the line end, so the second alias is painted as a
  // command (64512) and b does not get the name colour 10223772.
  Coloured missing = colour(crlf({"alias a {", "alias b"}));
  EXPECT_EQ(missing.spans, (Strings{"alias=32764", "a=10223772", "alias=64512"}));
}

TEST(Scanner, TextIsUnchangedAndSecondRunIdentical) {
  std::string text =
      crlf({"alias x {", "  if ($1 == a) && (%b) { echo $left($1,2) | halt }", "  var %a = 1,%b = 2", "}",
            "on *:TEXT:*:#:msg $chan $iif(a,b,c)", "menu nicklist {", "  .Whois:whois $1", "}"});
  Coloured a = colour(text);
  Coloured b = colour(text);
  EXPECT_EQ(a.text, text);
  // The log records the state and both depths with each token, so equal logs mean the same path
  // through the text, not just the same colours. Anything left over from the first run would show
  // here.
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.re.fmt, b.re.fmt);
}

TEST(Scanner, ColonAfterLevelFieldIsSteppedOver) {
  Coloured c = colour(crlf({"on 1::TEXT:#:echo hi"}));
  // TEXT is still found as the event behind the doubled colon, whereas a blank in that place, as
  // in "on 1: TEXT", makes the scanner skip TEXT as well.
  EXPECT_EQ(c.tokens, (Strings{"on@ST_TOP", "TEXT@ST_ON", ":@ST_HEAD", "#@ST_HEAD", ":@ST_HEAD",
                               "echo@ST_HEAD", "hi@ST_HEAD", "echo@ST_CMD", "hi@ST_ARGS"}));
}

TEST(Scanner, UnclosedCallEndsTheRunAtTheTextEnd) {
  Coloured c = colour("alias a { echo $f(x");
  // The nested scan reaches the end: no line after its last token, log closed.
  std::string tail = "str = x - state : 1 - br[0] = 0 - br[1] = 1 - menu : 0 if : 0\r\n";
  // Without this guard a log shorter than the tail would make the unsigned subtraction below wrap,
  // and substr would throw instead of reporting a failure.
  ASSERT_GE(c.log.size(), tail.size());
  // br[1] = 1 says the bracket of $f is still open. As the log must end with this line, a closing
  // "line to tok" entry after it fails the test.
  EXPECT_EQ(c.log.substr(c.log.size() - tail.size()), tail);
}

TEST(Scanner, LookAheadBeyond127Blanks) {
  // 200 blanks between "if" and "(": the condition is still bracketed.
  Coloured c = colour(crlf({"alias a {", "if" + std::string(200, ' ') + "(%x) echo y", "}"}));
  // %x in ST_PAREN and echo in ST_PAREN_END show that the "(" was found across the blanks;
  // otherwise the condition would be read as plain arguments.
  EXPECT_EQ(c.tokens, (Strings{"alias@ST_TOP", "a@ST_ALIAS", "{@ST_CMD", "if@ST_CMD", "%x@ST_PAREN",
                               "echo@ST_PAREN_END", "y@ST_ARGS", "}@ST_LINE"}));
}

}  // namespace
