// Incremental colouring: random single-character edits on real-shaped
// scripts of 271 KB (the largest real script's size) and 5 MB, with the
// record kept at every line or every Nth line; each edit is timed on its own
// and the percentiles are counters. The worst cases: edits at the top that
// change the record of every line after them.
//   build-bench/bench/kelvara-bench --benchmark_filter=Incremental
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "kelvara/incremental.h"
#include "script_gen.h"

using namespace kelvara;

namespace {

const std::string &real_script(std::size_t size) {
  static std::string s271, s5m;
  std::string &s = size < (1u << 20) ? s271 : s5m;
  if (s.empty()) {
    t_gen_opts opts = {7u, size, 0};
    gen_real_script(&s, &opts, nullptr);
  }
  return s;
}

std::size_t script_size(int64_t arg) { return arg == 0 ? 271u << 10 : 5u << 20; }

// This thread's CPU time: on a shared machine a wall-clock edit mostly
// waits for a core; both are reported.
double thread_cpu_us() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, (std::size_t)(p * (double)(v.size() - 1) + 0.5))];
}

// range(0): 0 the 271 KB script, 1 the 5 MB one; range(1): lines between
// checkpoints (0: the library's choice).
void BM_IncrementalEdit(benchmark::State &state) {
  const std::string &script = real_script(script_size(state.range(0)));
  t_incremental *inc = incremental_new((int)state.range(1));
  incremental_set_text(inc, script.data(), (int)script.size());
  std::mt19937_64 rng(42);
  // Letters and blanks mostly, and the bytes that move the record.
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz    eeettt{}();:$%|,.\r\n";
  std::vector<double> times, cpu;
  long recoloured = 0;
  for (auto _ : state) {
    const int len = incremental_length(inc);
    const int at = (int)(rng() % (std::uint64_t)len);
    const char c = alphabet[rng() % (sizeof alphabet - 1)];
    const int kind = (int)(rng() % 3);  // insert, delete, replace
    const int removed = kind == 0 ? 0 : 1;
    const int inserted = kind == 1 ? 0 : 1;
    t_recoloured r;
    const double c0 = thread_cpu_us();
    const auto t0 = std::chrono::steady_clock::now();
    incremental_edit(inc, at, removed, &c, inserted, &r);
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(thread_cpu_us() - c0);
    times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    recoloured += r.end - r.start;
  }
  state.counters["p50_us"] = percentile(times, 0.50);
  state.counters["p95_us"] = percentile(times, 0.95);
  state.counters["p99_us"] = percentile(times, 0.99);
  state.counters["cpu_p50_us"] = percentile(cpu, 0.50);
  state.counters["cpu_p95_us"] = percentile(cpu, 0.95);
  state.counters["cpu_p99_us"] = percentile(cpu, 0.99);
  state.counters["cpu_max_us"] = percentile(cpu, 1.0);
  state.counters["recoloured_bytes"] = (double)recoloured / (double)times.size();
  state.counters["checkpoints"] = incremental_checkpoints(inc);
  state.counters["lines"] = (double)std::count(script.begin(), script.end(), '\n');
  incremental_free(inc);
}

// The worst cases at the top: a "}" that closes nothing (the brace depth of
// every line after it changes), an argument list left open (the rest is
// scanned as its arguments), and "/*" (no comment to this engine); each
// timed, then undone.
void BM_IncrementalWorstCase(benchmark::State &state) {
  const std::string &script = real_script(script_size(state.range(0)));
  static const char *const inserts[] = {"}\r\n", "$f(", "/*"};
  const char *ins = inserts[state.range(1)];
  const int n = (int)std::char_traits<char>::length(ins);
  t_incremental *inc = incremental_new(0);
  incremental_set_text(inc, script.data(), (int)script.size());
  std::vector<double> times, cpu;
  t_recoloured r{0, 0};
  long recoloured = 0;
  for (auto _ : state) {
    const double c0 = thread_cpu_us();
    auto t0 = std::chrono::steady_clock::now();
    incremental_edit(inc, 0, 0, ins, n, &r);
    auto t1 = std::chrono::steady_clock::now();
    cpu.push_back((thread_cpu_us() - c0) / 1e3);
    recoloured = r.end - r.start;
    incremental_edit(inc, 0, n, "", 0, &r);
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  state.counters["edit_ms"] = percentile(times, 0.5);
  state.counters["cpu_ms"] = percentile(cpu, 0.5);
  state.counters["recoloured_bytes"] = (double)recoloured;
  incremental_free(inc);
}

// A whole colouring through the incremental object (keeping the records),
// for comparison with a plain run in BM_ColourNoLog.
void BM_IncrementalSetText(benchmark::State &state) {
  const std::string &script = real_script(script_size(state.range(0)));
  t_incremental *inc = incremental_new((int)state.range(1));
  for (auto _ : state) incremental_set_text(inc, script.data(), (int)script.size());
  state.counters["checkpoints"] = incremental_checkpoints(inc);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)script.size());
  incremental_free(inc);
}

}  // namespace

BENCHMARK(BM_IncrementalEdit)
    ->ArgsProduct({{0, 1}, {1, 8, 32, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(4000);
BENCHMARK(BM_IncrementalWorstCase)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(BM_IncrementalSetText)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
