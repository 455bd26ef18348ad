// What must hold after any colouring run, whatever the bytes: shared by the
// fuzz target and the tests that feed hostile and found inputs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvara {

// Colours data[0, n) (plus a NUL at n) into a fresh control, twice, with the
// trace log written to log_path (null: no log), and checks that
//  - the entry returns 0 and the text is byte for byte what it was;
//  - every painted span [min, max) has 0 <= min <= max <= n;
//  - the line ends the run reports never go back, and no span is painted
//    before the last one reported;
//  - the log was opened, closed exactly once, and took no line after that
//    (with log_path null: no log was opened);
//  - the second run gives the same log bytes and the same colours.
// Returns "" when all hold, otherwise what broke first.
std::string check_run(const char *data, std::size_t n, const char *log_path);

struct s_incremental;

// s with CR, LF and bytes outside printable ASCII written as escapes.
std::string shown_bytes(const std::string &s);

// Per byte of text: the CAT_* index of the span that painted it last in a
// whole colour_run, or CAT_NONE.
std::vector<unsigned char> whole_run_categories(std::string text);

// "" when the incremental colouring inc holds a whole run's categories of
// its text; else the first byte that differs, with the text around it.
std::string differs_from_whole_run(const struct s_incremental *inc);

// Makes the edit on inc and checks that it was taken, that the categories
// are a whole run's of the new text, and that those outside the range the
// edit says it recoloured are the ones before (after it: moved by the
// edit). Returns "" when all hold, otherwise what broke first.
std::string check_incremental_edit(struct s_incremental *inc, int offset, int removed, const std::string &inserted);

}  // namespace kelvara
