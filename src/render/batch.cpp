// Many inputs in one call: folders walked for scripts, one output file per
// script under the output folder (with an index page for html), or every
// script's runs in one output under a header line each. Files are coloured
// by a pool of workers; what each writes is the same as a call for that
// file alone.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <vector>

#include "platform/buffer_blocks.h"
#include "platform/folders.h"
#include "platform/heap.h"
#include "platform/paths.h"
#include "platform/memory_stream.h"
#include "platform/worker_pool.h"
#include "render/options.h"
#include "output/output_file.h"
#include "render/render.h"
#include "text/names.h"

namespace kelvara {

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
  std::unique_ptr<char, decltype(&std::free)> out{nullptr, std::free};  // as the memory stream left it
  std::size_t out_size = 0;
  std::string err;
  int code = RENDER_OK;
  bool done = false;
} t_batch_result;

// The scripts of a batch, as the paths name them, and what the walks of its
// folders left out.
typedef struct s_collected {
  std::vector<t_batch_item> items;
  std::vector<std::string> errors;
  std::size_t unmatched = 0;       // files whose names the pattern does not match
  std::size_t outside_links = 0;   // links to files outside the folders given, not followed
} t_collected;

// What a walk looks for and what it leaves alone.
typedef struct s_walk_rules {
  const char *glob;
  bool any_case;  // the glob matches names with no regard to case
  bool follow_links;
  std::vector<std::string> roots;  // the real paths of the folders given
  bool has_output_dir = false;
  t_file_key output_dir{};  // not walked below a folder given: the batch's own outputs
} t_walk_rules;

// Whether the real path lies in one of the folders given.
static bool inside_roots(const t_walk_rules &rules, const std::string &real) {
  const std::string separators = path_separators;
  for (const std::string &root : rules.roots) {
    if (root.empty() || real.size() <= root.size() || real.compare(0, root.size(), root) != 0) continue;
    // A root that ends with a separator ("/", or a drive's "C:\" on Windows)
    // holds every longer path it begins; another, those that go on with a
    // separator.
    if (separators.find(root.back()) != std::string::npos ||
        separators.find(real[root.size()]) != std::string::npos)
      return true;
  }
  return false;
}

// A link that the walk met, whose name matches: whether it may be taken.
// A link that leads nowhere is taken, and fails when it is read; a link to
// a folder is not followed; a link to a file outside the folders given is
// followed only when asked.
static bool take_link(const t_walk_rules &rules, const t_folder_reader &folder, const char *name,
                      const std::string &path, t_collected *c) {
  bool to_folder = false;
  if (!folder.follow(name, &to_folder)) return true;
  if (to_folder) return false;
  if (rules.follow_links) return true;
  const std::string real = real_path(path.c_str());
  const bool inside = !real.empty() && inside_roots(rules, real);
  if (!inside) c->outside_links++;
  return inside;
}

// Adds to c the scripts of the folder at path, whose place below the walked
// root is below (empty for the root), and those of its subfolders; links to
// folders are not followed. A folder that cannot be read is reported, and
// the walk goes on with the others.
static void walk_into(const t_walk_rules &rules, const std::string &path, const std::string &below,
                      t_collected *c) {
  t_folder_reader folder;
  auto cannot_read = [&] {
    c->errors.push_back(quote_name(path.c_str()) + ": cannot read the folder: " + std::strerror(errno));
  };
  if (!folder.open(path)) return cannot_read();
  t_file_key key;
  if (!below.empty() && rules.has_output_dir && folder.key(&key) && key == rules.output_dir) return;
  const std::string path_slash = path.back() == '/' ? path : path + "/";
  const std::string below_slash = below.empty() ? below : below + "/";
  const char *name;
  t_entry_kind kind;
  while (folder.next(&name, &kind)) {
    if (kind == t_entry_kind::folder) {
      walk_into(rules, path_slash + name, below_slash + name, c);
      continue;
    }
    if (!name_matches(rules.glob, name, rules.any_case)) {
      if (kind != t_entry_kind::link) c->unmatched++;
      continue;
    }
    std::string input = path_slash + name;
    if (kind == t_entry_kind::link && !take_link(rules, folder, name, input, c)) continue;
    c->items.push_back({std::move(input), below_slash + name, ""});
  }
  if (errno != 0) cannot_read();
}

