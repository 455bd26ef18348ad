// What must hold after any colouring run, whatever the bytes: shared by the
// fuzz target and the tests that feed hostile and found inputs.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace kelvara
