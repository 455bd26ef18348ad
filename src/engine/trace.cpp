#include "engine/trace.h"

#include <cerrno>
#include <cstring>

#include "engine/state.h"
#include "engine/tables.h"

namespace kelvara {

enum { LOG_BUF = 1 << 20, LOG_LINE_ROOM = 256 };

int log_open(t_log *log, const char *name, t_log_opener opener, void *ctx) {
  if (log->open) log_close(log);  // a run never keeps two logs
  log->error = 0;
  if (!name) return 0;
  log->file = opener ? opener(ctx, name) : std::fopen(name, "wb");
  if (!log->file) {
    log->error = errno ? errno : EIO;
    return 0;
  }
  if (log->room.size() != LOG_BUF) log->room.resize(LOG_BUF);
  log->open = 1;
  log->buf = log->room.data();
  log->n = 0;
  log->closes = 0;
  log->late_writes = 0;
  return 1;
}

// Keeps the errno of the first failure; the log goes on being written, so
// that what could be written is there.
static void note_failure(t_log *log) {
  if (!log->error) log->error = errno ? errno : EIO;
}

static void flush(t_log *log) {
  if (log->n && std::fwrite(log->buf, 1, log->n, log->file) != log->n) note_failure(log);
  log->n = 0;
}

void log_close(t_log *log) {
  if (!log || !log->open) return;
  flush(log);
  if (std::fflush(log->file) != 0) note_failure(log);
  if (std::fclose(log->file) != 0) note_failure(log);
  log->file = nullptr;
  log->open = 0;
  log->closes++;
}

// A line is built at a cursor into the buffer, kept in a local: the buffer
// is char, so writing through it would make the compiler store and reload
// log->n around every byte. log->n catches up when the line ends.

// Starts a line: its cursor, or null when the line may not be written. Makes
// room for the fixed parts and the numbers of one line; tokens make room for
// themselves.
[[gnu::always_inline]] static inline char *line_begin(t_log *log) {
  if (!log) return nullptr;
  if (!log->open) {
    log->late_writes++;
    return nullptr;
  }
  if (LOG_BUF - log->n < LOG_LINE_ROOM) flush(log);
  return log->buf + log->n;
}

static void line_end(t_log *log, char *cur) {
  cur[0] = '\r';
  cur[1] = '\n';
  log->n = (std::size_t)(cur + 2 - log->buf);
}

#define PUT(cur, lit) (cur = put_lit(cur, lit, sizeof(lit) - 1))

static char *put_lit(char *cur, const char *s, std::size_t len) {
  std::memcpy(cur, s, len);
  return cur + len;
}

// "00" to "99": decimal digits two at a time.
static constexpr struct s_digit_pairs {
  char s[200];
  constexpr s_digit_pairs() : s() {
    for (int k = 0; k < 100; k++) {
      s[2 * k] = (char)('0' + k / 10);
      s[2 * k + 1] = (char)('0' + k % 10);
    }
  }
} digit_pairs;

static char *put_pair(char *cur, unsigned k) {  // k < 100, two digits
  std::memcpy(cur, digit_pairs.s + 2 * k, 2);
  return cur + 2;
}

// x < 10000 without leading zeros.
static char *put_upto4(char *cur, unsigned x) {
  if (x < 100) {
    if (x < 10) {
      *cur = (char)('0' + x);
      return cur + 1;
    }
    return put_pair(cur, x);
  }
  unsigned a = x / 100;
  cur = a < 10 ? (*cur = (char)('0' + a), cur + 1) : put_pair(cur, a);
  return put_pair(cur, x - 100 * a);
}

// x < 10000 as exactly four digits.
static char *put_4(char *cur, unsigned x) {
  unsigned a = x / 100;
  cur = put_pair(cur, a);
  return put_pair(cur, x - 100 * a);
}

// Signed decimal, as "%d" writes it. One digit, the most common, and -1, the
// state at top level and the empty saved position, directly; any other in
// groups of four digits from the first: positions and colours have up to
// eight or ten digits, and a group costs two look-ups and no loop.
[[gnu::always_inline]] static inline char *put_int(char *cur, int v) {
  if ((unsigned)v < 10) {
    *cur = (char)('0' + v);
    return cur + 1;
  }
  if (v == -1) return PUT(cur, "-1");
  unsigned u = (unsigned)v;
  if (v < 0) {
    *cur++ = '-';
    u = 0u - u;
  }
  if (u < 10000) return put_upto4(cur, u);
  if (u < 100000000) {
    unsigned hi = u / 10000;
    cur = put_upto4(cur, hi);
    return put_4(cur, u - 10000 * hi);
  }
  unsigned top = u / 100000000;  // 1 to 42
  unsigned rest = u - 100000000 * top;
  cur = put_upto4(cur, top);
  unsigned hi = rest / 10000;
  cur = put_4(cur, hi);
  return put_4(cur, rest - 10000 * hi);
}

// Token bytes as text mode writes them: LF becomes CR LF. A token longer than
// the buffer's room is written out in pieces.
static char *put_text(t_log *log, char *cur, const char *s) {
  for (;;) {
    if (log->buf + LOG_BUF - cur <= LOG_LINE_ROOM) {
      log->n = (std::size_t)(cur - log->buf);
      flush(log);
      cur = log->buf;
    }
    const char *stop = log->buf + LOG_BUF - LOG_LINE_ROOM;
    while (cur < stop && *s && *s != '\n') *cur++ = *s++;
    if (*s == '\n') {
      PUT(cur, "\r\n");
      s++;
    } else if (*s == 0) {
      return cur;
    }
  }
}

static char *put_char(char *cur, char c) {
  if (c == '\n') return PUT(cur, "\r\n");
  *cur = c;
  return cur + 1;
}

void log_tok_line(t_log *log, const char *str, const struct s_mse *mse) {
  char *p = line_begin(log);
  if (!p) return;
  PUT(p, "str = ");
  p = put_text(log, p, str);
  PUT(p, " - state : ");
  p = put_int(p, mse->state);
  PUT(p, " - br[0] = ");
  p = put_int(p, mse->br[0]);
  PUT(p, " - br[1] = ");
  p = put_int(p, mse->br[1]);
  PUT(p, " - menu : ");
  p = put_int(p, mse->menu);
  PUT(p, " if : ");
  p = put_int(p, mse->exclif);
  line_end(log, p);
}

void log_span_line(t_log *log, int min, int max, int color) {
  char *p = line_begin(log);
  if (!p) return;
  PUT(p, "color de ");
  p = put_int(p, min);
  PUT(p, " a ");
  p = put_int(p, max);
  PUT(p, " couleur ");
  p = put_int(p, color);
  line_end(log, p);
}

void log_empty_line(t_log *log, char c, int i, int j, int state, int save, int br0, int br1) {
  char *p = line_begin(log);
  if (!p) return;
  PUT(p, "pas parse tok str[mse->i] = ");
  p = put_char(p, c);
  PUT(p, " avec i = ");
  p = put_int(p, i);
  PUT(p, " et j = ");
  p = put_int(p, j);
  PUT(p, ", state : ");
  p = put_int(p, state);
  PUT(p, " et save = ");
  p = put_int(p, save);
  PUT(p, ", br[0] = ");
  p = put_int(p, br0);
  PUT(p, " et br[1] = ");
  p = put_int(p, br1);
  line_end(log, p);
}

void log_comma_line(t_log *log, int ident) {
  char *p = line_begin(log);
  if (!p) return;
  PUT(p, "mse->ident = ");
  p = put_int(p, ident);
  line_end(log, p);
}

void log_nest1_line(t_log *log, int br1) {
  char *p = line_begin(log);
  if (!p) return;
  PUT(p, "line to tok avant avant br[1] = ");
  p = put_int(p, br1);
  line_end(log, p);
}

void log_nest2_line(t_log *log, int i, int br1) {
  char *p = line_begin(log);
  if (!p) return;
  PUT(p, "line to tok i avant = ");
  p = put_int(p, i);
  PUT(p, " br[1] = ");
  p = put_int(p, br1);
  line_end(log, p);
}

void log_nest3_line(t_log *log, int i, int br1) {
  char *p = line_begin(log);
  if (!p) return;
  PUT(p, "line to tok apr\xE9s i = ");
  p = put_int(p, i);
  PUT(p, " br[1] = ");
  p = put_int(p, br1);
  line_end(log, p);
}

}  // namespace kelvara
