// kelvara-gen: writes generated scripts, for fuzzing seeds and benchmark
// inputs.
//   kelvara-gen [--profile real] [--seed N] [--size BYTES] [--stray PERMILLE] [--out FILE]
//   kelvara-gen [--profile real] --dir DIR --count N [--seed N] [--size BYTES] [--stray PERMILLE]
// BYTES may end in K or M. With --dir, file k (k from 0) is DIR/gen-k.mrc,
// made from seed N + k with a size between BYTES/16 and BYTES.
// --profile real shapes scripts as people write them (the default, classic,
// is the shape that the fuzz seeds and tests were made with). One script is
// then UTF-8 with CR LF line ends; with --dir, sizes (--size is not used),
// encodings, line ends, control codes and brace balance vary from file to
// file as in real scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script_gen.h"

static const char usage[] =
    "usage: kelvara-gen [--profile classic|real] [--seed N] [--size BYTES[K|M]] [--stray PERMILLE]\n"
    "                   [--out FILE]\n"
    "       kelvara-gen [--profile classic|real] --dir DIR --count N [--seed N] [--size BYTES[K|M]]\n"
    "                   [--stray PERMILLE]\n";

static int parse_size(const char *s, std::size_t *out) {
  char *end = nullptr;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (end == s) return 0;
  if (*end == 'K' || *end == 'k')
    v <<= 10, end++;
  else if (*end == 'M' || *end == 'm')
    v <<= 20, end++;
  if (*end) return 0;
  *out = (std::size_t)v;
  return 1;
}

static int write_whole(const char *path, const std::string &bytes) {
  std::FILE *f = path ? std::fopen(path, "wb") : stdout;
  if (!f) return 0;
  int ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (path)
    ok = (std::fclose(f) == 0) && ok;
  else
    ok = (std::fflush(f) == 0) && ok;
  return ok;
}

int main(int argc, char **argv) {
  t_gen_opts opts = {1, 64 << 10, 0};
  const char *out = nullptr;
  const char *dir = nullptr;
  long count = 0;
  int real = 0;
  for (int k = 1; k < argc; k += 2) {  // every option takes a value
    const char *a = argv[k];
    const char *v = (k + 1 < argc) ? argv[k + 1] : nullptr;
    int ok = v != nullptr;
    if (!std::strcmp(a, "--seed") && v)
      opts.seed = std::strtoull(v, nullptr, 10);
    else if (!std::strcmp(a, "--size") && v)
      ok = parse_size(v, &opts.size);
    else if (!std::strcmp(a, "--stray") && v)
      opts.stray = std::atoi(v);
    else if (!std::strcmp(a, "--out") && v)
      out = v;
    else if (!std::strcmp(a, "--dir") && v)
      dir = v;
    else if (!std::strcmp(a, "--count") && v)
      count = std::atol(v);
    else if (!std::strcmp(a, "--profile") && v && !std::strcmp(v, "real"))
      real = 1;
    else if (!std::strcmp(a, "--profile") && v && !std::strcmp(v, "classic"))
      real = 0;
    else
      ok = 0;
    if (!ok) {
      std::fputs(usage, stderr);
      return 1;
    }
  }

  if (!dir) {
    std::string s;
    if (real)
      gen_real_script(&s, &opts, nullptr);
    else
      gen_script(&s, &opts);
    if (!write_whole(out, s)) {
      std::fprintf(stderr, "kelvara-gen: cannot write %s\n", out ? out : "the output");
      return 2;
    }
    return 0;
  }
  std::vector<std::size_t> real_sizes;
  if (real && count > 0) real_sizes = gen_real_sizes(opts.seed, (std::size_t)count);
  for (long k = 0; k < count; k++) {
    t_gen_opts o = opts;
    o.seed = opts.seed + (std::uint64_t)k;
    std::size_t lo = opts.size / 16;
    o.size = lo + (std::size_t)((o.seed * 2654435761u) % (opts.size - lo + 1));
    std::string s;
    if (real) {
      o.size = real_sizes[(std::size_t)k];
      t_gen_real file;
      gen_real_file(o.seed, o.size, &file);
      gen_real_script(&s, &o, &file);
    } else {
      gen_script(&s, &o);
    }
    std::string path = std::string(dir) + "/gen-" + std::to_string(k) + ".mrc";
    if (!write_whole(path.c_str(), s)) {
      std::fprintf(stderr, "kelvara-gen: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  return 0;
}
