#include "platform/files.h"

#include "platform/ending_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kelvara {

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
  // The one-character folders are assigned as characters: GCC 12 at -O3
  // takes the assignment of a literal for an overlapping copy (-Wrestrict).
  if (slash == std::string::npos) {
    dir->assign(1, '.');
    *base = path;
  } else {
    if (slash == 0)
      dir->assign(1, '/');
    else
      *dir = path.substr(0, slash);
    *base = path.substr(slash + 1);
  }
  return !base->empty();
}

// Where the symbolic link at path points, relative to the current directory;
// empty when path is no link.
static std::string link_target(const std::string &path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  if (n <= 0 || (std::size_t)n >= sizeof buf) return "";
  std::string to(buf, (std::size_t)n);
  std::string dir, base;
  if (to[0] != '/' && split_path(path, &dir, &base)) to = dir + "/" + to;
  return to;
}

static bool file_id(const char *path, t_file_id *id) {
  std::string p = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0) {
      *id = {true, S_ISREG(st.st_mode), st.st_dev, st.st_ino, ""};
      return true;
    }
    std::string to = link_target(p);  // a dangling link: the file it would create
    if (to.empty()) break;
    p = to;
  }
  struct stat st;
  std::string dir, base;
  if (!split_path(p, &dir, &base) || stat(dir.c_str(), &st) != 0) return false;
  *id = {false, true, st.st_dev, st.st_ino, base};
  return true;
}

int same_output(const char *a, const char *b) {
  t_file_id x, y;
  if (!file_id(a, &x) || !file_id(b, &y)) return 0;
  return x.exists == y.exists && x.regular && x.dev == y.dev && x.ino == y.ino && x.name == y.name;
}

int is_open_file(const char *path, int fd) {
  struct stat sp, sf;
  if (stat(path, &sp) != 0 || fstat(fd, &sf) != 0 || !S_ISREG(sf.st_mode)) return 0;
  return sp.st_dev == sf.st_dev && sp.st_ino == sf.st_ino;
}

int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int same_open_file(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || !S_ISREG(sa.st_mode)) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void replacement_discard(t_replacement *o) {
  if (o->file) std::fclose(o->file);  // an unnamed file goes with its last descriptor
  o->file = nullptr;
  o->unnamed = false;
  if (!o->temp.empty()) unlink(o->temp.c_str());
  o->temp.clear();
  temp_forget(&o->slot);
}

bool replacement_is_staged(const t_replacement *o) { return o->unnamed || !o->temp.empty(); }

// The process's file mode creation mask, read once: umask() is read only
// by setting it, and another thread opening an output in between would see
// (and then keep) the mask it was set to.
static mode_t creation_mask() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

// Gives the new file at fd the owner, group and permissions of the file it
// replaces (st), without the set-user-id and set-group-id bits. An owner or
// group that the process may not give is noted in *owner_errno.
static bool take_over_attributes(int fd, const struct stat &st, int *owner_errno) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && fchown(fd, st.st_uid, st.st_gid) != 0) {
    *owner_errno = errno;
    if (now.st_gid != st.st_gid && fchown(fd, (uid_t)-1, st.st_gid) != 0 && errno != EPERM) return false;
  }
  return fchmod(fd, st.st_mode & 01777) == 0;
}

