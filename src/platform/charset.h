// The system's converter for encodings chosen by name (iconv on POSIX, the
// code pages on Windows): bytes in, code points out. The text room builds
// t_charset on it (kelvara/textcodec.h, src/text/textcodec.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvara {

struct s_system_charset;
typedef struct s_system_charset t_system_charset;

// Opens the system's converter from the encoding called name; null when
// the system knows no such encoding.
t_system_charset *system_charset_open(const char *name);
void system_charset_close(t_system_charset *cs);

// Decodes exactly s[0, len) as one character into *cp: 1 when it is one
// whole character, 0 when it is cut short, -1 when it cannot be read.
int system_charset_decode(t_system_charset *cs, const unsigned char *s, std::size_t len, std::uint32_t *cp);

}  // namespace kelvara
