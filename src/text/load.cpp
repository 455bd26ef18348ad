#include "kelvara/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "text/hugepages.h"
#include "text/simd.h"

// Appends data[0, n) to *out with its line ends normalised. Every CR is
// written as CR LF and an LF right after a CR is then dropped; *after_cr
// carries whether the byte before data was a CR, so that a CR LF split
// between two reads stays one line end.
static void append_normalised(std::string *out, const char *data, std::size_t n, unsigned *after_cr) {
  std::size_t k = (*after_cr && n && data[0] == '\n') ? 1 : 0;
  if (n) *after_cr = 0;
  while (k < n) {
    std::size_t stop = k;  // the next line-end byte, copied up to in one piece
    while (stop < n && data[stop] != '\r' && data[stop] != '\n') stop++;
    out->append(data + k, stop - k);
    if (stop == n) break;
    out->append("\r\n", 2);
    if (data[stop] == '\r' && stop + 1 == n) *after_cr = 1;
    k = (data[stop] == '\r' && stop + 1 < n && data[stop + 1] == '\n') ? stop + 2 : stop + 1;
  }
}

std::string normalise_line_ends(const char *data, std::size_t n) {
  std::string out;
  out.reserve(n + n / 32 + 16);
  advise_huge_pages(out.data(), out.capacity());
  unsigned after_cr = 0;
  append_normalised(&out, data, n, &after_cr);
  return out;
}

std::size_t byte_order_mark_length(const char *data, std::size_t n) {
  return n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

std::string script_text(const char *data, std::size_t n) {
  const std::size_t mark = byte_order_mark_length(data, n);
  return normalise_line_ends(data + mark, n - mark);
}

// The bits set in the low sixteen of b; plain arithmetic, as the build
// targets processors without a population count instruction.
static inline unsigned bit_count16(unsigned b) {
  b = b - ((b >> 1) & 0x5555u);
  b = (b & 0x3333u) + ((b >> 2) & 0x3333u);
  b = (b + (b >> 4)) & 0x0F0Fu;
  return (b + (b >> 8)) & 0x1Fu;
}

// How many bytes the normalisation adds to p[0, n): one per bare LF and
// per lone CR. A byte breaks the CR LF rule exactly when it is an LF that
// does not follow a CR, or any other byte after a CR (the lone CR before
// it); the count of those, plus the change in *after_cr (a CR at the end
// whose next byte is still to come), is the growth. 0 exactly when every
// line end is CR LF. *after_cr carries whether the byte before p is CR.
// One pass, sixteen bytes at a time where it can.
static long long line_end_growth(const char *p, std::size_t n, unsigned *after_cr) {
  const unsigned first_ac = *after_cr;
  long long broken = 0;
  std::size_t k = 0;
  unsigned ac = first_ac;
#if KELVARA_SSE2
  const t_v16 cr = v16_splat('\r'), lf = v16_splat('\n');
  for (; k + 16 <= n; k += 16) {
    t_v16 v = v16_load(p + k);
    unsigned crs = v16_bits(v16_eq(v, cr));
    unsigned lfs = v16_bits(v16_eq(v, lf));
    unsigned bad = (lfs ^ ((crs << 1) | ac)) & 0xFFFF;
    if (bad) broken += bit_count16(bad);
    ac = crs >> 15;
  }
#endif
  for (; k < n; k++) {
    if ((unsigned)(p[k] == '\n') != ac) broken++;
    ac = p[k] == '\r';
  }
  *after_cr = ac;
  return broken + (long long)ac - (long long)first_ac;
}

// Reads at most this much per call, so that a text whose normalised length
// passes the limit is refused after one more block, not at its end.
enum { READ_BLOCK = 8 << 20, STREAM_BLOCK = 1 << 16 };

// Reads the regular file open as fd, of size bytes, whole into *text.
static int load_regular(int fd, off_t size, std::string *text, std::size_t max) {
  std::string raw;
  raw.reserve((std::size_t)size);
  advise_huge_pages(raw.data(), raw.capacity());
  raw.resize((std::size_t)size);
  std::size_t n = 0;
  long long growth = 0;
  unsigned after_cr = 0;
  while (n < raw.size()) {
    ssize_t got = read(fd, raw.data() + n, std::min<std::size_t>(raw.size() - n, READ_BLOCK));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LOAD_READ_ERROR;
    if (got == 0) return LOAD_SHORT_READ;
    growth += line_end_growth(raw.data() + n, (std::size_t)got, &after_cr);
    n += (std::size_t)got;
    if (raw.size() + (std::size_t)growth > max) return LOAD_TOO_LARGE;
  }
  if (growth == 0) {
    *text = std::move(raw);
  } else {
    std::string out = normalise_line_ends(raw.data(), raw.size());
    *text = std::move(out);
  }
  return LOAD_OK;
}

static int load_open_file(int fd, std::string *text, std::size_t max) {
  struct stat st;
  if (fstat(fd, &st) != 0) return LOAD_CANNOT_OPEN;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return LOAD_CANNOT_OPEN;
  }
  if (!S_ISREG(st.st_mode)) return LOAD_NOT_REGULAR;
  // Opened without blocking so that a pipe could not hold the open; a
  // regular file is read with ordinary reads (O_NONBLOCK is the only status
  // flag it was opened with).
  fcntl(fd, F_SETFL, 0);
  off_t size = st.st_size;
  // A leading byte-order mark is read past.
  char head[3];
  if (size >= 3 && pread(fd, head, 3, 0) == 3 && byte_order_mark_length(head, 3)) {
    if (lseek(fd, 3, SEEK_SET) != 3) return LOAD_READ_ERROR;
    size -= 3;
  }
  if (size == 0) return LOAD_EMPTY;
  if ((unsigned long long)size > max) return LOAD_TOO_LARGE;  // refused before reading
  return load_regular(fd, size, text, max);
}

