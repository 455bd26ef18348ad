// Helpers shared by the engine tests: build scripts, run the engine on them,
// and read back the trace log and the control's colours.
#pragma once

#include <string>
#include <vector>

#include "kelvara/richedit.h"

namespace kelvara {

// Joins lines, each followed by CR LF.
std::string crlf(const std::vector<std::string> &lines);

// A fresh empty directory for one test.
std::string make_temp_dir();
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// The outcome of one colouring run.
struct Coloured {
  std::string text;                 // the text after the run (must equal the input)
  std::string log;                  // the trace log's bytes
  t_richedit re;                    // the control after the run
  std::vector<std::string> tokens;  // "token@ST_NAME" per classifier trace line: its state on entry
  std::vector<std::string> spans;   // "text=colour" per span line
};

// Loads text into a fresh control and runs the engine on the raw bytes
// (no line-end normalisation), with the trace log in a temporary file.
Coloured colour(const std::string &text);

// The text colour the control holds at pos.
COLORREF text_colour(const t_richedit &re, int pos);

}  // namespace kelvara
