/*
 * Gives tests their files and temporary directories, and turns one engine run into strings they
 * can compare. A run writes its trace log to a temporary file, which is read back and parsed
 * twice: once for the classified tokens with their states, once for the painted spans.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/state.h"
#include "kelvara/run.h"

namespace kelvara {

std::string crlf(const std::vector<std::string> &lines) {
  std::string s;
  for (const auto &l : lines) s += l + "\r\n";
  return s;
}

namespace {
// Removes the test's temporary directories when the test program ends.
struct TempDirs {
  // Filled by make_temp_dir. Removal reports errors through ec, as an exception leaving a
  // destructor would end the program.
  std::vector<std::string> dirs;
  ~TempDirs() {
    std::error_code ec;
    for (const auto &d : dirs) std::filesystem::remove_all(d, ec);
  }
};
TempDirs temp_dirs;
}  // namespace

std::string make_temp_dir() {
  // A writable array, since mkdtemp puts the final name over the X's.
  char tmpl[] = "/tmp/kelvara-test-XXXXXX";
  const char *d = mkdtemp(tmpl);
  if (!d) std::abort();
  temp_dirs.dirs.push_back(d);
  return d;
}

// A file that cannot be opened reads as "".
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces what the file held; the stream's destructor flushes and closes it, so the bytes can be
// read back after the return.
void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The name of a scanner state, as tests state expectations.
static std::string state_name(int state) {
  // Index 0 is state -1, hence the shift by ST_TOP below: state 3 is names[4], "ST_DIALOG". A
  // state outside the table is shown as its number.
  static const char *const names[] = {"ST_TOP",       "ST_LINE",    "ST_ARGS",     "ST_ON",
                                      "ST_DIALOG",    "ST_ALIAS",   "ST_CMD",      "ST_COND",
                                      "ST_HEAD",      "ST_MENU",    "ST_BARE_LHS", "ST_PAREN",
                                      "ST_PAREN_END", "ST_BARE_OP", "ST_BARE_RHS", "ST_BARE_END"};
  static_assert(ST_TOP == -1 && ST_BARE_END == 14, "one name per state, from ST_TOP on");
  if (state < ST_TOP || state > ST_BARE_END) return std::to_string(state);
  return names[state - ST_TOP];
}

// "str = TOKEN - state : N - ..." gives "TOKEN@ST_NAME" (the name of state N).
static std::vector<std::string> classified_tokens(const std::string &log) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = log.find("str = ", pos)) != std::string::npos) {
    // Only a "str = " at the start of a line opens a record; one further along is stepped over.
    if (pos != 0 && log[pos - 1] != '\n') {
      pos++;
      continue;
    }
    // The offsets are the lengths of the markers, 6 for "str = " and 11 for " - state : ". "str =
    // echo - state : 3 - br[0]" gives "echo@ST_DIALOG".
    std::size_t tok_end = log.find(" - state : ", pos);
    std::size_t num_end = log.find(" - br[0]", tok_end);
    out.push_back(log.substr(pos + 6, tok_end - pos - 6) + "@" +
                  state_name(std::stoi(log.substr(tok_end + 11, num_end - tok_end - 11))));
    pos = num_end;
  }
  return out;
}

// "color de A a B couleur C" gives "text[A,B)=C".
static std::vector<std::string> painted_spans(const std::string &log, const std::string &text) {
  // A and B index text, so it must be the text the log was made from: "color de 0 a 5 couleur 4"
  // on "alias x" gives "alias=4". Other lines are skipped.
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    int a, b, c;
    if (std::sscanf(line.c_str(), "color de %d a %d couleur %d", &a, &b, &c) == 3)
      out.push_back(text.substr((std::size_t)a, (std::size_t)(b - a)) + "=" + std::to_string(c));
  }
  return out;
}

Coloured colour(const std::string &text) {
  // Later calls on a thread use the same path again, so the log is read into the result before
  // returning.
  thread_local std::string dir = make_temp_dir();  // one log per thread
  std::string log_path = dir + "/trace.txt";
  Coloured c;
  c.text = text;
  richedit_init(&c.re);
  wm_settext(&c.re, c.text.c_str());
  t_colour_run run;
  run.control = &c.re;
  run.log_name = log_path.c_str();
  colour_run(&run, c.text.data(), (int)c.text.size());
  c.log = read_file(log_path);
  c.tokens = classified_tokens(c.log);
  c.spans = painted_spans(c.log, text);
  return c;
}

COLORREF text_colour(const t_richedit &re, int pos) { return richedit_format_at(&re, pos).text; }

}  // namespace kelvara
