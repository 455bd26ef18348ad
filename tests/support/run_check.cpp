#include "run_check.h"

#include <cstdio>
#include <vector>

#include "engine/colortext.h"
#include "control/richedit.h"
#include "engine/trace.h"
#include "engine/engine.h"

// Spans and line ends seen by the hooks in the current run.
static long span_limit;
static long spans_outside;
static int first_min, first_max;
static int line_start;  // where the outermost scan last went on after leaving a line
static long lines_back, spans_before_line;

static void watch_span(int min, int max) {
  if (min < max && min < line_start) spans_before_line++;
  if (min >= 0 && min <= max && max <= span_limit) return;
  if (spans_outside++ == 0) {
    first_min = min;
    first_max = max;
  }
}

static void watch_line(int next) {
  if (next < line_start) lines_back++;
  line_start = next;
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
  std::string text = original;  // its NUL at [n] comes with std::string
  t_richedit re;
  richedit_init(&re);
  wm_setredraw(&re, 0);
  wm_settext(&re, text.c_str());
  hWndEdit = &re;
  const char *saved_name = log_name;
  log_name = log_path;
  span_limit = (long)text.size();
  spans_outside = 0;
  line_start = 0;
  lines_back = spans_before_line = 0;
  span_hook = watch_span;
  line_hook = watch_line;
  int rc = line_to_tok(text.data(), (int)text.size());
  span_hook = nullptr;
  line_hook = nullptr;
  log_name = saved_name;
  hWndEdit = nullptr;

  if (rc != 0) return "the entry returned " + std::to_string(rc);
  if (text != original || text.c_str()[text.size()] != 0) return "the text changed";
  if (spans_outside)
    return std::to_string(spans_outside) + " span(s) outside the text, first [" +
           std::to_string(first_min) + ", " + std::to_string(first_max) + ") of " +
           std::to_string(text.size());
  if (lines_back) return std::to_string(lines_back) + " line end(s) reported before an earlier one";
  if (spans_before_line)
    return std::to_string(spans_before_line) + " span(s) painted before the line the run had left";
  if (log_path) {
    if (!fd) return "no log was opened";
    if (fd->open) return "the log was left open";
    if (fd->closes != 1) return "the log was closed " + std::to_string(fd->closes) + " times";
    if (fd->late_writes) return std::to_string(fd->late_writes) + " line(s) offered after the log was closed";
    out->log = read_all(log_path);
  } else if (fd) {
    return "a log was opened with no name";
  }
  out->colours.resize(re.text.size());
  for (std::size_t k = 0; k < re.text.size(); k++) out->colours[k] = richedit_format_at(&re, (int)k);
  return "";
}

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