int load_script(const char *path, std::string *text, std::size_t max) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LOAD_CANNOT_OPEN;
  int rc;
  try {
    rc = load_open_file(fd, text, max);
  } catch (const std::bad_alloc &) {
    rc = LOAD_NO_MEMORY;
  }
  int e = errno;
  close(fd);
  errno = e;
  return rc;
}

static int load_from(int fd, std::string *text, std::size_t max) {
  std::string out;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {  // a redirected file: its size is known
    off_t at = lseek(fd, 0, SEEK_CUR);
    std::size_t left = st.st_size > at && at >= 0 ? (std::size_t)(st.st_size - at) : 0;
    if (left > max + 3) return LOAD_TOO_LARGE;  // even without a mark at its start
    out.reserve(left);
  }
  std::string block(STREAM_BLOCK, '\0');
  unsigned counted_cr = 0, written_cr = 0;
  bool head_seen = false;  // whether the first three bytes were looked at for the mark
  for (;;) {
    ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LOAD_READ_ERROR;
    if (got == 0) break;
    long long growth = line_end_growth(block.data(), (std::size_t)got, &counted_cr);
    if (out.size() + (std::size_t)(got + growth) > max + (head_seen ? 0 : 3)) return LOAD_TOO_LARGE;
    append_normalised(&out, block.data(), (std::size_t)got, &written_cr);
    // Normalising leaves the mark's bytes as they are, so it is dropped
    // from the output once three bytes have come, in as many reads as it
    // took.
    if (!head_seen && out.size() >= 3) {
      head_seen = true;
      out.erase(0, byte_order_mark_length(out.data(), out.size()));
      if (out.size() > max) return LOAD_TOO_LARGE;
    }
  }
  if (out.empty()) return LOAD_EMPTY;
  *text = std::move(out);
  return LOAD_OK;
}

int load_stream(int fd, std::string *text, std::size_t max) {
  try {
    return load_from(fd, text, max);
  } catch (const std::bad_alloc &) {
    return LOAD_NO_MEMORY;
  }
}

std::string load_error_text(int result, int err) {
  switch (result) {
    case LOAD_OK:
      return "loaded";
    case LOAD_CANNOT_OPEN:
      return std::strerror(err);
    case LOAD_NOT_REGULAR:
      return "not a regular file";
    case LOAD_EMPTY:
      return "the file is empty";
    case LOAD_TOO_LARGE:
      return "the file is too large (at most 2 GiB after line-end normalisation)";
    case LOAD_SHORT_READ:
      return "fewer bytes could be read than the file holds";
    case LOAD_READ_ERROR:
      return std::string("read error: ") + std::strerror(err);
    case LOAD_NO_MEMORY:
      return "memory exhausted";
  }
  return "unknown error";
}
