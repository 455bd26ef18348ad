/*
 * Runs the colouring engine on given bytes and returns the first broken rule as text, or "" when
 * all hold. One route colours a fresh control twice, with hooks that count misplaced spans and
 * line ends in a t_watch, then looks at the text, the trace log and the colours. The other takes a
 * plain whole run as the reference and compares an incremental colouring with it; after an edit,
 * the state from before that edit is compared as well.
 */
#include "run_check.h"

#include <cstdio>
#include <vector>

#include "kelvara/colouring.h"
#include "kelvara/incremental.h"
#include "kelvara/richedit.h"
#include "kelvara/run.h"
#include "engine/run_work.h"  // the log's counts

namespace kelvara {

// Spans and line ends seen by the hooks in one run.
typedef struct s_watch {
  long span_limit = 0;
  long spans_outside = 0;
  int first_min = 0, first_max = 0;
  int line_start = 0;  // where the outermost scan last went on after leaving a line
  long lines_back = 0, spans_before_line = 0;
} t_watch;

// Only counts, so the run goes on after a bad span. An empty span paints nothing and may lie
// before the line start: with line_start 20, [18, 25) is counted and [18, 18) is not. Of the spans
// outside the text the first is kept for the message.
static void watch_span(void *ctx, int min, int max) {
  t_watch *w = static_cast<t_watch *>(ctx);
  if (min < max && min < w->line_start) w->spans_before_line++;
  if (min >= 0 && min <= max && max <= w->span_limit) return;
  if (w->spans_outside++ == 0) {
    w->first_min = min;
    w->first_max = max;
  }
}

// The same position twice is allowed. line_start follows even a step back, so later spans are
// judged by the newest report: 10, 30, 20 adds one to lines_back and leaves 20.
static int watch_line(void *ctx, int next) {
  t_watch *w = static_cast<t_watch *>(ctx);
  if (next < w->line_start) w->lines_back++;
  w->line_start = next;
  return 0;
}

static std::string read_all(const char *path) {
  std::string s;
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return s;
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
  std::fclose(f);
  return s;
}

typedef struct s_outcome {
  std::string log;
  std::vector<t_format> colours;  // the format of every position shown
} t_outcome;

// One run; "" or what broke.
static std::string one_run(const std::string &original, const char *log_path, t_outcome *out) {
  // The engine works on this copy, so original stays the reference for the byte comparison after
  // the run.
  std::string text = original;  // its NUL at [n] comes with std::string
  t_richedit re;
  richedit_init(&re);
  wm_setredraw(&re, 0);
  wm_settext(&re, text.c_str());
  t_watch w;
  // max is exclusive, so a span may end at the text's size but not beyond it.
  w.span_limit = (long)text.size();
  t_colour_run run;
  run.control = &re;
  run.log_name = log_path;
  run.span_hook = watch_span;
  run.span_ctx = &w;
  run.line_hook = watch_line;
  run.line_ctx = &w;
  int rc = colour_run(&run, text.data(), (int)text.size());

  if (rc != 0) return "the entry returned " + std::to_string(rc);
  if (text != original || text.c_str()[text.size()] != 0) return "the text changed";
  if (w.spans_outside)
    return std::to_string(w.spans_outside) + " span(s) outside the text, first [" +
           std::to_string(w.first_min) + ", " + std::to_string(w.first_max) + ") of " +
           std::to_string(text.size());
  if (w.lines_back) return std::to_string(w.lines_back) + " line end(s) reported before an earlier one";
  if (w.spans_before_line)
    return std::to_string(w.spans_before_line) + " span(s) painted before the line the run had left";
  // The log's state is judged before its bytes are read: comparing two runs means nothing if a log
  // was left open or cut short.
  const t_log *fd = run_trace_log(&run);
  if (log_path) {
    if (!fd) return "no log was opened";
    if (fd->open) return "the log was left open";
    if (fd->closes != 1) return "the log was closed " + std::to_string(fd->closes) + " times";
    if (fd->late_writes) return std::to_string(fd->late_writes) + " line(s) offered after the log was closed";
    if (run_log_error(&run)) return "the log was not written whole";
    out->log = read_all(log_path);
  } else if (fd) {
    return "a log was opened with no name";
  }
  // Sized by the control's own text, not by the length given to colour_run: wm_settext gets only a
  // pointer.
  out->colours.resize(re.text.size());
  for (std::size_t k = 0; k < re.text.size(); k++) out->colours[k] = richedit_format_at(&re, (int)k);
  return "";
}

// Both runs use the same log_path, so the first log is held in memory before the second run
// starts. Without a log both strings are empty and compare equal.
std::string check_run(const char *data, std::size_t n, const char *log_path) {
  std::string original(data, n);
  t_outcome first, second;
  std::string err = one_run(original, log_path, &first);
  if (!err.empty()) return err;
  err = one_run(original, log_path, &second);
  if (!err.empty()) return "second run: " + err;
  if (first.log != second.log) return "the second run wrote another log";
  if (first.colours != second.colours) return "the second run painted other colours";
  return "";
}

namespace {

struct Painter {
  std::vector<unsigned char> cat;
  std::vector<t_counted_brace> braces;
};

// ctx must be the Painter set as brace_ctx. Braces stay in the order reported, which the
// comparison by index relies on.
void count_brace(void *ctx, int pos, int depth) { static_cast<Painter *>(ctx)->braces.push_back({pos, depth}); }

}  // namespace

// The category that painted each byte last in a whole run (the one
// colouring call), and the braces it counted.
static Painter whole_run(std::string text) {
  Painter p;
  // A byte that no span covers keeps CAT_NONE, so it can be compared like the others.
  p.cat.assign(text.size(), CAT_NONE);
  t_colour_run run;
  run.brace_hook = count_brace;
  run.brace_ctx = &p;
  colour_script(&run, text.data(), (int)text.size(), p.cat.data());
  return p;
}

std::vector<unsigned char> whole_run_categories(std::string text) { return whole_run(std::move(text)).cat; }

std::string shown_bytes(const std::string &s) {
  std::string out;
  // Taken as unsigned so that the shift and mask give digits 0 to 15: 0xE9 gives 14 and 9, written
  // \xe9.
  for (unsigned char c : s) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c < 0x20 || c >= 0x7F)
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    else
      out += (char)c;
  }
  return out;
}

