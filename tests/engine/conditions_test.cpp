// Block rules and condition tracking.
#include <gtest/gtest.h>

#include "engine/state.h"
#include "engine/tables.h"
#include "test_support.h"

namespace {

using Strings = std::vector<std::string>;

// "if : N" of each classifier trace line: exclif on entry.
static Strings exclif_on_entry(const std::string &log) {
  Strings out;
  std::size_t pos = 0;
  while ((pos = log.find(" if : ", pos)) != std::string::npos) {
    out.push_back(log.substr(pos + 6, 1));
    pos += 6;
  }
  return out;
}

TEST(Conditions, BracketedAndBareConditions) {
  std::string text = crlf({"alias t {", "  if ($1 == a) && (%b) { echo x | halt }",
                           "  elseif %c == 1 echo y", "}"});
  Coloured c = colour(text);
  EXPECT_EQ(c.tokens, (Strings{"alias@-1", "t@4", "{@5", "if@5", "$1@10", "==@10", "a@10", "&&@11",
                               "%b@10", "{@11", "echo@5", "x@1", "|@1", "halt@5", "}@1", "elseif@0",
                               "%c@9", "==@12", "1@13", "echo@14", "y@1", "}@0"}));
  EXPECT_EQ(exclif_on_entry(c.log), (Strings{"0", "0", "0", "0", "1", "0", "0", "0", "1", "0", "0",
                                             "0", "0", "0", "0", "0", "1", "1", "1", "1", "1", "1"}));
  EXPECT_EQ(c.spans, (Strings{"alias=32764", "t=10223772", "if=7864320", "$1=16515072", "%b=255",
                              "echo=64512", "halt=7864320", "elseif=7864320", "%c=255",
                              "echo=64512"}));
}

TEST(Conditions, Cases) {
  struct Row {
    const char *name;
    std::string body;  // the line inside "alias a {" ... "}"
    Strings tokens;    // tokens of that line
  } rows[] = {
      {"if( is bare", "if(%x == 1) echo", {"if@5", "%x@9", "==@12", "1@13", "echo@14"}},
      {"if (( is bracketed", "if ((%x)) echo", {"if@5", "%x@10", "echo@11"}},
      {"combinator inside brackets", "if (%a && %b) echo z",
       {"if@5", "%a@10", "&&@10", "%b@9", "echo@12", "z@13"}},
      {"bare != keeps its ! skipped", "if %a != 1 echo", {"if@5", "%a@9", "=@12", "1@13", "echo@14"}},
      {"bracketed != stays whole", "if (%a != 1) echo", {"if@5", "%a@10", "!=@10", "1@10", "echo@11"}},
      {"one operand then brace", "if %a { echo }", {"if@5", "%a@9", "{@12", "echo@5", "}@1"}},
      {"label after bare if", "if :x echo", {"if@5", ":x@9", "echo@1"}},
      {"keyword after condition", "if (%a) return", {"if@5", "%a@10", "return@11"}},
      {"if after condition", "if (%a) if (%b) halt", {"if@5", "%a@10", "if@11", "%b@10", "halt@11"}},
      {"brace after condition", "if (%a) }", {"if@5", "%a@10", "}@11"}},
      {"combinator in $iif moves nothing", "echo $iif(%a && %b,1,2)",
       {"echo@5", "$iif@1", "%a@1", "&&@1", "%b@1", "1@1", "2@1"}},
      {"continuation before bracket", "if $&\r\n(%x) echo", {"if@5", "$&@10", "%x@10", "echo@11"}},
      {"comment after condition", "if (%a) ; note | echo", {"if@5", "%a@10", ";@11", "|@5", "echo@5"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Coloured c = colour(crlf({"alias a {", r.body, "}"}));
    Strings line(c.tokens.begin() + 3, c.tokens.end() - 1);
    EXPECT_EQ(line, r.tokens);
  }
}

TEST(Conditions, ConditionCarriesAcrossLineEndInsideBody) {
  Coloured c = colour(crlf({"alias a {", "if (%x)", "echo y", "}"}));
  EXPECT_EQ(c.tokens, (Strings{"alias@-1", "a@4", "{@5", "if@5", "%x@10", "echo@11", "y@1", "}@0"}));
  EXPECT_EQ(c.spans.back(), "echo=64512");
}

TEST(Conditions, CommentAfterConditionIsColouredToThePipe) {
  Coloured c = colour(crlf({"alias a {", "if (%a) ; note | echo", "}"}));
  EXPECT_EQ(c.spans, (Strings{"alias=32764", "a=10223772", "if=7864320", "%a=255", "; note =37632",
                              "echo=64512"}));
}

TEST(Blocks, MenuPhasesAndDepth) {
  // A nested brace pair inside a menu body keeps the menu open; the closing
  // brace at depth 0 ends it.
  Coloured c = colour(crlf({"menu m {", "a:{ echo }", "b:x", "}", "alias z"}));
  EXPECT_EQ(c.spans, (Strings{"menu=32764", "m=10223772", "a=11391915", "echo=64512",
                              "b=11391915", "x=64512", "alias=32764", "z=10223772"}));
}

TEST(Blocks, PipeClearsVarAndBraceInHeaderCancelsRescan) {
  Coloured v = colour(crlf({"alias a { var %a 1 | echo 1,%b }"}));
  EXPECT_EQ(v.tokens, (Strings{"alias@-1", "a@4", "{@5", "var@5", "%a@1", "1@1", "|@1", "echo@5",
                               "1,%b@1", "}@1"}));
  Coloured h = colour(crlf({"on 1:TEXT:*:#:{ echo", "}"}));
  EXPECT_EQ(h.tokens, (Strings{"on@-1", "TEXT@2", ":@7", "*@7", ":@7", "#@7", ":@7", "{@7",
                               "echo@5", "}@0"}));
}

}  // namespace
