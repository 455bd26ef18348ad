#include <unistd.h>

#include "kelvara/load.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/hugepages.h"

std::string normalise_line_ends(const char *data, std::size_t n) {
  std::string out;
  out.reserve(n + n / 32 + 16);
  advise_huge_pages(out.data(), out.capacity());
  std::size_t k = 0;
  while (k < n) {
    std::size_t stop = k;  // the next line-end byte, copied up to in one piece
    while (stop < n && data[stop] != '\r' && data[stop] != '\n') stop++;
    out.append(data + k, stop - k);
    if (stop == n) break;
    out.append("\r\n", 2);
    k = (data[stop] == '\r' && stop + 1 < n && data[stop + 1] == '\n') ? stop + 2 : stop + 1;
  }
  return out;
}

// 1 when every line end is already CR LF: a byte is LF exactly when the
// byte before it is CR. One pass, sixteen bytes at a time where it can.
static int all_crlf(const std::string &s) {
  const char *p = s.data();
  const std::size_t n = s.size();
  std::size_t k = 0;
  unsigned after_cr = 0;  // 1 when the byte before k is CR
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; k + 16 <= n; k += 16) {
    __m128i v = _mm_loadu_si128((const __m128i *)(p + k));
    unsigned crs = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr));
    unsigned lfs = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf));
    if ((lfs ^ ((crs << 1) | after_cr)) & 0xFFFF) return 0;
    after_cr = crs >> 15;
  }
#endif
  for (; k < n; k++) {
    if ((unsigned)(p[k] == '\n') != after_cr) return 0;
    after_cr = p[k] == '\r';
  }
  return !after_cr;
}

int load_script(const char *path, std::string *text) {
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return LOAD_CANNOT_OPEN;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return LOAD_CANNOT_OPEN;
  }
  if (st.st_size == 0) {
    std::fclose(f);
    return LOAD_EMPTY;
  }
  if ((unsigned long long)st.st_size > LOAD_MAX) {  // refused before reading
    std::fclose(f);
    return LOAD_TOO_LARGE;
  }
  std::string raw;
  raw.reserve((std::size_t)st.st_size);
  advise_huge_pages(raw.data(), raw.capacity());
  raw.resize((std::size_t)st.st_size);
  std::size_t got = std::fread(raw.data(), 1, raw.size(), f);
  std::fclose(f);
  if (got != raw.size()) return LOAD_SHORT_READ;
  std::string out = all_crlf(raw) ? std::move(raw) : normalise_line_ends(raw.data(), raw.size());
  if (out.size() > LOAD_MAX) return LOAD_TOO_LARGE;
  *text = std::move(out);
  return LOAD_OK;
}

const char *load_error_text(int result) {
  switch (result) {
    case LOAD_OK: return "loaded";
    case LOAD_CANNOT_OPEN: return "cannot open it for reading, or it is not a regular file";
    case LOAD_EMPTY: return "the file is empty";
    case LOAD_TOO_LARGE: return "the file is too large (at most 2 GiB after line-end normalisation)";
    case LOAD_SHORT_READ: return "fewer bytes could be read than the file holds";
  }
  return "unknown error";
}

int load_stream(int fd, std::string *text) {
  std::string raw;
  std::size_t n = 0;
  raw.resize(std::size_t(1) << 16);
  for (;;) {
    if (n == raw.size()) {
      if (n > LOAD_MAX) return LOAD_TOO_LARGE;
      raw.resize(std::min(n * 2, LOAD_MAX + 1));
    }
    ssize_t got = read(fd, raw.data() + n, raw.size() - n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    n += (std::size_t)got;
  }
  if (n == 0) return LOAD_EMPTY;
  if (n > LOAD_MAX) return LOAD_TOO_LARGE;
  std::string out = normalise_line_ends(raw.data(), n);
  if (out.size() > LOAD_MAX) return LOAD_TOO_LARGE;
  *text = std::move(out);
  return LOAD_OK;
}