std::string differs_from_whole_run(const t_incremental *inc) {
  // Built with the length, so NUL bytes inside the text are kept.
  const std::string text(incremental_text(inc), (std::size_t)incremental_length(inc));
  const Painter whole = whole_run(text);
  const std::vector<unsigned char> &want = whole.cat;
  const unsigned char *got = incremental_categories(inc);
  for (std::size_t b = 0; b < want.size(); b++)
    if (got[b] != want[b]) {
      // Shows up to 60 bytes before the differing one and 40 after it: byte 100 starts at 40, byte
      // 10 at 0.
      const std::size_t from = b < 60 ? 0 : b - 60;
      return "byte " + std::to_string(b) + ": " + std::to_string(got[b]) + " instead of " +
             std::to_string(want[b]) + " in \"" + shown_bytes(text.substr(from, b - from)) + "[" +
             shown_bytes(text.substr(b, 1)) + "]" + shown_bytes(text.substr(b + 1, 40)) + "\"";
    }
  int count = 0;
  const t_counted_brace *braces = incremental_braces(inc, &count);
  // Goes to the longer of the two lists, so a missing or extra brace is reported as "none" on the
  // side that lacks it.
  for (std::size_t k = 0; k < std::max(whole.braces.size(), (std::size_t)count); k++) {
    if (k < whole.braces.size() && k < (std::size_t)count && braces[k].pos == whole.braces[k].pos &&
        braces[k].depth == whole.braces[k].depth)
      continue;
    const auto shown = [](const t_counted_brace *b) {
      return b ? std::to_string(b->pos) + " (depth " + std::to_string(b->depth) + ")" : std::string("none");
    };
    return "brace " + std::to_string(k) + ": " + shown(k < (std::size_t)count ? &braces[k] : nullptr) +
           " instead of " + shown(k < whole.braces.size() ? &whole.braces[k] : nullptr);
  }
  return "";
}

std::string check_incremental_edit(t_incremental *inc, int offset, int removed, const std::string &ins) {
  const int len = incremental_length(inc);
  // Copied, because the edit changes the categories behind the pointer.
  const std::vector<unsigned char> before(incremental_categories(inc), incremental_categories(inc) + len);
  t_recoloured r{-1, -1};
  if (incremental_edit(inc, offset, removed, ins.data(), (int)ins.size(), &r) != 0) return "edit refused";
  std::string d = differs_from_whole_run(inc);
  if (!d.empty()) return d + " (recoloured " + std::to_string(r.start) + ".." + std::to_string(r.end) + ")";
  // How far the bytes after the edit moved: 5 inserted for 2 removed gives 3, so new byte 20 is
  // compared with old byte 17.
  const int delta = (int)ins.size() - removed;
  const unsigned char *after = incremental_categories(inc);
  // The range must cover all inserted bytes, which have no old category. It also keeps the loops
  // below on surviving bytes: before r.start nothing moved, and from r.end on, b - delta is at
  // least offset + removed.
  if (r.start < 0 || r.start > offset || r.end < offset + (int)ins.size() || r.end > incremental_length(inc))
    return "recoloured range " + std::to_string(r.start) + ".." + std::to_string(r.end);
  for (int b = 0; b < r.start; b++)
    if (after[b] != before[(std::size_t)b]) return "byte " + std::to_string(b) + " before the range changed";
  for (int b = r.end; b < incremental_length(inc); b++)
    if (after[b] != before[(std::size_t)(b - delta)])
      return "byte " + std::to_string(b) + " after the range changed";
  return "";
}

}  // namespace kelvara