// The scripts below root whose file names match, by their paths below root
// in byte order.
static void walk_folder(const t_walk_rules &rules, const std::string &root, t_collected *c) {
  const std::size_t first = c->items.size();
  walk_into(rules, root, "", c);
  std::sort(c->items.begin() + (std::ptrdiff_t)first, c->items.end(),
            [](const t_batch_item &a, const t_batch_item &b) { return a.name < b.name; });
}

// The pattern of script names: the user's as written, or the default
// without regard to case (scripts from Windows come as X.MRC too).
static const char *const default_glob = "*.mrc";

static t_walk_rules walk_rules_of(const t_render_opts *opts) {
  t_walk_rules rules;
  rules.glob = opts->include ? opts->include : default_glob;
  rules.any_case = !opts->include;
  rules.follow_links = opts->follow_links;
  for (const char *path : opts->paths) {
    if (!is_folder(path)) continue;
    std::string real = real_path(path);
    if (!real.empty()) rules.roots.push_back(real);
  }
  if (opts->output_dir && is_folder(opts->output_dir))
    rules.has_output_dir = file_key_of(opts->output_dir, &rules.output_dir);
  return rules;
}

// Every script the paths name: a file as itself (its place: its file name),
// a folder as the scripts below it (their places: their paths below it).
static t_collected collect_scripts(const t_render_opts *opts) {
  t_collected c;
  const t_walk_rules rules = walk_rules_of(opts);
  for (const char *path : opts->paths) {
    if (is_folder(path)) {
      walk_folder(rules, path, &c);
    } else if (std::strcmp(path, "-") == 0) {
      c.items.push_back({"-", "standard input", ""});
    } else {
      c.items.push_back({path, fs::path(path).filename().string(), ""});
    }
  }
  return c;
}

// The identities of a batch's input files, looked up the first time an
// output that exists already is to be written (a batch into a new folder
// never needs them).
typedef struct s_input_keys {
  const std::vector<t_batch_item> *items;
  std::once_flag once;
  std::vector<t_file_key> keys;  // sorted
} t_input_keys;

// Whether the existing file at path is one of the batch's inputs.
static bool is_input(t_input_keys *inputs, const char *path) {
  t_file_key key;
  if (!file_key_of(path, &key)) return false;
  std::call_once(inputs->once, [inputs] {
    t_file_key in;
    for (const t_batch_item &item : *inputs->items)
      if (item.input != "-" && file_key_of(item.input.c_str(), &in)) inputs->keys.push_back(in);
    std::sort(inputs->keys.begin(), inputs->keys.end());
  });
  return std::binary_search(inputs->keys.begin(), inputs->keys.end(), key);
}

// The summary of what the walks left out, one line each.
static void report_skipped(const t_render_opts *opts, const t_collected &c, std::FILE *err) {
  auto files = [](std::size_t n, const char *one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  if (c.unmatched)
    std::fprintf(err, "kelvara-render: skipped %s whose name does not match %s (--include chooses)\n",
                 files(c.unmatched, "file").c_str(),
                 quote_name(opts->include ? opts->include : default_glob).c_str());
  if (c.outside_links)
    std::fprintf(err,
                 "kelvara-render: skipped %s to a file outside the folders given (--follow-links "
                 "follows them)\n",
                 files(c.outside_links, "link").c_str());
}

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

// The index page's link to the page of the script at place name.
static std::string index_line(const std::string &name) {
  return "<li><a href=\"" + url_path(name + ".html") + "\">" + html_name_text(name.c_str()) + "</a></li>\n";
}

// The index page of an html batch around its lines, a link to each page
// written.
static std::string index_page(const std::string &lines) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta "
         "charset=\"utf-8\">\n<title>Index</title>\n</head>\n<body>\n<ul>\n" +
         lines + "</ul>\n</body>\n</html>\n";
}

