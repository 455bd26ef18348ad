// A colouring run as a value: runs on separate values share nothing, each
// hook gets its own context, the category hook names what each span is, a
// log that cannot be written whole is reported, and a log opener opens the
// log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kelvara/richedit.h"
#include "kelvara/run.h"
#include "script_gen.h"
#include "test_support.h"

using namespace kelvara;

namespace {

// What one run leaves: its log, the control's formats, and what its hooks
// saw through their contexts.
struct Outcome {
  std::string text, log;
  std::vector<std::uint8_t> fmt;
  std::vector<t_format> formats;
  long spans = 0, lines = 0;
  int log_error = -1;
};

void count_span(void *ctx, int, int) { static_cast<Outcome *>(ctx)->spans++; }
int count_line(void *ctx, int) {
  static_cast<Outcome *>(ctx)->lines++;
  return 0;
}

Outcome run_on(const std::string &script, const std::string &log_path) {
  Outcome o;
  o.text = script;
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, o.text.c_str());
  t_colour_run run;
  run.control = &re;
  run.log_name = log_path.c_str();
  run.span_hook = count_span;
  run.span_ctx = &o;
  run.line_hook = count_line;
  run.line_ctx = &o;
  colour_run(&run, o.text.data(), (int)o.text.size());
  o.log_error = run_log_error(&run);
  if (log_path.rfind("/dev/", 0) != 0) o.log = read_file(log_path);  // /dev/full reads endlessly
  o.fmt = re.fmt;
  o.formats = re.formats;
  return o;
}

std::string generated(std::uint64_t seed, int stray) {
  t_gen_opts opts = {seed, 256 << 10, stray};
  std::string s;
  gen_script(&s, &opts);
  return s;
}

bool same(const Outcome &a, const Outcome &b) {
  return a.text == b.text && a.log == b.log && a.fmt == b.fmt && a.formats == b.formats &&
         a.spans == b.spans && a.lines == b.lines && a.log_error == b.log_error;
}

TEST(ColourRun, TwoRunsAtOnceGiveWhatTheyGiveOneAfterAnother) {
  std::string dir = make_temp_dir();
  const std::string a = generated(3, 20), b = generated(11, 0);
  Outcome a1 = run_on(a, dir + "/a1.log");
  Outcome b1 = run_on(b, dir + "/b1.log");
  ASSERT_EQ(a1.log_error, 0);
  ASSERT_GT(a1.log.size(), a.size());
  ASSERT_NE(a1.log, b1.log);
  ASSERT_EQ(a1.text, a);  // the run gives the text back as it was
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    Outcome a2, b2;
    std::thread ta([&] { a2 = run_on(a, dir + "/a2.log"); });
    std::thread tb([&] { b2 = run_on(b, dir + "/b2.log"); });
    ta.join();
    tb.join();
    EXPECT_TRUE(same(a2, a1));
    EXPECT_TRUE(same(b2, b1));
  }
}

// Each span of the log is one span hook call; the category hook comes just
// before the spans that a category paints, with the same bounds and the
// category whose colour the log shows, and never before spans in the
// default colours.
TEST(ColourRun, CategoryHookNamesTheCategoryOfEachSpanItPaints) {
  struct Event {
    int min, max, category;  // -1: the span hook
  };
  std::vector<Event> events;
  auto on_span = [](void *ctx, int min, int max) {
    static_cast<std::vector<Event> *>(ctx)->push_back({min, max, -1});
  };
  auto on_category = [](void *ctx, int min, int max, int cat) {
    static_cast<std::vector<Event> *>(ctx)->push_back({min, max, cat});
  };
  const std::string text = crlf({"; a comment", "alias foo {", "  echo $me %x | return", "}",
                                 "on 1:TEXT:*:#:{ if ($1) halt }", "menu channel {", "  Item:echo a", "}"});
  std::string copy = text;
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, copy.c_str());
  t_colour_run run;
  run.control = &re;
  run.span_hook = on_span;
  run.span_ctx = &events;
  run.category_hook = on_category;
  run.category_ctx = &events;
  colour_run(&run, copy.data(), (int)copy.size());

  std::vector<int> logged;  // the colour of each span line of the same script's log
  for (const std::string &span : colour(text).spans)
    logged.push_back(std::stoi(span.substr(span.rfind('=') + 1)));
  std::vector<std::string> categorised;  // "text=CAT"
  std::size_t span_no = 0;
  for (std::size_t k = 0; k < events.size(); k++) {
    const Event &e = events[k];
    if (e.category >= 0) {
      ASSERT_LT(k + 1, events.size());
      ASSERT_EQ(events[k + 1].category, -1) << "a category without its span at " << e.min;
      EXPECT_EQ(events[k + 1].min, e.min);
      EXPECT_EQ(events[k + 1].max, e.max);
      ASSERT_LT(e.category, CAT_COUNT);
      ASSERT_LT(span_no, logged.size());
      EXPECT_EQ(logged[span_no], color_ref[e.category]) << e.min;
      categorised.push_back(text.substr((std::size_t)e.min, (std::size_t)(e.max - e.min)) + "=" +
                            std::to_string(e.category));
      continue;
    }
    ASSERT_LT(span_no, logged.size());
    if (k == 0 || events[k - 1].category < 0) {
      EXPECT_EQ(logged[span_no], (int)def_color) << e.min;
    }
    span_no++;
  }
  EXPECT_EQ(span_no, logged.size());
  auto has = [&](const std::string &s, int cat) {
    for (const std::string &c : categorised)
      if (c == s + "=" + std::to_string(cat)) return true;
    return false;
  };
  EXPECT_TRUE(has("; a comment", CAT_COMMENT));
  EXPECT_TRUE(has("alias", CAT_ALIAS));
  EXPECT_TRUE(has("foo", CAT_ALIAS_NAME));
  EXPECT_TRUE(has("echo", CAT_COMMAND));
  EXPECT_TRUE(has("$me", CAT_IDENT));
  EXPECT_TRUE(has("%x", CAT_VAR));
  EXPECT_TRUE(has("return", CAT_KEYWORD));
  EXPECT_TRUE(has("on", CAT_ON));
  EXPECT_TRUE(has("menu", CAT_MENU));
}

