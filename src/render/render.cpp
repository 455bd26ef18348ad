#include "render/render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "output/colortext.h"
#include "output/runs.h"
#include "output/textcodec.h"
#include "output/trace.h"
#include "parser/load.h"
#include "parser/parser.h"
#include "render/formats.h"
#include "render/outbuf.h"

static const char usage_text[] =
    "usage: kelvara-render FILE [--format runs|html|ansi|rtf] [--fragment] [-o PATH]\n"
    "                      [--trace PATH]\n"
    "Colours an mIRC script and writes its colours.\n"
    "  FILE            the script; - reads it from standard input\n"
    "  --format runs   one line per run of equal format: START END TEXT BACK FX (default)\n"
    "  --format html   a standalone HTML page in UTF-8\n"
    "  --format ansi   the text with 24-bit terminal colours\n"
    "  --format rtf    an RTF document\n"
    "  --fragment      with --format html: only the <pre> block\n"
    "  -o PATH         write to PATH instead of standard output\n"
    "  --trace PATH    write the engine's trace log to PATH (default: none)\n"
    "  --help, --version\n"
    "Exit status: 0 done, 1 usage error, 2 input or output error.\n";

static void runs_writer(const t_richedit *re, const t_render_opts *, std::FILE *out, const t_follow *) {
  write_runs(re, out);
}

static void html_writer(const t_richedit *re, const t_render_opts *opts, std::FILE *out,
                        const t_follow *follow) {
  const char *title = std::strcmp(opts->input, "-") == 0 ? "standard input" : opts->input;
  write_html(re, title, opts->fragment, out, follow);
}

static void ansi_writer(const t_richedit *re, const t_render_opts *, std::FILE *out,
                        const t_follow *follow) {
  write_ansi(re, out, follow);
}

static void rtf_writer(const t_richedit *re, const t_render_opts *, std::FILE *out, const t_follow *) {
  write_rtf(re, out);
}

// The runs and the RTF colour table are made from the whole coloured text.
static const t_format_entry formats[] = {
    {"runs", runs_writer, false},
    {"html", html_writer, true},
    {"ansi", ansi_writer, true},
    {"rtf", rtf_writer, false},
};

const t_format_entry *find_format(const char *name) {
  for (const auto &f : formats)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

static void put_int(t_outbuf &o, int v) {
  char b[16];
  o.put(b, (std::size_t)(std::to_chars(b, b + sizeof b, v).ptr - b));
}

void write_runs(const t_richedit *re, std::FILE *out) {
  t_outbuf o(out);
  t_run r;
  for (int pos = 0; richedit_next_run(re, pos, &r); pos = r.end) {
    put_int(o, r.start);
    o.put(' ');
    put_int(o, r.end);
    o.put(' ');
    o.put(colour_hex(r.format.text));
    o.put(' ');
    o.put(colour_hex(r.format.back));
    o.put(' ');
    if (r.format.effects == 0) o.put('0');
    if (r.format.effects & FX_BOLD) o.put('b');
    if (r.format.effects & FX_ITALIC) o.put('i');
    if (r.format.effects & FX_UNDERLINE) o.put('u');
    if (r.format.effects & FX_STRIKEOUT) o.put('s');
    o.put('\n');
  }
}

// An option's value: the next argument, which must exist.
static const char *option_value(int argc, char **argv, int *k, std::FILE *err) {
  if (*k + 1 >= argc) {
    std::fprintf(err, "kelvara-render: %s needs a value\n", argv[*k]);
    return nullptr;
  }
  return argv[++*k];
}

int parse_render_args(int argc, char **argv, t_render_opts *opts, std::FILE *out, std::FILE *err) {
  for (int k = 1; k < argc; k++) {
    const char *a = argv[k];
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(usage_text, out);
      return -1;
    } else if (std::strcmp(a, "--version") == 0) {
      std::fputs("kelvara-render 0.1.0\n", out);
      return -1;
    } else if (std::strcmp(a, "--trace") == 0) {
      if (!(opts->trace = option_value(argc, argv, &k, err))) return RENDER_USAGE;
    } else if (std::strcmp(a, "-o") == 0) {
      if (!(opts->output = option_value(argc, argv, &k, err))) return RENDER_USAGE;
    } else if (std::strcmp(a, "--fragment") == 0) {
      opts->fragment = true;
    } else if (std::strcmp(a, "--format") == 0) {
      if (!(opts->format = option_value(argc, argv, &k, err))) return RENDER_USAGE;
      if (!find_format(opts->format)) {
        std::fprintf(err, "kelvara-render: unknown format '%s'\n", opts->format);
        return RENDER_USAGE;
      }
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(err, "kelvara-render: unknown option '%s'\n%s", a, usage_text);
      return RENDER_USAGE;
    } else if (opts->input) {
      std::fprintf(err, "kelvara-render: more than one input file ('%s')\n", a);
      return RENDER_USAGE;
    } else {
      opts->input = a;
    }
  }
  if (!opts->input) {
    std::fprintf(err, "kelvara-render: no input file\n%s", usage_text);
    return RENDER_USAGE;
  }
  if (opts->fragment && std::strcmp(opts->format, "html") != 0) {
    std::fprintf(err, "kelvara-render: --fragment goes only with --format html\n");
    return RENDER_USAGE;
  }
  return RENDER_OK;
}