// Colours one script as a call for it alone would: its output to `output`
// (null: into result->out), its messages into result->err.
static void render_one(const t_render_opts *opts, const t_batch_item &item, const char *output,
                       t_input_keys *inputs, t_batch_result *result) {
  if (!item.problem.empty()) {
    result->err = "kelvara-render: " + quote_name(item.input.c_str()) + ": " + item.problem + "\n";
    result->code = RENDER_IO;
    return;
  }
  // Nothing that the batch reads is written to.
  if (output && is_input(inputs, output)) {
    result->err = "kelvara-render: " + quote_name(output) + ": the output of " + quote_name(item.input.c_str()) +
                  " would overwrite an input of the batch\n";
    result->code = RENDER_IO;
    return;
  }
  t_render_opts one = *opts;
  one.paths.clear();
  one.input = item.input.c_str();
  one.output = output;
  one.output_dir = nullptr;
  one.writer_thread = false;    // the other workers have the other cores
  one.output_not_input = true;  // checked above against every input
  char *out_buf = nullptr, *err_buf = nullptr;
  std::size_t out_n = 0, err_n = 0;
  std::FILE *out = open_memory_stream(&out_buf, &out_n);
  std::FILE *err = open_memory_stream(&err_buf, &err_n);
  bool ok = out && err;
  if (ok) result->code = render(&one, out, err);
  if (out && close_memory_stream(out) != 0) ok = false;
  if (err && close_memory_stream(err) != 0) ok = false;
  // The streams' buffers are taken as they are: no copy of a script's runs.
  result->out.reset(out_buf);
  result->out_size = out_n;
  std::unique_ptr<char, decltype(&std::free)> err_text(err_buf, std::free);
  if (!ok) {
    result->out.reset();
    result->out_size = 0;
    throw std::bad_alloc();  // reported as the script's failure
  }
  result->err.assign(err_buf, err_n);
}

