#include "kelvara/textcodec.h"

#include <cstring>

#include "platform/charset.h"

namespace kelvara {

std::size_t utf8_seq_len(const unsigned char *s, std::size_t n) {
  if (n == 0) return 0;
  unsigned c = s[0];
  if (c < 0x80) return 1;
  // The second byte's range excludes overlong forms, surrogates and code
  // points above U+10FFFF.
  std::size_t len;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n < len || s[1] < lo || s[1] > hi) return 0;
  for (std::size_t m = 2; m < len; m++)
    if ((s[m] & 0xC0) != 0x80) return 0;
  return len;
}

int is_utf8(const char *str, std::size_t n) {
  const unsigned char *s = (const unsigned char *)str;
  std::size_t k = 0;
  while (k < n) {
    if (n - k >= 32) {  // scripts are mostly ASCII: 32 bytes at a time
      std::uint64_t w[4];
      std::memcpy(w, s + k, 32);
      if (!((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull)) {
        k += 32;
        continue;
      }
    }
    if (n - k >= 8) {  // then eight, up to the byte that is not ASCII
      std::uint64_t w;
      std::memcpy(&w, s + k, 8);
      if (!(w & 0x8080808080808080ull)) {
        k += 8;
        continue;
      }
    }
    if (s[k] < 0x80) {
      k++;
      continue;
    }
    std::size_t len = utf8_seq_len(s + k, n - k);
    if (len == 0) return 0;
    k += len;
  }
  return 1;
}

// Code points of the bytes 0x80 to 0x9F; from 0xA0 on a byte is its own.
static const std::uint16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::uint32_t cp1252_char(unsigned char b) { return (b >= 0x80 && b <= 0x9F) ? cp1252_high[b - 0x80] : b; }

int utf8_put(char *b, std::uint32_t cp) {
  if (cp < 0x80) {
    b[0] = (char)cp;
    return 1;
  }
  if (cp < 0x800) {
    b[0] = (char)(0xC0 | (cp >> 6));
    b[1] = (char)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    b[0] = (char)(0xE0 | (cp >> 12));
    b[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    b[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
  }
  b[0] = (char)(0xF0 | (cp >> 18));
  b[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
  b[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
  b[3] = (char)(0x80 | (cp & 0x3F));
  return 4;
}

void decode_text(t_charset *cs, const char *str, std::size_t n, std::string *out) {
  const unsigned char *s = (const unsigned char *)str;
  std::size_t p = 0;
  while (p < n) {
    if (s[p] < 0x80) {  // every encoding taken reads ASCII as ASCII
      out->push_back(str[p++]);
      continue;
    }
    std::uint32_t cp;
    std::size_t len = read_char(cs, s + p, n - p, &cp);
    char b[4];
    out->append(b, (std::size_t)utf8_put(b, cp));
    p += len;
  }
}

// An encoding chosen by name: the system's converter, taken only when it
// reads each ASCII byte but NUL as that character, as the engine and the
// writers take them.
struct s_charset {
  t_system_charset *system;
};

static bool reads_ascii(t_system_charset *cs) {
  for (unsigned c = 1; c < 0x80; c++) {
    const unsigned char b = (unsigned char)c;
    std::uint32_t cp = 0;
    if (system_charset_decode(cs, &b, 1, &cp) != 1 || cp != c) return false;
  }
  return true;
}

t_charset *charset_open(const char *name, std::string *why) {
  t_system_charset *system = system_charset_open(name);
  if (!system) {
    *why = "unknown encoding";
    return nullptr;
  }
  if (!reads_ascii(system)) {
    *why = "the encoding does not read ASCII as ASCII";
    system_charset_close(system);
    return nullptr;
  }
  return new t_charset{system};
}

void charset_close(t_charset *cs) {
  if (!cs) return;
  system_charset_close(cs->system);
  delete cs;
}

std::size_t read_char(t_charset *cs, const unsigned char *s, std::size_t n, std::uint32_t *cp) {
  if (!cs) {
    std::size_t len = utf8_seq_len(s, n);
    if (len > 1) {
      std::uint32_t c = s[0] & (0x7F >> len);
      for (std::size_t k = 1; k < len; k++) c = (c << 6) | (s[k] & 0x3F);
      *cp = c;
      return len;
    }
    *cp = cp1252_char(s[0]);
    return 1;
  }
  // The shortest prefix that makes one whole character.
  for (std::size_t len = 1; len <= n && len <= 8; len++) {
    int r = system_charset_decode(cs->system, s, len, cp);
    if (r == 1) return len;
    if (r < 0) break;
  }
  *cp = 0xFFFD;
  return 1;
}

}  // namespace kelvara
