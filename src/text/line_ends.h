// Line-end normalisation in pieces, for a loader that reads a text block by
// block (normalise_line_ends in kelvara/load.h does a whole text).
#pragma once

#include <cstddef>
#include <string>

namespace kelvara {

// Appends data[0, n) to *out with its line ends normalised. *after_cr
// carries whether the byte before data was a CR, so that a CR LF split
// between two blocks stays one line end.
void append_normalised(std::string *out, const char *data, std::size_t n, unsigned *after_cr);

// How many bytes normalising data[0, n) adds (0 exactly when every line
// end is CR LF); *after_cr as for append_normalised.
long long line_end_growth(const char *data, std::size_t n, unsigned *after_cr);

}  // namespace kelvara
