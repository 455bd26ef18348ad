// Colouring-run benchmarks on generated scripts with CR LF line ends, 1 MB
// and 50 MB, of the classic shape (second argument 0) and shaped as people
// write them (1, kelvara-gen --profile real): without the trace log, with the
// log written to a file, and the control model's memory and allocations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <string>

#include "kelvara/richedit.h"
#include "platform/memory.h"
#include "kelvara/run.h"
#include "script_gen.h"

using namespace kelvara;

// Every allocation of the process is counted; a benchmark reads the count
// before and after the part it measures. Blocks as large as the renderer's
// own operator new puts in huge pages are laid out so here too, so that a
// run is timed on memory as it runs there.
static unsigned long allocations = 0;
static const std::size_t HUGE_NEW_MIN = 262144;  // as kelvara-render's

// (malloc and free are the pair behind both operators here.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t n) {
  allocations++;
  void *p = nullptr;
  if (n >= HUGE_NEW_MIN && n <= SIZE_MAX - HUGE_PAGE) {
    const std::size_t whole = (n + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if ((p = std::aligned_alloc(HUGE_PAGE, whole))) advise_huge_pages(p, whole);
  } else {
    p = std::malloc(n ? n : 1);
  }
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

// The generated script of mb megabytes, real-shaped or classic, made once.
static const std::string &script(int mb, int real) {
  static std::map<std::pair<int, int>, std::string> cache;
  std::string &s = cache[{mb, real}];
  if (s.empty()) {
    t_gen_opts opts = {real ? 7u : 1u, (std::size_t)mb << 20, 0};
    if (real)
      gen_real_script(&s, &opts, nullptr);
    else
      gen_script(&s, &opts);
  }
  return s;
}

static std::string temp_log_path() {
  const char *dir = std::getenv("KELVARA_BENCH_DIR");  // where the log goes; /tmp by default
  std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/kelvara-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl + "/debug.txt";
}

// One run on a fresh copy of the script; only the colouring run is timed.
static void colour_runs(benchmark::State &state, const char *log) {
  const std::string &src = script((int)state.range(0), (int)state.range(1));
  // The text in memory laid out as kelvara-render loads it (in huge pages,
  // by the operator new above), so that the run is timed as it runs there.
  std::string text;
  text.reserve(src.size());
  text = src;
  t_richedit re;
  richedit_init(&re);
  t_colour_run run;
  run.control = &re;
  run.log_name = log;
  for (auto _ : state) {
    state.PauseTiming();
    wm_settext(&re, text.c_str());
    state.ResumeTiming();
    colour_run(&run, text.data(), (int)text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)src.size());
}

static void BM_ColourNoLog(benchmark::State &state) { colour_runs(state, nullptr); }

static void BM_ColourWithLog(benchmark::State &state) {
  std::string path = temp_log_path();
  colour_runs(state, path.c_str());
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f) {
    std::fseek(f, 0, SEEK_END);
    state.counters["log_bytes_per_input_byte"] =
        (double)std::ftell(f) / (double)script((int)state.range(0), (int)state.range(1)).size();
    std::fclose(f);
  }
  unlink(path.c_str());
}

// The control model beside the text: bytes per position, and allocations
// made by one run (counted tokens from the log of one run).
static void BM_ModelMemory(benchmark::State &state) {
  const std::string &src = script((int)state.range(0), (int)state.range(1));
  std::string text = src;
  t_richedit re;
  richedit_init(&re);
  t_colour_run run;
  run.control = &re;
  unsigned long allocs = 0;
  for (auto _ : state) {
    wm_settext(&re, text.c_str());
    unsigned long before = allocations;
    colour_run(&run, text.data(), (int)text.size());
    allocs = allocations - before;
  }
  // Tokens: one classifier line each in the log of one more run.
  std::string path = temp_log_path();
  run.log_name = path.c_str();
  colour_run(&run, text.data(), (int)text.size());
  long tokens = 0;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) tokens += line.compare(0, 6, "str = ") == 0;
  }
  unlink(path.c_str());
  double model = (double)(re.fmt.capacity() * sizeof re.fmt[0] + re.formats.capacity() * sizeof(t_format));
  state.counters["model_bytes_per_position"] = model / (double)re.text.size();
  state.counters["formats"] = (double)re.formats.size();
  state.counters["allocations_per_run"] = (double)allocs;
  state.counters["tokens"] = (double)tokens;
}

BENCHMARK(BM_ColourNoLog)
    ->ArgsProduct({{1, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ColourWithLog)
    ->ArgsProduct({{1, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ModelMemory)->ArgsProduct({{50}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
