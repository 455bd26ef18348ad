// What both viewers share, without a toolkit: the search over a view's
// text, the command line, the trace log's target.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewer_core/colour_job.h"
#include "viewer_core/find_text.h"
#include "viewer_core/open_rules.h"

using namespace kelvara;

TEST(ViewerFind, EveryMatchByCaseAndWholeWord) {
  const std::wstring text = L"echo $me Echo echoes ÉCHO écho _echo echo";
  struct {
    const wchar_t *word;
    int options;
    std::vector<std::size_t> at;
  } rows[] = {
      {L"echo", 0, {0, 9, 14, 32, 37}},           // any case, inside words too
      {L"echo", FIND_CASE, {0, 14, 32, 37}},
      {L"echo", FIND_WORD, {0, 9, 37}},             // not in "echoes" nor "_echo"
      {L"écho", 0, {21, 26}},                       // Latin letters past ASCII fold
      {L"écho", FIND_CASE | FIND_WORD, {26}},
      {L"$me", FIND_WORD, {5}},                     // a word that starts with a sign
      {L"", 0, {}},
      {L"not there", 0, {}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << "word " << std::string(row.word, row.word + std::wcslen(row.word)).size()
                                    << " options " << row.options);
    EXPECT_EQ(find_all(text, row.word, row.options), row.at);
  }
}

TEST(ViewerFind, StepsGoRoundTheEndBothWays) {
  const std::wstring text = L"a x a x a";
  std::size_t at = 99;
  EXPECT_EQ(find_next(text, L"a", 0, 1, 1, &at), FIND_FOUND);
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(find_next(text, L"a", 0, 9, 1, &at), FIND_WRAPPED);  // from the end: round to the first
  EXPECT_EQ(at, 0u);
  EXPECT_EQ(find_next(text, L"a", 0, 5, 0, &at), FIND_FOUND);    // backwards: the last one ending by 5
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(find_next(text, L"a", 0, 4, 0, &at), FIND_FOUND);    // not the one that starts there
  EXPECT_EQ(at, 0u);
  EXPECT_EQ(find_next(text, L"a", 0, 0, 0, &at), FIND_WRAPPED);  // from the start: round to the last
  EXPECT_EQ(at, 8u);
  EXPECT_EQ(find_next(text, L"z", 0, 3, 1, &at), FIND_NONE);
  EXPECT_EQ(find_next(text, L"a x a x a b", 0, 0, 1, &at), FIND_NONE);  // longer than the text
}

TEST(ViewerArgs, FileAndEncodingInAnyOrder) {
  struct {
    std::vector<const char *> argv;
    const char *file, *encoding;
  } rows[] = {
      {{"kelvara"}, "", ""},
      {{"kelvara", "a.mrc"}, "a.mrc", ""},
      {{"kelvara", "--encoding", "CP1251", "a.mrc"}, "a.mrc", "CP1251"},
      {{"kelvara", "a.mrc", "--encoding=KOI8-R", "b.mrc"}, "a.mrc", "KOI8-R"},  // the first file only
      {{"kelvara", "--encoding"}, "", ""},                                      // no value: nothing taken
  };
  for (const auto &row : rows) {
    t_viewer_args args;
    read_viewer_args((int)row.argv.size(), row.argv.data(), &args);
    EXPECT_EQ(args.file, row.file);
    EXPECT_EQ(args.encoding, row.encoding);
  }
}

TEST(ViewerLog, NeverOverTheScript) {
  char script[] = "viewer_core_log_test.mrc";
  std::FILE *f = std::fopen(script, "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("alias a { }\n", f);
  std::fclose(f);
  EXPECT_STREQ(log_target_for("debug.txt", script), "debug.txt");
  EXPECT_EQ(log_target_for(script, script), nullptr);  // the script is the log's name: no log
  EXPECT_EQ(log_target_for(nullptr, script), nullptr);
  std::remove(script);
}
