// The language server's answer to typing: a one-character didChange and the
// semantic tokens delta after it, driven from memory (the messages made
// before the clock starts, the answers written to a string as the server
// writes them to its client), on real-shaped scripts of 271 KB (the
// largest real script's size) and 5 MB; each pair timed on its own, the
// percentiles as counters. With the diagnostics the server publishes after
// each change and without. The worst case: "/*" typed at the top, and a "}"
// that closes nothing there (every line's brace depth after it changes).
//   build-bench/bench/kelvara-bench --benchmark_filter=Lsp
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "lsp/server.h"
#include "script_gen.h"

using namespace kelvara;

namespace {

const std::string &lsp_script(std::size_t size) {
  static std::string s271, s5m;
  std::string &s = size < (1u << 20) ? s271 : s5m;
  if (s.empty()) {
    t_gen_opts opts = {7u, size, 0};
    gen_real_script(&s, &opts, nullptr);
  }
  return s;
}

double cpu_us() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, (std::size_t)(p * (double)(v.size() - 1) + 0.5))];
}

json msg(const std::string &method, json params, int id = -1) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  if (id >= 0) m["id"] = id;
  return m;
}

const char URI[] = "file:///bench.mrc";

// A server with the script open and its full tokens sent; the result id of
// the tokens in *result_id.
struct t_session {
  std::string last;  // the last answer written
  std::string result_id;
  t_server server{[this](const std::string &content) { last = content; }};
  t_session(const std::string &script, bool diagnostics) {
    server.set_folder_index(false);
    server.handle(msg("initialize",
                      {{"capabilities", json::object()}, {"initializationOptions", {{"diagnostics", diagnostics}}}}, 0));
    server.handle(msg("initialized", json::object()));
    server.handle(msg("textDocument/didOpen", {{"textDocument", {{"uri", URI}, {"version", 1}, {"text", script}}}}));
    server.handle(msg("textDocument/semanticTokens/full", {{"textDocument", {{"uri", URI}}}}, 1));
    result_id = json::parse(last)["result"]["resultId"];
  }
  // didChange of one range, then the delta; the new result id kept.
  void change(int version, std::int64_t line, std::int64_t ch, std::int64_t end_ch, const std::string &text, json *a,
              json *b) {
    *a = msg("textDocument/didChange",
             {{"textDocument", {{"uri", URI}, {"version", version}}},
              {"contentChanges",
               {{{"range", {{"start", {{"line", line}, {"character", ch}}}, {"end", {{"line", line}, {"character", end_ch}}}}},
                 {"text", text}}}}});
    *b = msg("textDocument/semanticTokens/full/delta",
             {{"textDocument", {{"uri", URI}}}, {"previousResultId", result_id}}, version);
  }
};

// range(0): 0 the 271 KB script, 1 the 5 MB one; range(1): 1 with
// diagnostics, 0 without.
void BM_LspTypingDelta(benchmark::State &state) {
  const std::string &script = lsp_script(state.range(0) == 0 ? 271u << 10 : 5u << 20);
  t_session s(script, state.range(1) != 0);
  const std::int64_t lines = (std::int64_t)std::count(script.begin(), script.end(), '\n');
  std::mt19937_64 rng(42);
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz    eeettt{}();:$%|,.";
  std::vector<double> wall, cpu;
  int version = 2;
  for (auto _ : state) {
    const std::int64_t line = (std::int64_t)(rng() % (std::uint64_t)lines);
    const std::int64_t ch = (std::int64_t)(rng() % 20);
    const int kind = (int)(rng() % 3);  // insert, delete, replace
    const std::string text = kind == 1 ? "" : std::string(1, alphabet[rng() % (sizeof alphabet - 1)]);
    json change, delta;
    s.change(version, line, ch, kind == 0 ? ch : ch + 1, text, &change, &delta);
    const double c0 = cpu_us();
    const auto t0 = std::chrono::steady_clock::now();
    s.server.handle(std::move(change));
    s.server.handle(std::move(delta));
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(cpu_us() - c0);
    wall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    state.PauseTiming();
    s.result_id = json::parse(s.last)["result"]["resultId"];
    version++;
    state.ResumeTiming();
  }
  state.counters["p50_us"] = pct(wall, 0.50);
  state.counters["p95_us"] = pct(wall, 0.95);
  state.counters["p99_us"] = pct(wall, 0.99);
  state.counters["cpu_p50_us"] = pct(cpu, 0.50);
  state.counters["cpu_p95_us"] = pct(cpu, 0.95);
  state.counters["cpu_p99_us"] = pct(cpu, 0.99);
}

// range(0) as above; range(1): 0 "/*" at the top, 1 "}" and a line end
// there. Each timed (with diagnostics), then undone.
void BM_LspWorstCase(benchmark::State &state) {
  const std::string &script = lsp_script(state.range(0) == 0 ? 271u << 10 : 5u << 20);
  t_session s(script, true);
  const std::string ins = state.range(1) == 0 ? "/*" : "}\r\n";
  std::vector<double> wall, cpu;
  int version = 2;
  for (auto _ : state) {
    json change, delta, undo, undo_delta;
    s.change(version, 0, 0, 0, ins, &change, &delta);
    const double c0 = cpu_us();
    const auto t0 = std::chrono::steady_clock::now();
    s.server.handle(std::move(change));
    s.server.handle(std::move(delta));
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back((cpu_us() - c0) / 1e3);
    wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.PauseTiming();
    s.result_id = json::parse(s.last)["result"]["resultId"];
    version++;
    // Undone: the text of the top as it was.
    json u = msg("textDocument/didChange",
                 {{"textDocument", {{"uri", URI}, {"version", version}}},
                  {"contentChanges", {{{"range", {{"start", {{"line", 0}, {"character", 0}}},
                                                  {"end", {{"line", ins == "/*" ? 0 : 1}, {"character", ins == "/*" ? 2 : 0}}}}},
                                       {"text", ""}}}}});
    s.server.handle(std::move(u));
    s.server.handle(msg("textDocument/semanticTokens/full/delta",
                        {{"textDocument", {{"uri", URI}}}, {"previousResultId", s.result_id}}, version));
    s.result_id = json::parse(s.last)["result"]["resultId"];
    version++;
    state.ResumeTiming();
  }
  state.counters["ms"] = pct(wall, 0.5);
  state.counters["cpu_ms"] = pct(cpu, 0.5);
}

}  // namespace

BENCHMARK(BM_LspTypingDelta)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(1000);
BENCHMARK(BM_LspWorstCase)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
