/*
 * Reads a whole regular file into memory and hands it on with every line end as CR LF. load_script
 * checks kind and size before reading, then moves the bytes through untouched when all_crlf finds
 * nothing to change, or else has normalise_line_ends build a new string. The caller's text is
 * assigned only on success.
 */
#include "parser/load.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "output/hugepages.h"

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
    // A CR LF pair counts as one line end, a lone CR or LF as one each: "a\r\r\nb" becomes
    // "a\r\n\r\nb".
    k = (data[stop] == '\r' && stop + 1 < n && data[stop + 1] == '\n') ? stop + 2 : stop + 1;
  }
  return out;
}

// 1 when every line end is already CR LF: every LF follows a CR, and there
// are as many CRs as LFs, so every CR is the first half of a pair.
static int all_crlf(const std::string &s) {
  const char *p = s.data(), *end = p + s.size();
  std::size_t lfs = 0;
  for (const char *q = p; (q = (const char *)std::memchr(q, '\n', (std::size_t)(end - q))); q++) {
    if (q == p || q[-1] != '\r') return 0;
    lfs++;
  }
  return (std::size_t)std::count(p, end, '\r') == lfs;
}

int load_script(const char *path, std::string *text) {
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return LOAD_CANNOT_OPEN;
  struct stat st;
  // Asked of the open stream, not the path, so the file checked is the one read.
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
  // The advice comes between reserve and resize because resize is what first touches the pages.
  advise_huge_pages(raw.data(), raw.capacity());
  raw.resize((std::size_t)st.st_size);
  std::size_t got = std::fread(raw.data(), 1, raw.size(), f);
  std::fclose(f);
  if (got != raw.size()) return LOAD_SHORT_READ;
  std::string out = all_crlf(raw) ? std::move(raw) : normalise_line_ends(raw.data(), raw.size());
  // Checked again because each lone CR or LF grows by a byte, up to doubling the text.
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
