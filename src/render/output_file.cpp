#include "render/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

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
int same_output(const char *a, const char *b) {
  t_file_id x, y;
  if (!file_id(a, &x) || !file_id(b, &y)) return 0;
  return x.exists == y.exists && x.regular && x.dev == y.dev && x.ino == y.ino && x.name == y.name;
}

// 1 when path names the existing file open as descriptor fd.
int is_open_file(const char *path, int fd) {
  struct stat sp, sf;
  if (stat(path, &sp) != 0 || fstat(fd, &sf) != 0) return 0;
  return sp.st_dev == sf.st_dev && sp.st_ino == sf.st_ino;
}

// 1 when both paths name the same existing file.
int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}


// The temporary file of the run, removed when a signal ends the run. A
// signal handler reaches no other state, so this one stays process-wide:
// one output file is written at a time.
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

void output_discard(t_output *o) {
  if (o->file) std::fclose(o->file);
  o->file = nullptr;
  if (!o->temp.empty()) unlink(o->temp.c_str());
  o->temp.clear();
  temp_pending = 0;
}

// Opens the output; on failure errno tells why.
bool output_open(t_output *o, const char *path) {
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
bool output_commit(t_output *o) {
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
