// Block rules and condition tracking.
#include <gtest/gtest.h>

#include "engine/state.h"
#include "engine/tables.h"
#include "test_support.h"

using namespace kelvara;

namespace {

using Strings = std::vector<std::string>;

// "if : N" of each classifier trace line: exclif on entry.
static Strings exclif_on_entry(const std::string &log) {
  Strings out;
  std::size_t pos = 0;
  // Matches are taken in log order, so the result lines up index by index with the token list of
  // the same run. A log without the marker gives an empty list.
  while ((pos = log.find(" if : ", pos)) != std::string::npos) {
    // The marker " if : " is six characters long, so pos + 6 is the value itself. One character is
    // read, which is enough for the 0 and 1 expected here but would cut a longer number.
    out.push_back(log.substr(pos + 6, 1));
    pos += 6;
  }
  return out;
}

TEST(Conditions, BracketedAndBareConditions) {
  std::string text =
      crlf({"alias t {", "  if ($1 == a) && (%b) { echo x | halt }", "  elseif %c == 1 echo y", "}"});
  Coloured c = colour(text);
  // A bracketed condition stays in ST_PAREN until its bracket closes, and "&&" in ST_PAREN_END
  // opens the next one. A bare condition counts words instead: "%c", "==" and "1" pass through
  // ST_BARE_LHS, ST_BARE_OP and ST_BARE_RHS, so "echo" arrives in ST_BARE_END and is a command.
  EXPECT_EQ(c.tokens, (Strings{"alias@ST_TOP",   "t@ST_ALIAS",     "{@ST_CMD",      "if@ST_CMD",
                               "$1@ST_PAREN",    "==@ST_PAREN",    "a@ST_PAREN",    "&&@ST_PAREN_END",
                               "%b@ST_PAREN",    "{@ST_PAREN_END", "echo@ST_CMD",   "x@ST_ARGS",
                               "|@ST_ARGS",      "halt@ST_CMD",    "}@ST_ARGS",     "elseif@ST_LINE",
                               "%c@ST_BARE_LHS", "==@ST_BARE_OP",  "1@ST_BARE_RHS", "echo@ST_BARE_END",
                               "y@ST_ARGS",      "}@ST_LINE"}));
  // One value per token above. In the bracketed line the flag is 1 just for the word after "if" or
  // "&&" ("$1" and "%b") and is 0 again by the next token. After the bare "elseif" it stays 1 up
  // to the closing brace.
  EXPECT_EQ(exclif_on_entry(c.log), (Strings{"0", "0", "0", "0", "1", "0", "0", "0", "1", "0", "0",
                                             "0", "0", "0", "0", "0", "1", "1", "1", "1", "1", "1"}));
  EXPECT_EQ(c.spans, (Strings{"alias=32764", "t=10223772", "if=7864320", "$1=16515072", "%b=255",
                              "echo=64512", "halt=7864320", "elseif=7864320", "%c=255", "echo=64512"}));
}

// Spacing and brackets choose the path: "if (" and "if ((" are bracketed, "if(" is bare. A
// combinator inside the brackets switches to the bare path, so in "if (%a && %b) echo z" the word
// "%b" is the left operand, "echo" falls in the operator's place and "z" in the right operand's.
TEST(Conditions, Cases) {
  struct Row {
    const char *name;
    std::string body;  // the line inside "alias a {" ... "}"
    Strings tokens;    // tokens of that line
  } rows[] = {
      {"if( is bare",
       "if(%x == 1) echo",
       {"if@ST_CMD", "%x@ST_BARE_LHS", "==@ST_BARE_OP", "1@ST_BARE_RHS", "echo@ST_BARE_END"}},
      {"if (( is bracketed", "if ((%x)) echo", {"if@ST_CMD", "%x@ST_PAREN", "echo@ST_PAREN_END"}},
      {"combinator inside brackets",
       "if (%a && %b) echo z",
       {"if@ST_CMD", "%a@ST_PAREN", "&&@ST_PAREN", "%b@ST_BARE_LHS", "echo@ST_BARE_OP", "z@ST_BARE_RHS"}},
      {"bare != keeps its ! skipped",
       "if %a != 1 echo",
       {"if@ST_CMD", "%a@ST_BARE_LHS", "=@ST_BARE_OP", "1@ST_BARE_RHS", "echo@ST_BARE_END"}},
      {"bracketed != stays whole",
       "if (%a != 1) echo",
       {"if@ST_CMD", "%a@ST_PAREN", "!=@ST_PAREN", "1@ST_PAREN", "echo@ST_PAREN_END"}},
      {"one operand then brace",
       "if %a { echo }",
       {"if@ST_CMD", "%a@ST_BARE_LHS", "{@ST_BARE_OP", "echo@ST_CMD", "}@ST_ARGS"}},
      {"label after bare if", "if :x echo", {"if@ST_CMD", ":x@ST_BARE_LHS", "echo@ST_ARGS"}},
      {"keyword after condition", "if (%a) return", {"if@ST_CMD", "%a@ST_PAREN", "return@ST_PAREN_END"}},
      {"if after condition",
       "if (%a) if (%b) halt",
       {"if@ST_CMD", "%a@ST_PAREN", "if@ST_PAREN_END", "%b@ST_PAREN", "halt@ST_PAREN_END"}},
      {"brace after condition", "if (%a) }", {"if@ST_CMD", "%a@ST_PAREN", "}@ST_PAREN_END"}},
      {"combinator in $iif moves nothing",
       "echo $iif(%a && %b,1,2)",
       {"echo@ST_CMD", "$iif@ST_ARGS", "%a@ST_ARGS", "&&@ST_ARGS", "%b@ST_ARGS", "1@ST_ARGS", "2@ST_ARGS"}},
      {"continuation before bracket",
       "if $&\r\n(%x) echo",
       {"if@ST_CMD", "$&@ST_PAREN", "%x@ST_PAREN", "echo@ST_PAREN_END"}},
      {"comment after condition",
       "if (%a) ; note | echo",
       {"if@ST_CMD", "%a@ST_PAREN", ";@ST_PAREN_END", "|@ST_CMD", "echo@ST_CMD"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // The body follows the line with the opening brace, so its first word is still met in ST_CMD;
    // a later line of a body would start in ST_LINE. A row may hold a line end of its own, as the
    // "$&" continuation does.
    Coloured c = colour(crlf({"alias a {", r.body, "}"}));
    // Drops "alias", "a" and "{" in front and the alias's closing brace behind. A brace belonging
    // to the row is kept, as in "if %a { echo }". The run must give at least four tokens for this
    // range to be valid.
    Strings line(c.tokens.begin() + 3, c.tokens.end() - 1);
    EXPECT_EQ(line, r.tokens);
  }
}

TEST(Conditions, ConditionCarriesAcrossLineEndInsideBody) {
  Coloured c = colour(crlf({"alias a {", "if (%x)", "echo y", "}"}));
  // The line end does not reset a pending condition: "echo" is met in ST_PAREN_END, not in
  // ST_LINE. Once the command has been read, the next line end does reset it, and "}" is met in
  // ST_LINE.
  EXPECT_EQ(c.tokens, (Strings{"alias@ST_TOP", "a@ST_ALIAS", "{@ST_CMD", "if@ST_CMD", "%x@ST_PAREN",
                               "echo@ST_PAREN_END", "y@ST_ARGS", "}@ST_LINE"}));
  EXPECT_EQ(c.spans.back(), "echo=64512");
}

TEST(Conditions, CommentAfterConditionIsColouredToThePipe) {
  Coloured c = colour(crlf({"alias a {", "if (%a) ; note | echo", "}"}));
  // The comment's span includes the space before the pipe but not the pipe, after which "echo" is
  // a command again.
  EXPECT_EQ(c.spans,
            (Strings{"alias=32764", "a=10223772", "if=7864320", "%a=255", "; note =37632", "echo=64512"}));
}

TEST(Blocks, MenuPhasesAndDepth) {
  // A nested brace pair inside a menu body keeps the menu open; the closing
  // brace at depth 0 ends it.
  Coloured c = colour(crlf({"menu m {", "a:{ echo }", "b:x", "}", "alias z"}));
  // "b" has the label colour of "a", which shows the menu outlived the inner braces. "alias" has
  // the definition colour 32764; inside a body it would have been painted as a command.
  EXPECT_EQ(c.spans, (Strings{"menu=32764", "m=10223772", "a=11391915", "echo=64512", "b=11391915", "x=64512",
                              "alias=32764", "z=10223772"}));
}

TEST(Blocks, PipeClearsVarAndBraceInHeaderCancelsRescan) {
  Coloured v = colour(crlf({"alias a { var %a 1 | echo 1,%b }"}));
  // After the pipe "1,%b" stays one token, whereas the commas in "$iif(%a && %b,1,2)" split the
  // arguments.
  EXPECT_EQ(v.tokens, (Strings{"alias@ST_TOP", "a@ST_ALIAS", "{@ST_CMD", "var@ST_CMD", "%a@ST_ARGS",
                               "1@ST_ARGS", "|@ST_ARGS", "echo@ST_CMD", "1,%b@ST_ARGS", "}@ST_ARGS"}));
  Coloured h = colour(crlf({"on 1:TEXT:*:#:{ echo", "}"}));
  // With a brace behind the header, "echo" is listed once, in ST_CMD; a re-scan would have listed
  // it in ST_HEAD first.
  EXPECT_EQ(h.tokens, (Strings{"on@ST_TOP", "TEXT@ST_ON", ":@ST_HEAD", "*@ST_HEAD", ":@ST_HEAD", "#@ST_HEAD",
                               ":@ST_HEAD", "{@ST_HEAD", "echo@ST_CMD", "}@ST_LINE"}));
}

}  // namespace
