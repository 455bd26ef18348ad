// Encodings chosen by name, read through the system's iconv.
#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>

namespace kelvara {

struct s_system_charset {
  iconv_t cd;
};

int system_charset_decode(t_system_charset *cs, const unsigned char *s, std::size_t len, std::uint32_t *cp) {
  iconv(cs->cd, nullptr, nullptr, nullptr, nullptr);  // the initial state
  char *in = (char *)s;
  std::size_t in_left = len;
  unsigned char out[8];
  char *o = (char *)out;
  std::size_t out_left = sizeof out;
  std::size_t r = iconv(cs->cd, &in, &in_left, &o, &out_left);
  std::size_t made = sizeof out - out_left;
  if (r == (std::size_t)-1 && errno == EINVAL) return 0;  // cut short
  if (r == (std::size_t)-1 && errno != E2BIG) return -1;  // cannot be read
  if (made < 4) return in_left == 0 ? 0 : -1;             // nothing made yet: may need more bytes
  *cp = (std::uint32_t)out[0] | (std::uint32_t)out[1] << 8 | (std::uint32_t)out[2] << 16 |
        (std::uint32_t)out[3] << 24;
  return in_left == 0 ? 1 : -1;
}

t_system_charset *system_charset_open(const char *name) {
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == (iconv_t)-1) return nullptr;
  return new t_system_charset{cd};
}

void system_charset_close(t_system_charset *cs) {
  if (!cs) return;
  iconv_close(cs->cd);
  delete cs;
}

}  // namespace kelvara
