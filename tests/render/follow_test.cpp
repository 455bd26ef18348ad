// Writing while the colouring run goes on: a writer that follows the run
// from another thread writes exactly what it writes after the run, whatever
// the size of the pieces it takes, where a piece could end between CR and
// LF or inside a UTF-8 sequence (also in a text that is not UTF-8 throughout).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kelvara/richedit.h"
#include "kelvara/textcodec.h"
#include "kelvara/run.h"
#include "writers/writers.h"
#include "render/render.h"
#include "render_support.h"
#include "script_gen.h"
#include "test_support.h"

using namespace kelvara;

namespace {

typedef void (*t_writer)(const t_richedit *re, std::FILE *out, const t_follow *follow);
void page(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_doc_opts d;
  d.title = "s.mrc";
  write_html(re, &d, out, follow);
}
void fragment(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_doc_opts d;
  d.fragment = true;
  write_html(re, &d, out, follow);
}
void numbered_page(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_doc_opts d;
  d.line_numbers = true;
  write_html(re, &d, out, follow);
}
void ansi(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_doc_opts d;
  write_ansi(re, &d, out, follow);
}
void numbered_irc(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_doc_opts d;
  d.line_numbers = true;
  d.own_default = true;
  write_irc(re, &d, out, follow);
}

void runs(const t_richedit *re, std::FILE *out, const t_follow *follow) { write_runs(re, out, follow); }

void numbered_rtf(const t_richedit *re, std::FILE *out, const t_follow *follow) {
  t_doc_opts d;
  d.line_numbers = true;
  write_rtf(re, &d, out, follow);
}

int report_line(void *follow, int next) {
  static_cast<t_follow *>(follow)->settle((std::size_t)std::max(next, 0));
  return 0;
}

// Colours text in a fresh control that takes it (as kelvara-render does)
// and writes it: while the run goes on when follow_run is set, else after.
std::string coloured_and_written(std::string text, t_writer writer, bool follow_run,
                                 bool table_formats = true, std::size_t piece_bytes = 64 << 10) {
  t_richedit re;
  richedit_init(&re);
  wm_setredraw(&re, 0);
  std::string *script = wm_settext_take(&re, &text) ? &re.text : &text;
  if (table_formats) add_table_formats(&re);
  t_colour_run run;
  run.control = &re;
  char *buf = nullptr;
  std::size_t n = 0;
  std::FILE *out = open_memstream(&buf, &n);
  t_follow follow;
  follow.utf8 = is_utf8(re.text.data(), re.text.size());
  follow.formats = re.formats.size();
  follow.lines = shown_lines(&re);
  follow.piece_bytes = piece_bytes;
  std::thread thread;
  if (follow_run) {
    thread = std::thread(writer, &re, out, &follow);
    run.line_hook = report_line;
    run.line_ctx = &follow;
  }
  colour_run(&run, script->data(), (int)script->size());
  if (follow_run) {
    follow.end();
    thread.join();
  } else {
    writer(&re, out, nullptr);
  }
  std::fclose(out);
  std::string s(buf, n);
  std::free(buf);
  return s;
}

// A generated script with a character after every 37 bytes.
std::string script_with(const std::string &inserted, int stray) {
  t_gen_opts opts = {7, 96 << 10, stray};
  std::string base, out;
  gen_script(&base, &opts);
  for (std::size_t k = 0; k < base.size(); k += 37) out += base.substr(k, 37) + inserted;
  std::replace(out.begin(), out.end(), '\0', '#');  // the whole text is shown
  return out;
}

TEST(Follow, WritesWhatWritingAfterTheRunWrites) {
  const struct {
    const char *name;
    std::string text;
  } texts[] = {
      {"UTF-8", script_with("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 0)},
      {"Windows-1252", script_with("\xE9\x80", 0)},
      {"UTF-8 with stray bytes", script_with("\xC3\xA9\x80\xE2\x82\xAC\xBF\xF0\x9F\x98\x80", 0)},
      {"lone CR and LF", script_with("<&>", 60)},
  };
  const struct {
    const char *name;
    t_writer writer;
  } writers[] = {{"page", page},
                 {"fragment", fragment},
                 {"ansi", ansi},
                 {"numbered page", numbered_page},
                 {"numbered irc", numbered_irc},
                 {"runs", runs},
                 {"numbered rtf", numbered_rtf}};
  for (const auto &t : texts) {
    for (const auto &w : writers) {
      std::string after = coloured_and_written(t.text, w.writer, false);
      for (std::size_t piece : {1, 3, 4096}) {
        SCOPED_TRACE(std::string(t.name) + ", " + w.name + ", pieces of " + std::to_string(piece));
        std::string followed = coloured_and_written(t.text, w.writer, true, true, piece);
        ASSERT_EQ(followed.size(), after.size());
        EXPECT_TRUE(followed == after);
      }
    }
  }
}

// Formats put in the table before the run are the page's classes; one the
// run makes besides is written inline.
TEST(Follow, APageNamesTheFormatsOfItsStyleSheetAndWritesOthersInline) {
  std::string text = "alias a { echo $me }\r\n";
  std::string with_table = coloured_and_written(text, page, true);
  EXPECT_NE(with_table.find("<span class=\"f1\">$me</span>"), std::string::npos) << with_table;
  EXPECT_NE(with_table.find(".f1{color:#0000FC;background:#FFFFFF}"), std::string::npos);
  std::string without = coloured_and_written(text, page, true, false);
  EXPECT_NE(without.find(".f0{"), std::string::npos) << without;
  EXPECT_EQ(without.find(".f1{"), std::string::npos);
  EXPECT_NE(without.find("<span style=\"color:#0000FC;background:#FFFFFF\">$me</span>"), std::string::npos);
}

// kelvara-render follows the run (on two cores or more), also while it
// writes a trace log when its output is a file, but not with a log and
// standard output: every way gives the same bytes, and the same log.
TEST(Follow, TheRendererWritesTheSameWithAndWithoutTheTraceLog) {
  std::string dir = make_temp_dir();
  t_gen_opts opts = {11, 1 << 20, 0};
  std::string text;
  gen_script(&text, &opts);
  write_file(dir + "/s.mrc", text + "\xC3\xA9\r\n");
  RenderRun runs = run_render_in(dir, "s.mrc --trace runs.log --format runs");  // never followed
  ASSERT_EQ(runs.code, 0) << runs.err;
  for (const char *format : {"html", "html --fragment", "ansi", "irc -n", "rtf", "runs"}) {
    SCOPED_TRACE(format);
    RenderRun followed = run_render_in(dir, std::string("s.mrc --format ") + format);
    RenderRun to_file = run_render_in(dir, std::string("s.mrc --trace t.log -o out --format ") + format);
    RenderRun after = run_render_in(dir, std::string("s.mrc --trace t2.log --format ") + format);
    ASSERT_EQ(followed.code, 0) << followed.err;
    ASSERT_EQ(to_file.code, 0) << to_file.err;
    ASSERT_EQ(after.code, 0) << after.err;
    EXPECT_GT(followed.out.size(), text.size());
    EXPECT_TRUE(followed.out == read_file(dir + "/out"));
    EXPECT_TRUE(followed.out == after.out);
    EXPECT_TRUE(read_file(dir + "/t.log") == read_file(dir + "/runs.log"));
    EXPECT_TRUE(read_file(dir + "/t2.log") == read_file(dir + "/runs.log"));
  }
}

}  // namespace