// With an output folder: where each script's output goes, each place taken
// once, and the folders made for them; a script that can have none is
// given its problem.
static std::vector<std::string> place_outputs(const t_render_opts *opts, bool html, std::vector<t_batch_item> *items) {
  std::vector<std::string> outputs(items->size());
  std::map<std::string, std::string> taken;  // output -> the input that has it
  if (html) taken["index.html"] = "the index page";
  const std::string dir = opts->output_dir;
  const std::string dir_slash = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  std::string made;  // the last folder made: scripts of one folder come together
  for (std::size_t k = 0; k < items->size(); k++) {
    t_batch_item &item = (*items)[k];
    std::string place = item.name + extension_of_kind(opts->format);
    if (item.input == "-") {
      item.problem = "standard input goes to -o, not to an output folder";
    } else if (!taken.emplace(place, item.input).second) {
      item.problem = "its output " + quote_name(place.c_str()) + " is already that of " +
                     quote_name(taken[place].c_str());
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
  return outputs;
}

// Writes the index page of an html batch into the output folder; false
// when it could not be written (reported).
static bool write_index_page(const t_render_opts *opts, const std::string &lines, t_input_keys *inputs,
                             std::FILE *out, std::FILE *err) {
  std::string index_path = (fs::path(opts->output_dir) / "index.html").string();
  std::error_code ec;
  fs::create_directories(opts->output_dir, ec);
  if (is_input(inputs, index_path.c_str())) {
    std::fprintf(err, "kelvara-render: %s: the index page would overwrite an input of the batch\n",
                 quote_name(index_path.c_str()).c_str());
    return false;
  }
  return write_output(index_path.c_str(), index_page(lines), out, err) == RENDER_OK;
}

}  // namespace

bool is_batch(const t_render_opts *opts) {
  return opts->paths.size() > 1 ||
         (opts->paths.size() == 1 && std::strcmp(opts->format, "runs") == 0 && is_folder(opts->paths[0]));
}

int render_batch(const t_render_opts *opts, std::FILE *out, std::FILE *err) {
  // Script after script asks for memory of much the same sizes.
  keep_freed_memory_for_reuse();
  // The workers start first; the caller's thread is one of them.
  int others = opts->jobs - 1;
  if (!names_a_folder(opts)) others = std::min<int>(others, (int)opts->paths.size() - 1);
  t_worker_pool pool(others);

  t_collected collected = collect_scripts(opts);
  std::vector<t_batch_item> &items = collected.items;
  for (const std::string &e : collected.errors) std::fprintf(err, "kelvara-render: %s\n", e.c_str());
  int code = collected.errors.empty() ? RENDER_OK : RENDER_IO;

  const bool to_folder = opts->output_dir != nullptr;
  const bool html = std::strcmp(opts->format, "html") == 0;
  std::vector<std::string> outputs = to_folder ? place_outputs(opts, html, &items) : std::vector<std::string>(items.size());

  // One output for all (runs): header lines between the files' runs.
  t_output dest;
  const char *out_path =
      (!to_folder && opts->output && std::strcmp(opts->output, "-") != 0) ? opts->output : nullptr;
  if (out_path) {
    for (t_batch_item &item : items)
      if (item.input != "-" && same_file(out_path, item.input.c_str()))
        item.problem = "the output would overwrite the input";
    if (!output_open(&dest, out_path)) {
      std::fprintf(err, "kelvara-render: %s: cannot write the output: %s\n", quote_name(out_path).c_str(),
                   std::strerror(errno));
      return RENDER_IO;
    }
  }
  std::FILE *joined = dest.file ? dest.file : out;

  t_input_keys inputs;
  inputs.items = &items;
  std::vector<t_batch_result> results(items.size());
  std::string index_lines;  // a link to each page written, in order, made as the workers go
  std::mutex lock;
  std::condition_variable ahead_cv;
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
            (items[shown].input == "-" ? std::string("standard input") : quote_name(items[shown].input.c_str())) +
            " <==\n";
        std::fputs(header.c_str(), joined);
        std::fwrite(r.out.get(), 1, r.out_size, joined);
        first = false;
      }
      r.out.reset();  // its bytes are out
      r.out_size = 0;
      std::string().swap(r.err);
    }
    ahead_cv.notify_all();
  };
  // A worker that would get more than `ahead` results past the first not
  // yet out waits, so that a batch joined into one output holds the runs
  // of a few scripts at a time, not of every script (the output folder's
  // kinds hold no output).
  const std::size_t ahead = to_folder ? SIZE_MAX : 2 * (std::size_t)std::max(opts->jobs, 1);
  auto wait_for_room = [&](std::size_t k) {
    if (k < ahead) return;
    std::unique_lock<std::mutex> hold(lock);
    ahead_cv.wait(hold, [&] { return k < shown + ahead; });
  };
  // A script whose output or messages find no memory fails alone.
  auto render_job = [&](std::size_t k) {
    try {
      render_one(opts, items[k], to_folder ? outputs[k].c_str() : nullptr, &inputs, &results[k]);
    } catch (const std::bad_alloc &) {
      t_batch_result &r = results[k];
      r.out.reset();
      r.out_size = 0;
      r.code = RENDER_IO;
      try {
        r.err = "kelvara-render: " + quote_name(items[k].input.c_str()) + ": memory exhausted\n";
      } catch (const std::bad_alloc &) {
        r.err.clear();  // the exit status still says it
      }
    }
  };
  // Each colouring run keeps its state to itself: the workers share nothing
  // but the results. A worker's output buffer keeps its memory for the
  // worker's next script.
  pool.run(items.size(), [&](std::size_t k) {
    keep_buffer_blocks_on_this_thread();
    wait_for_room(k);
    render_job(k);
    finished(k);
  });

  if (to_folder && html && !write_index_page(opts, index_lines, &inputs, out, err)) code = RENDER_IO;
  report_skipped(opts, collected, err);
  if (dest.file ? !output_commit(&dest) : (!to_folder && (std::fflush(out) != 0 || std::ferror(out)))) {
    std::fprintf(err, "kelvara-render: %s: cannot write the output: %s\n",
                 out_path ? quote_name(out_path).c_str() : "standard output", std::strerror(errno));
    return RENDER_IO;
  }
  return code;
}

}  // namespace kelvara
