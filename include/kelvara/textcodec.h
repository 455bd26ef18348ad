// How the control's bytes are read as characters for display: each maximal
// well-formed UTF-8 sequence as UTF-8, and every other byte as one
// Windows-1252 character, so that a stray byte changes only itself. A text
// that is valid UTF-8 throughout takes a fast path. Shared by the desktop
// view and the renderer's document formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvara {

// 1 when s[0, n) is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short), else 0.
int is_utf8(const char *s, std::size_t n);

// The length of the well-formed UTF-8 character that starts s[0, n): 1 for
// ASCII, 2 to 4 for a multi-byte sequence, 0 when s[0] starts none (the
// byte is then read as Windows-1252).
std::size_t utf8_seq_len(const unsigned char *s, std::size_t n);

struct s_charset;
// Appends s[0, n) to out as UTF-8, each character read as read_char reads
// it (below).
void decode_text(struct s_charset *cs, const char *s, std::size_t n, std::string *out);

// The code point of a Windows-1252 byte. The five bytes that the code page
// leaves undefined (81, 8D, 8F, 90, 9D) stand for the control characters of
// the same value.
std::uint32_t cp1252_char(unsigned char b);

// Writes the UTF-8 form of code point cp to out (room for 4 bytes) and
// returns its length.
int utf8_put(char *out, std::uint32_t cp);

// The length of the UTF-8 form of code point cp.
inline int utf8_len(std::uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// An encoding chosen by name (converted by the system: iconv on POSIX, the
// code pages on Windows) in place of the rule above.
// Only encodings that read the bytes 0x00 to 0x7F as ASCII are taken, as
// the engine reads the text's bytes so. Not safe for use by two threads at
// once: each user opens its own.
typedef struct s_charset t_charset;

// Opens the encoding called name; null with the reason in *why when it is
// unknown or does not read ASCII as ASCII.
t_charset *charset_open(const char *name, std::string *why);
void charset_close(t_charset *cs);

// The character that starts s[0, n) (n >= 1): its code point in *cp and its
// length in bytes. With cs, as cs reads it (a byte it cannot read is one
// U+FFFD); without, a well-formed UTF-8 sequence, or else one Windows-1252
// byte.
std::size_t read_char(t_charset *cs, const unsigned char *s, std::size_t n, std::uint32_t *cp);

}  // namespace kelvara