// Unnamed files: a file made in a folder without a name, given one only
// once complete, so that a process ended at any moment leaves nothing
// behind. With Linux's calls (KELVARA_LINUX_CALLS, set by the build):
// O_TMPFILE, linkat with AT_EMPTY_PATH, /proc/self/fd. Without them, as on
// a file system that has no unnamed files, every file is written under a
// temporary name that the clean-up on ending signals removes.
#if KELVARA_LINUX_CALLS
// An unnamed file in dir, open for reading and writing; -1 with errno
// when there is none (EOPNOTSUPP, EISDIR or EINVAL: not on this file
// system).
static int open_unnamed(const std::string &dir, mode_t mode) {
  return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// Gives the complete unnamed file open as fd the name target, which does
// not exist.
static bool link_unnamed(int fd, const char *target) {
  if (linkat(fd, "", AT_FDCWD, target, AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  // Older systems allow that to privileged processes only; any process may
  // link the descriptor's entry under /proc.
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc_path, AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0;
}

// An unnamed file in dir with the given mode, open for reading and writing,
// that can be opened again by the returned name under /proc; -1 when the
// system offers none.
static int unnamed_file(const std::string &dir, mode_t mode, std::string *name) {
  int fd = open_unnamed(dir, 0600);
  if (fd < 0) return -1;
  *name = "/proc/self/fd/" + std::to_string(fd);
  int again = open(name->c_str(), O_WRONLY | O_CLOEXEC);
  if (again < 0 || fchmod(fd, mode) != 0) {
    if (again >= 0) close(again);
    close(fd);
    return -1;
  }
  close(again);
  return fd;
}

#else
static int open_unnamed(const std::string &, mode_t) {
  errno = EOPNOTSUPP;
  return -1;
}

static bool link_unnamed(int, const char *) {
  errno = EOPNOTSUPP;
  return false;
}

static int unnamed_file(const std::string &, mode_t, std::string *) { return -1; }
#endif

static bool fail_with(int e) {
  errno = e;
  return false;
}

// The stream that writes to the file open as fd. The writers hand it
// blocks of up to a megabyte: unbuffered, each goes to the file in one
// call, which the file system stores in large pieces at a much lower cost
// than the same bytes in pieces of a few kilobytes.
static std::FILE *stream_of(int fd) {
  std::FILE *f = fdopen(fd, "wb");
  if (f) setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool replacement_open(t_replacement *o, const char *path, bool *at_link) {
  *at_link = false;
  o->target = path;
  struct stat st;
  // The path itself first: a new output, the usual case, costs one call.
  bool exists = lstat(path, &st) == 0;
  if (!exists && errno != ENOENT) return fail_with(errno);
  if (exists && S_ISLNK(st.st_mode) && stat(path, &st) != 0) {  // dangling, or a loop
    *at_link = true;
    return fail_with(errno);
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) return fail_with(EISDIR);
    // Refused as the shell's > would refuse it: not writable by this user.
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return fail_with(errno);
    char *real = realpath(path, nullptr);  // through links: replace the file itself
    if (real) {
      o->target = real;
      std::free(real);
    }
    if (!S_ISREG(st.st_mode)) {
      if (!(o->file = std::fopen(path, "wb"))) return fail_with(errno);
      return true;
    }
  }
  std::string dir, base;
  if (!split_path(o->target, &dir, &base)) return fail_with(EISDIR);
  if (!exists) {
    // Read and write: should it have to be copied to a named file at the end.
    int fd = open_unnamed(dir, 0666);
    if (fd >= 0) {
      o->unnamed = true;
      if (!(o->file = stream_of(fd))) {
        int e = errno;
        close(fd);
        o->unnamed = false;
        return fail_with(e);
      }
      return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail_with(errno);
    // no unnamed files here: a temporary name instead
  }
  std::string tmpl = dir + "/.kelvara-render.XXXXXX";
  int fd = temp_create(&tmpl, &o->slot);
  if (fd < 0) return fail_with(errno);
  o->temp = tmpl;
  o->in_place = exists && st.st_nlink > 1;
  bool ok;
  if (o->in_place) {
    ok = true;  // the target keeps its own inode, owner and mode
  } else if (exists) {
    ok = take_over_attributes(fd, st, &o->owner_errno);
  } else {
    ok = fchmod(fd, 0666 & ~creation_mask()) == 0;
  }
  if (!ok || !(o->file = stream_of(fd))) {
    int e = errno;
    if (!o->file) close(fd);
    replacement_discard(o);
    return fail_with(e);
  }
  return true;
}

// Copies the whole file open as in, from its start, to out where out
// stands; in's own offset is not moved.
static bool copy_file(int in, int out) {
  std::string buf(1 << 16, '\0');
  for (off_t at = 0;;) {
    ssize_t got = pread(in, buf.data(), buf.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    at += got;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buf.data() + done, (std::size_t)(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// Copies the complete file at from over the content of the file at to,
// which keeps its inode and so its other names.
static bool copy_over(const char *from, const char *to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to, O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = out >= 0 && copy_file(in, out);
  int e = errno;
  if (out >= 0 && close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  close(in);
  errno = e;
  return ok;
}

// Where the unnamed file open as fd cannot be linked (the target has come
// into being meanwhile, or no /proc): copies it to a temporary name next
// to target and renames that over target.
static bool name_and_rename(int fd, const char *target) {
  std::string dir, base;
  if (!split_path(target, &dir, &base)) {
    errno = EISDIR;
    return false;
  }
  std::string tmpl = dir + "/.kelvara-render.XXXXXX";
  int slot = -1;
  int out = temp_create(&tmpl, &slot);
  if (out < 0) return false;
  bool ok = fchmod(out, 0666 & ~creation_mask()) == 0 && copy_file(fd, out);
  if (close(out) != 0) ok = false;
  ok = ok && std::rename(tmpl.c_str(), target) == 0;
  int e = errno;
  if (!ok) unlink(tmpl.c_str());
  temp_forget(&slot);
  errno = e;
  return ok;
}

bool replacement_commit(t_replacement *o) {
  // errno still holds the reason of a write that failed earlier.
  bool ok = std::fflush(o->file) == 0 && !std::ferror(o->file);
  int e = errno;
  bool linked = false;
  if (ok && o->unnamed) {
    linked = link_unnamed(fileno(o->file), o->target.c_str());
    ok = linked || name_and_rename(fileno(o->file), o->target.c_str());
    e = errno;
  }
  if (std::fclose(o->file) != 0 && ok) {
    ok = false;
    e = errno;
    if (linked) unlink(o->target.c_str());  // it was new: gone again
  }
  o->file = nullptr;
  o->unnamed = false;
  if (ok && !o->temp.empty()) {
    if (o->in_place) {
      // A signal that would end the process waits for the copy: cut short,
      // it would leave the target truncated.
      if (hold_ending_signals()) {
        ok = copy_over(o->temp.c_str(), o->target.c_str());
        e = errno;
        unlink(o->temp.c_str());
        temp_forget(&o->slot);
        release_ending_signals();
      } else {
        ok = false;
        e = EINTR;
      }
    } else {
      ok = std::rename(o->temp.c_str(), o->target.c_str()) == 0;
      e = errno;
    }
  }
  if (!ok) {
    replacement_discard(o);
    errno = e ? e : EIO;
    return false;
  }
  o->temp.clear();
  temp_forget(&o->slot);
  return true;
}

bool file_beside_open(t_file_beside *t, const char *path) {
  t->path = path ? path : "";
  const bool nowhere = !path;
  std::string dir, base;
  if (nowhere) {
    const char *tmp = std::getenv("TMPDIR");
    dir = tmp && *tmp ? tmp : "/tmp";
  } else if (!split_path(path, &dir, &base)) {
    return fail_with(EISDIR);
  }
  struct stat st;
  bool exists = !nowhere && lstat(path, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail_with(EISDIR);
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    t->direct = true;  // a device or a pipe is written directly, never replaced
    return true;
  }
  mode_t mode;
  if (exists && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 0777;  // an earlier log's permissions stay
  } else {
    mode = 0666 & ~creation_mask();
  }
  if ((t->unnamed = unnamed_file(dir, mode, &t->unnamed_path)) >= 0) return true;
  std::string tmpl = dir + "/.kelvara-trace.XXXXXX";
  int fd = temp_create(&tmpl, &t->slot);
  if (fd < 0) return fail_with(errno);
  t->temp = tmpl;
  int e = fchmod(fd, mode) == 0 ? 0 : errno;
  close(fd);
  if (e) {
    file_beside_discard(t);
    return fail_with(e);
  }
  return true;
}

const char *file_beside_name(const t_file_beside *t) {
  if (t->direct) return t->path.c_str();
  return t->unnamed >= 0 ? t->unnamed_path.c_str() : t->temp.c_str();
}

std::FILE *file_beside_write(const char *name) { return std::fopen(name, "wb"); }

// Gives the complete unnamed file open as fd the path, replacing what is
// there: linked there when nothing is, else linked under a temporary name
// (watched, should a signal come) and renamed over it.
static bool name_unnamed_log(int fd, const std::string &path) {
  if (link_unnamed(fd, path.c_str())) return true;
  if (errno != EEXIST) return false;
  std::string dir, base;
  split_path(path, &dir, &base);
  for (int tries = 0; tries < 100; tries++) {
    std::string tmpl = dir + "/.kelvara-trace.XXXXXX";
    int slot = -1;
    int made = temp_create(&tmpl, &slot);  // a name of our own, given to the log
    if (made < 0) return false;
    close(made);
    unlink(tmpl.c_str());
    bool linked = link_unnamed(fd, tmpl.c_str());
    int e = errno;
    bool ok = linked && std::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) e = errno;
    if (linked && !ok) unlink(tmpl.c_str());
    temp_forget(&slot);
    if (linked || e != EEXIST) {
      errno = e;
      return ok;
    }
  }
  errno = EEXIST;
  return false;
}

bool file_beside_put_in_place(t_file_beside *t) {
  if (t->direct) return true;
  bool ok = t->unnamed >= 0 ? name_unnamed_log(t->unnamed, t->path) : std::rename(t->temp.c_str(), t->path.c_str()) == 0;
  int e = errno;
  if (!ok) file_beside_discard(t);
  t->temp.clear();
  temp_forget(&t->slot);
  if (t->unnamed >= 0) close(t->unnamed);
  t->unnamed = -1;
  errno = e;
  return ok;
}

void file_beside_discard(t_file_beside *t) {
  if (!t->temp.empty()) unlink(t->temp.c_str());
  t->temp.clear();
  temp_forget(&t->slot);
  if (t->unnamed >= 0) close(t->unnamed);  // an unnamed file goes with its last descriptor
  t->unnamed = -1;
}

}  // namespace kelvara
