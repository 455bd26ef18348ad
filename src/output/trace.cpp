/*
 * Gathers the trace log's lines in one static buffer and writes them out in bulk. Each line
 * function starts with line_begin, appends its pieces into the room reserved there, and finishes
 * with line_end. log_open hands out the single static log and log_close flushes it, so logging is
 * for one thread at a time. The counts of closes and late writes stay readable after closing,
 * until the next open.
 */
#include "output/trace.h"

#include <charconv>
#include <cstring>

#include "ref/ref.h"

t_log *fd = nullptr;
const char *log_name = "debug.txt";

// LOG_LINE_ROOM must cover a line's fixed parts. The longest, in log_empty, takes at most 159
// bytes with 32-bit ints: 91 of literals, 2 for the character and six numbers of up to 11.
enum { LOG_BUF = 1 << 20, LOG_LINE_ROOM = 256 };

static t_log the_log;
static char the_buf[LOG_BUF];

t_log *log_open(const char *name) {
  if (the_log.open) log_close(&the_log);  // a run never keeps two logs
  // Without a name, or when the file cannot be opened, the caller gets null, on which the line
  // functions do nothing.
  the_log.file = name ? std::fopen(name, "wb") : nullptr;
  if (!the_log.file) return nullptr;
  the_log.open = 1;
  the_log.buf = the_buf;
  the_log.n = 0;
  the_log.closes = 0;
  the_log.late_writes = 0;
  return &the_log;
}

static void flush(t_log *log) {
  if (log->n) std::fwrite(log->buf, 1, log->n, log->file);
  log->n = 0;
}

void log_close(t_log *log) {
  if (!log || !log->open) return;
  flush(log);
  std::fclose(log->file);
  log->file = nullptr;
  log->open = 0;
  log->closes++;
}

// Starts a line: 1 when the line may be written. Makes room for the fixed
// parts and the numbers of one line; tokens make room for themselves.
static int line_begin(t_log *log) {
  if (!log) return 0;
  if (!log->open) {
    log->late_writes++;
    return 0;
  }
  if (LOG_BUF - log->n < LOG_LINE_ROOM) flush(log);
  return 1;
}

// lit must be a string literal: sizeof counts its bytes, less the closing NUL.
#define PUT(log, lit) put_lit(log, lit, sizeof(lit) - 1)

static void put_lit(t_log *log, const char *s, std::size_t len) {
  std::memcpy(log->buf + log->n, s, len);
  log->n += len;
}

static void put_int(t_log *log, int v) {
  log->n = (std::size_t)(std::to_chars(log->buf + log->n, log->buf + LOG_BUF, v).ptr - log->buf);
}

// Token bytes as text mode writes them: LF becomes CR LF.
static void put_text(t_log *log, const char *s) {
  for (;;) {
    // Flushing at <= keeps room at 1 or more, so the loop always advances, and LOG_LINE_ROOM bytes
    // stay free for the rest of the line. With n at 1048000, 576 bytes are left and room is 320: a
    // 1000-byte token without LF puts in 320, then flushes and puts in the other 680.
    if (LOG_BUF - log->n <= LOG_LINE_ROOM) flush(log);
    std::size_t room = LOG_BUF - log->n - LOG_LINE_ROOM;
    std::size_t k = 0;
    while (k < room && s[k] && s[k] != '\n') log->buf[log->n++] = s[k++];
    s += k;
    if (*s == '\n') {
      PUT(log, "\r\n");
      s++;
    } else if (*s == 0) {
      return;
    }
  }
}

static void put_char(t_log *log, char c) {
  if (c == '\n')
    PUT(log, "\r\n");
  else
    log->buf[log->n++] = c;
}

static void line_end(t_log *log) { PUT(log, "\r\n"); }

void log_tok(t_log *log, const char *str, const struct s_mse *mse) {
  if (!line_begin(log)) return;
  PUT(log, "str = ");
  put_text(log, str);
  PUT(log, " - state : ");
  put_int(log, mse->state);
  PUT(log, " - br[0] = ");
  put_int(log, mse->br[0]);
  PUT(log, " - br[1] = ");
  put_int(log, mse->br[1]);
  PUT(log, " - menu : ");
  put_int(log, mse->menu);
  PUT(log, " if : ");
  put_int(log, mse->exclif);
  line_end(log);
}

void log_span(t_log *log, int min, int max, int color) {
  if (!line_begin(log)) return;
  PUT(log, "color de ");
  put_int(log, min);
  PUT(log, " a ");
  put_int(log, max);
  PUT(log, " couleur ");
  put_int(log, color);
  line_end(log);
}

void log_empty(t_log *log, char c, int i, int j, int state, int save, int br0, int br1) {
  if (!line_begin(log)) return;
  PUT(log, "pas parse tok str[mse->i] = ");
  put_char(log, c);
  PUT(log, " avec i = ");
  put_int(log, i);
  PUT(log, " et j = ");
  put_int(log, j);
  PUT(log, ", state : ");
  put_int(log, state);
  PUT(log, " et save = ");
  put_int(log, save);
  PUT(log, ", br[0] = ");
  put_int(log, br0);
  PUT(log, " et br[1] = ");
  put_int(log, br1);
  line_end(log);
}

void log_comma(t_log *log, int ident) {
  if (!line_begin(log)) return;
  PUT(log, "mse->ident = ");
  put_int(log, ident);
  line_end(log);
}

void log_nest1(t_log *log, int br1) {
  if (!line_begin(log)) return;
  PUT(log, "line to tok avant avant br[1] = ");
  put_int(log, br1);
  line_end(log);
}

void log_nest2(t_log *log, int i, int br1) {
  if (!line_begin(log)) return;
  PUT(log, "line to tok i avant = ");
  put_int(log, i);
  PUT(log, " br[1] = ");
  put_int(log, br1);
  line_end(log);
}

void log_nest3(t_log *log, int i, int br1) {
  if (!line_begin(log)) return;
  // \xE9 is a single byte, not UTF-8; the escape ends there because the s after it is no hex
  // digit.
  PUT(log, "line to tok apr\xE9s i = ");
  put_int(log, i);
  PUT(log, " br[1] = ");
  put_int(log, br1);
  line_end(log);
}