// ------------------------------------------------------------ files

// Which file a path names: its device and inode when it exists; otherwise
// its directory's device and inode and its last component, so that two
// spellings of a file that is still to be created compare equal too.
typedef struct s_file_id {
  bool exists;
  bool regular;
  dev_t dev;
  ino_t ino;
  std::string name;  // last component when the file does not exist
} t_file_id;

static bool split_path(const std::string &path, std::string *dir, std::string *base) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *base = path.substr(slash + 1);
  }
  return !base->empty();
}

static bool file_id(const char *path, t_file_id *id) {
  struct stat st;
  if (stat(path, &st) == 0) {
    *id = {true, S_ISREG(st.st_mode), st.st_dev, st.st_ino, ""};
    return true;
  }
  std::string dir, base;
  if (!split_path(path, &dir, &base) || stat(dir.c_str(), &st) != 0) return false;
  *id = {false, true, st.st_dev, st.st_ino, base};
  return true;
}

// 1 when two files to be written are one file, existing or not. A device
// such as /dev/null may take both.
static int same_output(const char *a, const char *b) {
  t_file_id x, y;
  if (!file_id(a, &x) || !file_id(b, &y)) return 0;
  return x.exists == y.exists && x.regular && x.dev == y.dev && x.ino == y.ino && x.name == y.name;
}

// 1 when path names the existing file open as descriptor fd.
static int is_open_file(const char *path, int fd) {
  struct stat sp, sf;
  if (stat(path, &sp) != 0 || fstat(fd, &sf) != 0) return 0;
  return sp.st_dev == sf.st_dev && sp.st_ino == sf.st_ino;
}

// 1 when both paths name the same existing file.
static int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Standard input read whole and normalised like a file; the refusals of
// load_script. Returns a LOAD_ result, or -1 with errno on a read error.
static int load_stdin(std::string *text) {
  std::string raw;
  std::size_t n = 0;
  raw.resize(std::size_t(1) << 16);
  for (;;) {
    if (n == raw.size()) {
      if (n > LOAD_MAX) return LOAD_TOO_LARGE;
      raw.resize(std::min(n * 2, LOAD_MAX + 1));
    }
    ssize_t got = read(STDIN_FILENO, raw.data() + n, raw.size() - n);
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

// The output file. A regular file is written under a temporary name in its
// directory and renamed over PATH only when every byte is written, so that
// a failed run leaves PATH as it was. Anything else that exists (a device,
// a pipe) is written directly.
typedef struct s_output {
  std::FILE *file = nullptr;
  std::string temp;    // the temporary file, empty when written directly
  std::string target;  // what is replaced: PATH, or the file a link names
} t_output;

// The temporary file of the run, removed when a signal ends the run.
static char pending_temp[4096];
static volatile std::sig_atomic_t temp_pending = 0;

static void remove_pending_temp(int sig) {
  if (temp_pending) unlink(pending_temp);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

static void watch_temp(const std::string &path) {
  if (path.size() >= sizeof pending_temp) return;
  std::memcpy(pending_temp, path.c_str(), path.size() + 1);
  temp_pending = 1;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_pending_temp);
}

static void output_discard(t_output *o) {
  if (o->file) std::fclose(o->file);
  o->file = nullptr;
  if (!o->temp.empty()) unlink(o->temp.c_str());
  o->temp.clear();
  temp_pending = 0;
}

// Opens the output; on failure errno tells why.
static bool output_open(t_output *o, const char *path) {
  o->target = path;
  struct stat st;
  bool exists = stat(path, &st) == 0;
  if (exists) {
    char *real = realpath(path, nullptr);  // through links: replace the file itself
    if (real) {
      o->target = real;
      std::free(real);
    }
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISREG(st.st_mode)) return (o->file = std::fopen(path, "wb")) != nullptr;
  }
  std::string dir, base;
  if (!split_path(o->target, &dir, &base)) {
    errno = EISDIR;
    return false;
  }
  std::string tmpl = dir + "/.kelvara-render.XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  o->temp = tmpl;
  watch_temp(tmpl);
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0 || !(o->file = fdopen(fd, "wb"))) {
    int e = errno;
    if (!o->file) close(fd);
    output_discard(o);
    errno = e;
    return false;
  }
  return true;
}

// Flushes, closes and puts the output in place; on failure nothing is left
// behind and errno tells why.
static bool output_commit(t_output *o) {
  // errno still holds the reason of a write that failed earlier.
  bool ok = std::fflush(o->file) == 0 && !std::ferror(o->file);
  int e = errno;
  if (std::fclose(o->file) != 0 && ok) {
    ok = false;
    e = errno;
  }
  o->file = nullptr;
  if (ok && !o->temp.empty()) {
    ok = std::rename(o->temp.c_str(), o->target.c_str()) == 0;
    e = errno;
  }
  if (!ok) {
    output_discard(o);
    errno = e ? e : EIO;
    return false;
  }
  o->temp.clear();
  temp_pending = 0;
  return true;
}