// The brace hook reports each brace the outermost scan counts, with the
// depth after it: not a brace inside a comment or an identifier's argument
// list, and not again when a one-line event is scanned a second time.
TEST(ColourRun, BraceHookReportsTheBracesCountedWithTheirDepth) {
  struct t_case {
    const char *name;
    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> want;  // position, depth after
  };
  const std::vector<t_case> cases = {
      {"nested blocks", {"alias a {", " if (1) { echo }", "}"}, {{8, 1}, {19, 2}, {26, 1}, {29, 0}}},
      {"a close that goes below zero", {"}", "}"}, {{0, -1}, {3, -2}}},
      {"a brace in a comment", {"alias a {", " ; }", "}"}, {{8, 1}, {17, 0}}},
      {"braces in an identifier's arguments", {"alias a { echo $iif(1,{,}) }"}, {{8, 1}, {27, 0}}},
      {"a one-line event scanned twice", {"on *:TEXT:*:#:{ halt }"}, {{14, 1}, {21, 0}}},
  };
  for (const t_case &c : cases) {
    std::vector<std::pair<int, int>> got;
    std::string text = crlf(c.lines);
    t_colour_run run;
    run.brace_hook = [](void *ctx, int pos, int depth) {
      static_cast<std::vector<std::pair<int, int>> *>(ctx)->push_back({pos, depth});
    };
    run.brace_ctx = &got;
    colour_run(&run, text.data(), (int)text.size());
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// A run ended by its line hook, on a word from another thread: colour_run
// returns as usual (no exception), the text is as it was given, and the log
// is closed and holds every line up to the stop: one span line per span
// painted, a prefix of the whole run's log. The formats before the stop are
// the whole run's; the same run used again colours to the end.
TEST(ColourRun, ALineHookEndsTheRunWithTheLogClosedAndComplete) {
  std::string dir = make_temp_dir();
  const std::string script = generated(9, 0);
  Outcome whole = run_on(script, dir + "/whole.log");
  ASSERT_GT(whole.lines, 400);

  struct Stop {
    std::atomic<int> reached{0}, stop{0};
    long lines = 0, spans = 0;
    int at = -1;  // where the run was ended
  } stop;
  auto on_line = [](void *ctx, int next) {
    Stop *s = static_cast<Stop *>(ctx);
    if (++s->lines == 300) {  // wait here for the other thread's word
      s->reached.store(1);
      s->reached.notify_one();
      s->stop.wait(0);
    }
    if (!s->stop.load()) return 0;
    s->at = next;
    return 1;
  };
  auto on_span = [](void *ctx, int, int) { static_cast<Stop *>(ctx)->spans++; };
  std::thread stopper([&] {
    stop.reached.wait(0);
    stop.stop.store(1);
    stop.stop.notify_one();
  });

  std::string text = script;
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, text.c_str());
  t_colour_run run;
  run.control = &re;
  const std::string log_path = dir + "/stopped.log";
  run.log_name = log_path.c_str();
  run.line_hook = on_line;
  run.line_ctx = &stop;
  run.span_hook = on_span;
  run.span_ctx = &stop;
  EXPECT_EQ(colour_run(&run, text.data(), (int)text.size()), 0);
  stopper.join();

  EXPECT_TRUE(run_stopped(&run));
  EXPECT_EQ(stop.lines, 300);
  EXPECT_EQ(text, script);
  EXPECT_EQ(run_log_error(&run), 0);
  const std::string log = read_file(log_path);
  ASSERT_FALSE(log.empty());
  EXPECT_LT(log.size(), whole.log.size());
  EXPECT_EQ(whole.log.compare(0, log.size(), log), 0);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  long span_lines = 0;
  for (std::size_t k = log.find("color de "); k != std::string::npos; k = log.find("color de ", k + 1)) span_lines++;
  EXPECT_EQ(span_lines, stop.spans);
  ASSERT_GT(stop.at, 0);
  ASSERT_LT((std::size_t)stop.at, script.size());
  ASSERT_EQ(re.fmt.size(), script.size());
  EXPECT_TRUE(std::equal(re.fmt.begin(), re.fmt.begin() + stop.at, whole.fmt.begin()));

  run.line_hook = nullptr;
  run.span_hook = nullptr;
  wm_settext(&re, text.c_str());
  colour_run(&run, text.data(), (int)text.size());
  EXPECT_FALSE(run_stopped(&run));
  EXPECT_EQ(re.fmt, whole.fmt);
  EXPECT_EQ(read_file(log_path), whole.log);
}

// A log that cannot be written whole: the run colours as it would with a
// log, and reports the error of the first failed write.
TEST(ColourRun, ALogWriteThatFailsIsReported) {
  std::string dir = make_temp_dir();
  const std::string script = generated(5, 0);
  Outcome good = run_on(script, dir + "/t.log");
  EXPECT_EQ(good.log_error, 0);
  Outcome full = run_on(script, "/dev/full");
  EXPECT_EQ(full.log_error, ENOSPC);
  EXPECT_EQ(full.fmt, good.fmt);
  EXPECT_EQ(full.formats, good.formats);
  EXPECT_EQ(full.text, script);

  // Without a log there is nothing to report; a run used again starts afresh.
  t_colour_run run;
  std::string text = script;
  run.log_name = "/dev/full";
  colour_run(&run, text.data(), (int)text.size());
  EXPECT_TRUE(run_log_opened(&run));
  EXPECT_EQ(run_log_error(&run), ENOSPC);
  run.log_name = nullptr;
  colour_run(&run, text.data(), (int)text.size());
  EXPECT_FALSE(run_log_opened(&run));
  EXPECT_EQ(run_log_error(&run), 0);
}

// A log opener opens the log by its name; what it returns takes the very
// bytes of the log that the run would write through std::fopen, and an
// opener that fails is reported as a log that could not be created.
struct Opener {
  std::vector<std::string> names;
  int fail = 0;  // the errno it fails with; 0 opens
};

std::FILE *open_through(void *ctx, const char *name) {
  auto *o = static_cast<Opener *>(ctx);
  o->names.push_back(name);
  if (o->fail) {
    errno = o->fail;
    return nullptr;
  }
  return std::fopen(name, "wb");
}

TEST(ColourRun, ALogOpenerOpensTheLog) {
  std::string dir = make_temp_dir();
  const std::string script = generated(7, 0);
  Outcome plain = run_on(script, dir + "/plain.log");
  ASSERT_EQ(plain.log_error, 0);

  const std::string log_path = dir + "/opened.log";
  Opener opener;
  std::string text = script;
  t_richedit re;
  richedit_init(&re);
  wm_settext(&re, text.c_str());
  t_colour_run run;
  run.control = &re;
  run.log_name = log_path.c_str();
  run.log_opener = open_through;
  run.log_opener_ctx = &opener;
  colour_run(&run, text.data(), (int)text.size());
  EXPECT_EQ(opener.names, std::vector<std::string>{log_path});
  EXPECT_TRUE(run_log_opened(&run));
  EXPECT_EQ(run_log_error(&run), 0);
  EXPECT_EQ(read_file(log_path), plain.log);
  EXPECT_EQ(re.fmt, plain.fmt);

  opener.fail = EACCES;
  wm_settext(&re, text.c_str());
  colour_run(&run, text.data(), (int)text.size());
  EXPECT_EQ(opener.names.size(), 2u);
  EXPECT_FALSE(run_log_opened(&run));
  EXPECT_EQ(run_log_error(&run), EACCES);
  EXPECT_EQ(re.fmt, plain.fmt);
}

}  // namespace
