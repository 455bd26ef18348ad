// Many inputs in one call: folders walked for scripts, one output file per
// script under the output folder (with an index page for html), or every
// script's runs in one output under a header line each. Files are coloured
// by a pool of workers; what each writes is the same as a call for that
// file alone.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "render/options.h"
#include "render/output_file.h"
#include "render/render.h"

namespace fs = std::filesystem;

namespace {

// One script of a batch: its path, and its place under the output folder
// (without the output kind's extension).
typedef struct s_batch_item {
  std::string input;
  std::string name;
  std::string problem;  // why it cannot be coloured, found before the run
} t_batch_item;

// What a worker made of one script, kept until the scripts before it are out.
typedef struct s_batch_result {
  std::string out, err;
  int code = RENDER_OK;
  bool done = false;
} t_batch_result;

static bool is_folder(const char *path) {
  struct stat st;
  return std::strcmp(path, "-") != 0 && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Adds to *found the scripts of the folder at path, whose place below the
// walked root is below (empty for the root), and those of its subfolders:
// the entries whose names match the glob, but for folders and links to
// folders, which are not followed. A link that leads nowhere is kept, and
// fails when it is read. False, with errno, at a folder that cannot be read.
static bool walk_into(const std::string &path, const std::string &below, const char *glob,
                      std::vector<t_batch_item> *found) {
  DIR *d = opendir(path.c_str());
  if (!d) return false;
  const std::string path_slash = path.back() == '/' ? path : path + "/";
  const std::string below_slash = below.empty() ? below : below + "/";
  bool ok = true;
  for (;;) {
    errno = 0;
    const struct dirent *e = readdir(d);
    if (!e) {
      ok = errno == 0;
      break;
    }
    const char *name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = e->d_type;
    struct stat st;
    if (type == DT_UNKNOWN && fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    if (type == DT_DIR) {
      if (!(ok = walk_into(path_slash + name, below_slash + name, glob, found))) break;
      continue;
    }
    if (fnmatch(glob, name, 0) != 0) continue;
    if (type == DT_LNK && fstatat(dirfd(d), name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    found->push_back({path_slash + name, below_slash + name, ""});
  }
  int saved = errno;
  closedir(d);
  errno = saved;
  return ok;
}

// The scripts below root whose file names match the glob, by their paths
// below root in byte order.
static void walk_folder(const std::string &root, const char *glob, std::vector<t_batch_item> *items,
                        std::vector<std::string> *errors) {
  std::vector<t_batch_item> found;
  if (!walk_into(root, "", glob, &found))
    errors->push_back(root + ": cannot read the folder: " + std::strerror(errno));
  std::sort(found.begin(), found.end(),
            [](const t_batch_item &a, const t_batch_item &b) { return a.name < b.name; });
  items->insert(items->end(), found.begin(), found.end());
}

// Every script the paths name: a file as itself (its place: its file name),
// a folder as the scripts below it (their places: their paths below it).
static std::vector<t_batch_item> collect_scripts(const t_render_opts *opts,
                                                 std::vector<std::string> *errors) {
  std::vector<t_batch_item> items;
  for (const char *path : opts->paths) {
    if (is_folder(path)) {
      walk_folder(path, opts->include, &items, errors);
    } else if (std::strcmp(path, "-") == 0) {
      items.push_back({"-", "standard input", ""});
    } else {
      items.push_back({path, fs::path(path).filename().string(), ""});
    }
  }
  return items;
}

// Workers started before their jobs are known, so that starting them
// overlaps the folder walk. Each waits until the jobs are given, then takes
// them one at a time.
typedef struct s_pool {
  std::vector<pthread_t> threads;
  cpu_set_t allowed;  // the cores the process may use
  std::mutex lock;
  std::condition_variable given_cv;
  std::atomic<bool> given{false};
  std::size_t count = 0;
  std::function<void(std::size_t)> job;
  std::atomic<std::size_t> next{0};
} t_pool;

static void take_jobs(t_pool *pool) {
  // Spinning a few milliseconds first: on an idle core, a thread that sleeps
  // may take a millisecond or two to wake (in a virtual machine), as long as
  // the walk before the jobs takes.
  const auto spin_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (!pool->given.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_until) {
  }
  {
    std::unique_lock<std::mutex> hold(pool->lock);
    pool->given_cv.wait(hold, [pool] { return pool->given.load(); });
  }
  for (std::size_t k; (k = pool->next.fetch_add(1)) < pool->count;) pool->job(k);
}

static void *worker_main(void *arg) {
  t_pool *pool = (t_pool *)arg;
  if (CPU_COUNT(&pool->allowed) > 0)
    sched_setaffinity(0, sizeof pool->allowed, &pool->allowed);  // free to move from its first core
  take_jobs(pool);
  return nullptr;
}

// The next core after `from` that the process may use, other than `skip`;
// -1 when there is none.
static int next_core(const cpu_set_t &allowed, int from, int skip) {
  for (int step = 1; step <= CPU_SETSIZE; step++) {
    int cpu = (from + step) % CPU_SETSIZE;
    if (cpu != skip && CPU_ISSET(cpu, &allowed)) return cpu;
  }
  return -1;
}

// Starts up to `threads` workers. A new thread would start on its creator's
// core and may share it for milliseconds before the scheduler moves it
// (seen here in a virtual machine: the whole start of a batch on one core
// while the other idled), so each worker starts on another core the
// process may use, then may go anywhere.
static void start_workers(t_pool *pool, int threads) {
  const int here = sched_getcpu();
  const bool placed = here >= 0 && sched_getaffinity(0, sizeof pool->allowed, &pool->allowed) == 0;
  if (!placed) CPU_ZERO(&pool->allowed);
  int cpu = here;
  pool->threads.reserve((std::size_t)std::max(threads, 0));
  for (int w = 0; w < threads; w++) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    cpu_set_t first;
    CPU_ZERO(&first);
    cpu = placed ? next_core(pool->allowed, cpu, here) : -1;
    if (cpu >= 0) {
      CPU_SET(cpu, &first);
      pthread_attr_setaffinity_np(&attr, sizeof first, &first);
    }
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, worker_main, pool);
    pthread_attr_destroy(&attr);
    if (rc != 0 && cpu >= 0) rc = pthread_create(&thread, nullptr, worker_main, pool);  // wherever it may
    if (rc != 0) break;  // fewer threads to be had: the others do the work
    pool->threads.push_back(thread);
  }
}

// Runs job(k) for each k in [0, count) on the pool's workers and the
// caller's thread; returns when every job is done. With count 0, only
// lets the workers go.
static void run_jobs(t_pool *pool, std::size_t count, const std::function<void(std::size_t)> &job) {
  {
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->count = count;
    pool->job = job;
    pool->given = true;
  }
  pool->given_cv.notify_all();
  if (count) take_jobs(pool);
  for (pthread_t t : pool->threads) pthread_join(t, nullptr);
  pool->threads.clear();
}

// Lets the workers of a pool go without jobs, should the batch end early.
typedef struct s_pool_guard {
  t_pool *pool;
  ~s_pool_guard() {
    if (!pool->threads.empty()) run_jobs(pool, 0, nullptr);
  }
} t_pool_guard;

// Whether the paths name a folder, whose number of scripts is not known
// before it is walked.
static bool names_a_folder(const t_render_opts *opts) {
  for (const char *path : opts->paths)
    if (is_folder(path)) return true;
  return false;
}

// Percent-encodes a path for a link: letters, digits, "-._~" and "/" stay.
static std::string url_path(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      s += (char)c;
    } else {
      s += '%';
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s;
}

static std::string html_text(const std::string &t) {
  std::string s;
  for (char c : t) {
    if (c == '<')
      s += "&lt;";
    else if (c == '>')
      s += "&gt;";
    else if (c == '&')
      s += "&amp;";
    else
      s += c;
  }
  return s;
}

// The index page's link to the page of the script at place name.
static std::string index_line(const std::string &name) {
  return "<li><a href=\"" + url_path(name + ".html") + "\">" + html_text(name) + "</a></li>\n";
}

// The index page of an html batch around its lines, a link to each page
// written.
static std::string index_page(const std::string &lines) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta "
         "charset=\"utf-8\">\n<title>Index</title>\n</head>\n<body>\n<ul>\n" +
         lines + "</ul>\n</body>\n</html>\n";
}

// The bytes that a memory stream holds once closed.
static std::string close_memory(std::FILE *f, char **buf, std::size_t *n) {
  std::fclose(f);
  std::string s(*buf, *n);
  std::free(*buf);
  return s;
}

// Colours one script as a call for it alone would: its output to `output`
// (null: into result->out), its messages into result->err.
static void render_one(const t_render_opts *opts, const t_batch_item &item, const char *output,
                       t_batch_result *result) {
  if (!item.problem.empty()) {
    result->err = "kelvara-render: " + item.input + ": " + item.problem + "\n";
    result->code = RENDER_IO;
    return;
  }
  t_render_opts one = *opts;
  one.paths.clear();
  one.input = item.input.c_str();
  one.output = output;
  one.output_dir = nullptr;
  one.writer_thread = false;  // the other workers have the other cores
  char *out_buf = nullptr, *err_buf = nullptr;
  std::size_t out_n = 0, err_n = 0;
  std::FILE *out = open_memstream(&out_buf, &out_n);
  std::FILE *err = open_memstream(&err_buf, &err_n);
  if (!out || !err) {
    if (out) close_memory(out, &out_buf, &out_n);
    if (err) close_memory(err, &err_buf, &err_n);
    result->err = "kelvara-render: " + item.input + ": out of memory\n";
    result->code = RENDER_IO;
    return;
  }
  result->code = render(&one, out, err);
  result->out = close_memory(out, &out_buf, &out_n);
  result->err = close_memory(err, &err_buf, &err_n);
}

}  // namespace

bool is_batch(const t_render_opts *opts) {
  return opts->paths.size() > 1 ||
         (opts->paths.size() == 1 && std::strcmp(opts->format, "runs") == 0 && is_folder(opts->paths[0]));
}

int render_batch(const t_render_opts *opts, std::FILE *out, std::FILE *err) {
#if defined(__GLIBC__)
  // Script after script asks for memory of much the same sizes: what one
  // frees stays in the process for the next instead of going back to the
  // system and being faulted in afresh, which is slow.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  // The workers start first; the caller's thread is one of them.
  t_pool pool;
  t_pool_guard pool_guard{&pool};
  int others = opts->jobs - 1;
  if (!names_a_folder(opts)) others = std::min<int>(others, (int)opts->paths.size() - 1);
  start_workers(&pool, others);

  std::vector<std::string> errors;
  std::vector<t_batch_item> items = collect_scripts(opts, &errors);
  for (const std::string &e : errors) std::fprintf(err, "kelvara-render: %s\n", e.c_str());
  int code = errors.empty() ? RENDER_OK : RENDER_IO;

  // With an output folder: where each output goes, each place taken once.
  const bool to_folder = opts->output_dir != nullptr;
  const bool html = std::strcmp(opts->format, "html") == 0;
  std::vector<std::string> outputs(items.size());
  if (to_folder) {
    std::map<std::string, std::string> taken;  // output -> the input that has it
    if (html) taken["index.html"] = "the index page";
    const std::string dir = opts->output_dir;
    const std::string dir_slash = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    std::string made;  // the last folder made: scripts of one folder come together
    for (std::size_t k = 0; k < items.size(); k++) {
      t_batch_item &item = items[k];
      std::string place = item.name + extension_of_kind(opts->format);
      if (item.input == "-") {
        item.problem = "standard input goes to -o, not to an output folder";
      } else if (!taken.emplace(place, item.input).second) {
        item.problem = "its output " + place + " is already that of " + taken[place];
      } else {
        outputs[k] = dir_slash + place;
        std::size_t slash = place.find_last_of('/');
        std::string folder = slash == std::string::npos ? dir : dir_slash + place.substr(0, slash);
        if (folder != made) {
          std::error_code ec;
          fs::create_directories(folder, ec);  // a failure shows when writing
          made = folder;
        }
      }
    }
  }

  // One output for all (runs): header lines between the files' runs.
  t_output dest;
  const char *out_path =
      (!to_folder && opts->output && std::strcmp(opts->output, "-") != 0) ? opts->output : nullptr;
  if (out_path) {
    for (t_batch_item &item : items)
      if (item.input != "-" && same_file(out_path, item.input.c_str()))
        item.problem = "the output would overwrite the input";
    if (!output_open(&dest, out_path)) {
      std::fprintf(err, "kelvara-render: %s: cannot write the output: %s\n", out_path, std::strerror(errno));
      return RENDER_IO;
    }
  }
  std::FILE *joined = dest.file ? dest.file : out;

  std::vector<t_batch_result> results(items.size());
  std::string index_lines;  // a link to each page written, in order, made as the workers go
  std::mutex lock;
  std::size_t shown = 0;  // results before this one are out
  bool first = true;
  // Each result goes out once every one before it has: messages and runs
  // come in the order of the inputs, whatever the order of the workers.
  auto finished = [&](std::size_t k) {
    std::lock_guard<std::mutex> hold(lock);
    results[k].done = true;
    for (; shown < results.size() && results[shown].done; shown++) {
      t_batch_result &r = results[shown];
      std::fputs(r.err.c_str(), err);
      if (r.code != RENDER_OK) {
        code = RENDER_IO;
      } else if (to_folder) {
        if (html) index_lines += index_line(items[shown].name);
      } else {
        std::string header =
            (first ? "==> " : "\n==> ") +
            (items[shown].input == "-" ? std::string("standard input") : items[shown].input) + " <==\n";
        std::fputs(header.c_str(), joined);
        std::fwrite(r.out.data(), 1, r.out.size(), joined);
        first = false;
      }
      r = t_batch_result{std::string(), std::string(), r.code, true};  // its bytes are out
    }
  };
  // Each colouring run keeps its state to itself: the workers share nothing
  // but the results.
  run_jobs(&pool, items.size(), [&](std::size_t k) {
    render_one(opts, items[k], to_folder ? outputs[k].c_str() : nullptr, &results[k]);
    finished(k);
  });

  if (to_folder && html) {
    std::string index_path = (fs::path(opts->output_dir) / "index.html").string();
    std::error_code ec;
    fs::create_directories(opts->output_dir, ec);
    if (write_output(index_path.c_str(), index_page(index_lines), out, err) != RENDER_OK) code = RENDER_IO;
  }
  if (dest.file ? !output_commit(&dest) : (!to_folder && (std::fflush(out) != 0 || std::ferror(out)))) {
    std::fprintf(err, "kelvara-render: %s: cannot write the output: %s\n",
                 out_path ? out_path : "standard output", std::strerror(errno));
    return RENDER_IO;
  }
  return code;
}
