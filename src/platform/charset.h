// The system's decoder behind t_charset (kelvara/textcodec.h): charset_open
// and charset_close, and the one call that read_char makes of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvara/textcodec.h"

namespace kelvara {

// Decodes exactly s[0, len) as one character into *cp: 1 when it is one
// whole character, 0 when it is cut short, -1 when it cannot be read.
int charset_decode(t_charset *cs, const unsigned char *s, std::size_t len, std::uint32_t *cp);

}  // namespace kelvara
