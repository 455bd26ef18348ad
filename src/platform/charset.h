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

// Whether cs reads each ASCII byte but NUL as that character, as the engine
// and the writers take them; each system's charset_open refuses an
// encoding that does not (src/text/textcodec.cpp).
bool charset_reads_ascii(t_charset *cs);

}  // namespace kelvara
