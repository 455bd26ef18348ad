// Incremental colouring against whole runs: after every edit, the categories
// kept across edits must be byte for byte those of a whole run of the new
// text, and what the edit says it left alone must be what was there before
// (check_incremental_edit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kelvara/incremental.h"
#include "run_check.h"
#include "script_gen.h"

using namespace kelvara;

namespace {

// What the random edits insert: the bytes that move the record (braces,
// comments, headers, conditions, continuations, line ends) and plain text.
const std::vector<std::string> &insertions() {
  static const std::vector<std::string> list = {
      "{", "}", "{ ", " }", ";", "; a comment ", "rem ", ":", "::", ":x", "\r\n", "\r", "\n", std::string(1, '\0'),
      "$&", " $&\r\n", "if ", "if (", "elseif ", "while ", "else ", "(", ")", "((", "))", "&&", "||", "!",
      "$x(", "$iif(", "%v", "@w", ",", ",%a", "var ", "|", " | ", "on ", "on 1:TEXT:*:#:", "on me:1:", "raw ",
      "raw 1:*:", "ctcp ", "alias ", "alias a ", "dialog ", "menu ", "menu nicklist,channel {", ".", "..",
      ".item:", "-", "x", "e", " ", "  ", "/*", "*/", "echo ", "halt", "\r\n}\r\n", "\r\n{\r\n", "\t", "\xc3\xa9",
  };
  return list;
}

// Positions where edits hurt: line starts, the split of a CR LF, and the
// bytes that change the record; otherwise anywhere.
int pick_offset(const std::string &text, std::mt19937_64 &rng) {
  const int len = (int)text.size();
  if (len == 0) return 0;
  int at = (int)(rng() % (std::uint64_t)(len + 1));
  static const char targets[] = {'\n', '\r', '{', '}', ';', ':', '(', ')', '$', '|', '.', '%', ','};
  switch (rng() % 4) {
    case 0:
      return at;  // anywhere, inside tokens mostly
    default: {
      const char want = targets[rng() % sizeof targets];
      std::size_t p = text.find(want, (std::size_t)at);
      if (p == std::string::npos) p = text.find(want);
      if (p == std::string::npos) return at;
      return (int)p + (int)(rng() % 2);  // just before it, or just after (between CR and LF)
    }
  }
}

// Random edits of each kind on a script, checked after each.
void random_edits(const std::string &script, int every, std::uint64_t seed, int edits) {
  t_incremental *inc = incremental_new(every);
  ASSERT_NE(inc, nullptr);
  ASSERT_EQ(incremental_set_text(inc, script.data(), (int)script.size()), 0);
  ASSERT_EQ(differs_from_whole_run(inc), "");
  std::mt19937_64 rng(seed);
  const std::vector<std::string> &ins = insertions();
  for (int e = 0; e < edits; e++) {
    const std::string text(incremental_text(inc), (std::size_t)incremental_length(inc));
    const int len = (int)text.size();
    const int offset = std::min(pick_offset(text, rng), len);
    int removed = 0;
    std::string inserted;
    const int kind = (int)(rng() % 3);  // insert, delete, replace
    // Scripts stay about their size: deletes follow the text's growth.
    if (kind != 0) removed = std::min(len - offset, (int)(rng() % 4 == 0 ? rng() % 40 : rng() % 3 + 1));
    if (kind != 1) inserted = ins[rng() % ins.size()];
    if (kind == 0 && len > (int)script.size() * 5 / 4) removed = std::min(len - offset, 8);
    const std::string what = "edit " + std::to_string(e) + " at " + std::to_string(offset) + ", removing " +
                             std::to_string(removed) + ", inserting \"" + shown_bytes(inserted) + "\"";
    const std::string d = check_incremental_edit(inc, offset, removed, inserted);
    if (!d.empty()) {
      ADD_FAILURE() << what << ": " << d;
      break;
    }
  }
  incremental_free(inc);
}

std::string real_script(std::uint64_t seed, std::size_t size, int comments, int lf_only, int controls) {
  t_gen_opts opts = {seed, size, 0};
  t_gen_real real = {GEN_UTF8, 0, lf_only, controls, comments};
  std::string s;
  gen_real_script(&s, &opts, &real);
  return s;
}

std::string classic_script(std::uint64_t seed, std::size_t size, int stray) {
  t_gen_opts opts = {seed, size, stray};
  std::string s;
  gen_script(&s, &opts);
  return s;
}

TEST(Incremental, RandomEditsGiveTheColoursOfAWholeRun) {
  struct Case {
    const char *name;
    std::string script;
    int every;
    std::uint64_t seed;
    int edits;
  } cases[] = {
      {"real-shaped, each line", real_script(11, 24 << 10, 1, 0, 1), 1, 1, 1500},
      {"real-shaped, every 8th line", real_script(12, 24 << 10, 1, 0, 0), 8, 2, 1500},
      {"real-shaped, no comments, every 3rd line", real_script(13, 16 << 10, 0, 0, 0), 3, 3, 1000},
      {"real-shaped with bare LF line ends", real_script(14, 16 << 10, 1, 1, 0), 1, 4, 800},
      {"classic with stray LF, CR and NUL line ends", classic_script(15, 16 << 10, 60), 1, 5, 1000},
      {"classic, every 16th line", classic_script(16, 16 << 10, 0), 16, 6, 800},
      {"small script", "alias a {\r\n  if (x) { echo $y(1) }\r\n}\r\n", 1, 7, 600},
      {"empty script", "", 1, 8, 300},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    random_edits(c.script, c.every, c.seed, c.edits);
  }
}

// Edits whose effect reaches across a line end: a look-ahead after "$&"
// read the next line, an event's level field is looked for across lines, a
// one-line header is scanned again (lines later when an argument list left
// open in it closes on a later line), a brace changes every line after it.
TEST(Incremental, EditsThatReachAcrossLineEnds) {
  struct Case {
    const char *name;
    std::string script;
    std::string find;  // the edit's place: just before the first one
    int removed;
    std::string inserted;
  } cases[] = {
      {"a condition's bracket after a continuation", "alias a {\r\n  if $&\r\n  (x) echo 1\r\n  echo 2\r\n}\r\n",
       "(x)", 1, ""},
      {"a bracket put after a continuation", "alias a {\r\n  if $&\r\n  x == 1 echo 1\r\n  echo 2\r\n}\r\n",
       "x ==", 0, "("},
      {"the continuation's line end", "alias a {\r\n  if $&\r\n(x) echo 1\r\n}\r\n", "\r\n(x)", 2, ""},
      {"a level field across lines", "alias a {\r\non\r\n\r\nme:x:y\r\necho 1\r\n}\r\n", "me:", 0, "x"},
      {"a colon after a line end in a level field", "{\r\non\r\n:a b c\r\n echo\r\n", ":a", 0, "me"},
      {"a one-line header", "on 1:TEXT:*:#:echo $1 | halt\r\nalias b { echo }\r\n", "echo $1", 0, "{ "},
      {"a header's body opened", "raw 1:*:echo x\r\nalias b { echo }\r\n", "echo x", 0, "{\r\n"},
      {"the close of a list left open in a header", "on 1:TEXT:*:#:rem $f(a\r\necho 1\r\n(b) x\r\necho 2\r\n",
       ") x", 1, ""},
      {"a line after a list left open in a header", "on 1:TEXT:*:#:rem $f(a\r\nx y\r\n(b) x\r\necho 2\r\nz\r\n",
       "z", 0, "w"},
      {"the close of a list left open in a header, painting nothing", "on 1:TEXT:*:#:rem $f(a\r\n()\r\necho 2\r\n",
       ")\r\necho 2", 1, ""},
      {"a list left open in a header closed on its line", "on 1:TEXT:*:#:rem $f(a\r\nx y\r\n(b) z\r\necho 2\r\n",
       "(a", 1, " "},
      {"a line after a list closed lines later", "on 1:TEXT:*:#:rem $f(a\r\nx y\r\n(b) z\r\necho 2\r\n", "echo 2", 0,
       "x"},
      {"a level field's colon in a split line end", "} on\r\nab:cd ef\r\n echo\r\n", "\nab:", 1, ":"},
      {"a brace at the top", "alias a {\r\n  echo 1\r\n}\r\nalias b {\r\n  echo 2\r\n}\r\n", "alias a", 0, "}"},
      {"a CR LF split", "alias a {\r\n  echo 1 ; x\r\n  echo 2\r\n}\r\n", "\n  echo 2", 0, ";"},
      {"an unclosed call", "alias a { echo $f(a) }\r\nalias b { echo }\r\n", ")", 1, ""},
      {"a menu item's colon", "menu nicklist {\r\n  .Item:echo 1\r\n  Other:halt\r\n}\r\n", ":echo", 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int every : {1, 2}) {
      t_incremental *inc = incremental_new(every);
      ASSERT_EQ(incremental_set_text(inc, c.script.data(), (int)c.script.size()), 0);
      const std::size_t at = c.script.find(c.find);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(check_incremental_edit(inc, (int)at, c.removed, c.inserted), "");
      // and back
      EXPECT_EQ(check_incremental_edit(inc, (int)at, (int)c.inserted.size(), c.script.substr(at, (std::size_t)c.removed)), "");
      EXPECT_EQ(std::string(incremental_text(inc), (std::size_t)incremental_length(inc)), c.script);
      incremental_free(inc);
    }
  }
}

// An edit recolours a few lines, not the script: where the record after it
// is the old one, the scan stops.
TEST(Incremental, AnEditRecoloursOnlyTheLinesItChanges) {
  const std::string script = real_script(21, 64 << 10, 1, 0, 0);
  t_incremental *inc = incremental_new(1);
  ASSERT_EQ(incremental_set_text(inc, script.data(), (int)script.size()), 0);
  const int mid = (int)script.find("\r\n", script.size() / 2) + 2;
  const int line_end = (int)script.find("\r\n", (std::size_t)mid);
  t_recoloured r;
  ASSERT_EQ(incremental_edit(inc, mid + 1, 0, "x", 1, &r), 0);
  EXPECT_EQ(r.start, mid);
  EXPECT_LE(r.end, (int)script.find("\r\n", (std::size_t)line_end + 2) + 3);
  EXPECT_EQ(differs_from_whole_run(inc), "");
  incremental_free(inc);
}

TEST(Incremental, BadEditsAreRefusedAndChangeNothing) {
  const std::string script = "alias a { echo $b }\r\n";
  t_incremental *inc = incremental_new(0);
  ASSERT_EQ(incremental_set_text(inc, script.data(), (int)script.size()), 0);
  const std::vector<unsigned char> before(incremental_categories(inc), incremental_categories(inc) + script.size());
  const int len = (int)script.size();
  struct Case {
    int offset, removed;
    const char *inserted;
    int inserted_len;
  } cases[] = {
      {-1, 0, "x", 1}, {len + 1, 0, "x", 1}, {0, -1, "x", 1}, {len - 1, 2, "", 0},
      {0, 0, nullptr, 1}, {0, 0, "x", -1}, {2, len, "", 0},
  };
  for (const Case &c : cases) {
    t_recoloured r{7, 7};
    EXPECT_EQ(incremental_edit(inc, c.offset, c.removed, c.inserted, c.inserted_len, &r), -1) << c.offset;
    EXPECT_EQ(r.start, 7);
    EXPECT_EQ(std::string(incremental_text(inc)), script);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), incremental_categories(inc)));
  }
  EXPECT_EQ(incremental_set_text(inc, nullptr, 3), -1);
  EXPECT_EQ(incremental_set_text(inc, "x", -1), -1);
  EXPECT_EQ(std::string(incremental_text(inc)), script);
  // A null insertion of nothing is a plain deletion; an empty text is a text.
  EXPECT_EQ(incremental_edit(inc, 0, len, nullptr, 0, nullptr), 0);
  EXPECT_EQ(incremental_length(inc), 0);
  EXPECT_EQ(incremental_set_text(inc, nullptr, 0), 0);
  incremental_free(inc);
}

}  // namespace