// ------------------------------------------------------------ the run

// The run a writer follows, told of each line the run leaves for good.
static t_follow *following = nullptr;

static void report_line(int next) {
  following->coloured.store((std::size_t)std::max(next, 0), std::memory_order_release);
}

void add_table_formats(t_richedit *re) {
  CHARFORMAT2 cf;
  for (int cat = 0; cat < CAT_COUNT; cat++) {
    fill_cf(&cf, (COLORREF)color_ref[cat], (COLORREF)bcolor_ref[cat], format_ref[cat]);
    richedit_add_format(re, &cf);
  }
}

static int fail(std::FILE *err, const char *name, const char *reason, int code) {
  std::fprintf(err, "kelvara-render: %s: %s\n", name, reason);
  return code;
}

int render(const t_render_opts *opts, std::FILE *out, std::FILE *err) {
  const bool from_stdin = std::strcmp(opts->input, "-") == 0;
  const char *in_name = from_stdin ? "standard input" : opts->input;
  const char *out_path = (opts->output && std::strcmp(opts->output, "-") != 0) ? opts->output : nullptr;

  // Nothing that was given as input is ever written to.
  auto is_input = [&](const char *path) {
    return from_stdin ? is_open_file(path, STDIN_FILENO) : same_file(path, opts->input);
  };
  if (opts->trace && is_input(opts->trace))
    return fail(err, in_name, "the trace log would overwrite the input", RENDER_IO);
  if (out_path && is_input(out_path))
    return fail(err, out_path, "the output would overwrite the input", RENDER_IO);
  if (out_path && opts->trace && same_output(out_path, opts->trace))
    return fail(err, out_path, "the output and the trace log would be the same file", RENDER_IO);

  t_output dest;
  if (out_path && !output_open(&dest, out_path)) {
    std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
    return fail(err, out_path, reason.c_str(), RENDER_IO);
  }

  std::string text;
  int rc = from_stdin ? load_stdin(&text) : load_script(opts->input, &text);
  if (rc != LOAD_OK) {
    std::string reason = rc < 0 ? std::string("cannot read it: ") + std::strerror(errno)
                                : std::string(load_error_text(rc));
    output_discard(&dest);
    return fail(err, in_name, reason.c_str(), RENDER_IO);
  }

  const t_format_entry *format = find_format(opts->format);
  std::FILE *dest_file = dest.file ? dest.file : out;
  t_richedit re;
  richedit_init(&re);
  hWndEdit = &re;
  wm_setredraw(&re, 0);
  std::string *script = wm_settext_take(&re, &text) ? &re.text : &text;  // no copy without a NUL
  t_follow follow;
  if (format->follows) {
    add_table_formats(&re);
    follow.utf8 = is_utf8(re.text.data(), re.text.size());
    follow.formats = re.formats.size();
  }

  // A format that can follow the run is written by a second thread while
  // the run goes on. Not with a trace log: a log that cannot be created
  // ends the render before anything is written.
  std::thread writer;
  int writer_errno = 0;
  if (format->follows && !opts->trace && std::thread::hardware_concurrency() >= 2) {
    try {
      writer = std::thread([&] {
        format->write(&re, opts, dest_file, &follow);
        writer_errno = errno;  // why a write failed, for the report below
      });
    } catch (const std::system_error &) {
      // no second thread to be had: written after the run
    }
  }
  const bool followed = writer.joinable();
  if (followed) {
    following = &follow;
    line_hook = report_line;
  }
  log_name = opts->trace;
  line_to_tok(script->data(), (int)script->size());
  line_hook = nullptr;
  following = nullptr;
  if (followed) {
    follow.ended.store(true, std::memory_order_release);
    writer.join();
    errno = writer_errno;
  }
  if (opts->trace && !fd) {
    hWndEdit = nullptr;
    output_discard(&dest);
    return fail(err, opts->trace, "cannot write the trace log", RENDER_IO);
  }
  wm_setredraw(&re, 1);

  if (!followed) {  // written now, as the same writer would have followed it
    follow.ended.store(true);
    format->write(&re, opts, dest_file, &follow);
  }
  hWndEdit = nullptr;
  if (dest.file) {
    if (!output_commit(&dest)) {
      std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
      return fail(err, out_path, reason.c_str(), RENDER_IO);
    }
  } else if (std::fflush(out) != 0 || std::ferror(out)) {
    std::string reason = std::string("cannot write the output: ") + std::strerror(errno);
    return fail(err, "standard output", reason.c_str(), RENDER_IO);
  }
  return RENDER_OK;
}

int render_main(int argc, char **argv) {
  // Past the file size limit a write fails and is reported, instead of the
  // signal ending the run with a temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  t_render_opts opts;
  int rc = parse_render_args(argc, argv, &opts, stdout, stderr);
  if (rc != RENDER_OK) return rc < 0 ? RENDER_OK : rc;
  return render(&opts, stdout, stderr);
}
