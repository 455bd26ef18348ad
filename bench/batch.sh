#!/usr/bin/env bash
# Times kelvara-render on a folder of 400 generated scripts shaped and sized
# as real scripts are (kelvara-gen --profile real: median about 3 KB, a few
# of 100 to 270 KB, varied encodings and line ends), written as html pages
# under -d, with -j 1 and -j 2. Checks first that both write the same files,
# then prints hyperfine's figures and the speed-up of -j 2 over -j 1
# (medians, and best runs beside them), then the same from runs made in
# pairs, then what two separate processes reach on this machine (each
# with -j 1 over half of the scripts, at once): a reference for -j 2.
# With --before REV, then the same batch before and after: the commit REV
# built as bench/render_speed.py builds it (build-before), -j 1 and -j 2 of
# each in alternated pairs, each pair giving its own ratio.
# Run it on a quiet machine: the whole batch takes a tenth of a second.
#
# Usage: bench/batch.sh [--before REV] [RUNS]   (runs per command, default 30)
# Installs what it needs through tools/deps.sh (purposes build and bench).
set -euo pipefail
cd "$(dirname "$0")/.."
before_rev=""
if [ "${1:-}" = "--before" ]; then
  before_rev="$2"
  shift 2
fi
runs="${1:-30}"

bash tools/deps.sh build bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF \
  -DKELVARA_VIEWER=OFF >/dev/null
cmake --build build-bench -j2 --target kelvara-render kelvara-gen >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
build-bench/kelvara-gen --profile real --dir "$work/scripts" --count 400
echo "400 scripts, $(du -sb "$work/scripts" | cut -f1) bytes; median $(find "$work/scripts" -name '*.mrc' -printf '%s\n' | sort -n | sed -n 200p) bytes, largest $(find "$work/scripts" -name '*.mrc' -printf '%s\n' | sort -n | tail -1)"

render="$PWD/build-bench/kelvara-render"
# The same work both ways: every page, and the index, byte for byte.
"$render" -f html -j 1 -d "$work/out1" "$work/scripts"
"$render" -f html -j 2 -d "$work/out2" "$work/scripts"
if ! diff -r "$work/out1" "$work/out2" >/dev/null; then
  echo "batch.sh: -j 1 and -j 2 wrote different files" >&2
  exit 1
fi
echo "-j 1 and -j 2 write the same $(find "$work/out1" -type f | wc -l) files, $(du -sb "$work/out1" | cut -f1) bytes"
rm -rf "$work/out1" "$work/out2"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --runs "$runs" --warmup 3 --export-json "$work/times.json" \
  --prepare "rm -rf $work/out" \
  --command-name "jobs 1" "$render -f html -j 1 -d $work/out $work/scripts" \
  --command-name "jobs 2" "$render -f html -j 2 -d $work/out $work/scripts"
python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
one, two = r["jobs 1"], r["jobs 2"]
print("median -j 1 %.1f ms, -j 2 %.1f ms: -j 2 is %.2fx faster (best runs %.1f and %.1f ms: %.2fx)"
      % (one["median"] * 1e3, two["median"] * 1e3, one["median"] / two["median"],
         one["min"] * 1e3, two["min"] * 1e3, one["min"] / two["min"]))
PY

# hyperfine runs one command's runs, then the other's: on a machine whose
# speed drifts from one minute to the next, that drift lands in the ratio.
# The same number of pairs again, -j 1 and -j 2 back to back (in turn
# first), each pair giving its own ratio.
python3 - "$render" "$work/scripts" "$work/out" "$runs" <<'PY'
import os, shutil, statistics, sys, time
render, scripts, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def once(jobs):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    pid = os.posix_spawn(render, [render, "-f", "html", "-j", str(jobs), "-d", out, scripts], os.environ)
    _, status = os.waitpid(pid, 0)
    took = time.perf_counter() - start
    if status != 0:
        sys.exit("batch.sh: kelvara-render -j %d failed" % jobs)
    return took
for _ in range(3):
    once(1), once(2)
one, two, ratios = [], [], []
for k in range(runs):
    if k % 2:
        b = once(2); a = once(1)
    else:
        a = once(1); b = once(2)
    one.append(a); two.append(b); ratios.append(a / b)
print("paired: median -j 1 %.1f ms, -j 2 %.1f ms; median of the %d pairs' ratios: -j 2 is %.2fx faster"
      % (statistics.median(one) * 1e3, statistics.median(two) * 1e3, runs, statistics.median(ratios)))
PY

# What this machine lets two cores give at all: the scripts split in two
# halves (every other file, hard links), two separate -j 1 processes, one
# per half, started together, against -j 1 over all of them in one process.
# They share nothing but the machine (and each starts a process of its
# own), so their speed-up is what the machine gives two cores on this
# work, a reference for -j 2. Pairs again, in turn first.
python3 - "$render" "$work" "$runs" <<'PY'
import os, shutil, statistics, sys, time
render, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
scripts = os.path.join(work, "scripts")
halves = [os.path.join(work, "half%d" % h) for h in (0, 1)]
for h in halves:
    shutil.rmtree(h, ignore_errors=True)
    os.mkdir(h)
for k, name in enumerate(sorted(os.listdir(scripts))):
    os.link(os.path.join(scripts, name), os.path.join(halves[k % 2], name))
def wait(pid):
    _, status = os.waitpid(pid, 0)
    if status != 0:
        sys.exit("batch.sh: kelvara-render failed")
def together():
    outs = [os.path.join(work, "out%d" % h) for h in (0, 1)]
    for o in outs:
        shutil.rmtree(o, ignore_errors=True)
    start = time.perf_counter()
    pids = [os.posix_spawn(render, [render, "-f", "html", "-j", "1", "-d", o, h], os.environ)
            for h, o in zip(halves, outs)]
    for p in pids:
        wait(p)
    return time.perf_counter() - start
def whole():
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    wait(os.posix_spawn(render, [render, "-f", "html", "-j", "1", "-d", out, scripts], os.environ))
    return time.perf_counter() - start
for _ in range(3):
    whole(), together()
one, two, ratios = [], [], []
for k in range(runs):
    if k % 2:
        b = together(); a = whole()
    else:
        a = whole(); b = together()
    one.append(a); two.append(b); ratios.append(a / b)
print("two processes: -j 1 over all %.1f ms, two -j 1 processes over the halves at once %.1f ms; "
      "median of the %d pairs' ratios: %.2fx (what two separate processes reach here)"
      % (statistics.median(one) * 1e3, statistics.median(two) * 1e3, runs, statistics.median(ratios)))
PY

[ -n "$before_rev" ] || exit 0
before="$(python3 -c 'import sys; sys.path.insert(0, "bench"); import render_speed
print(render_speed.build_before(sys.argv[1])[0])' "$before_rev")"
echo "before: $(git rev-parse --short "$before_rev"), after: the working tree"
python3 - "$before" "$render" "$work/scripts" "$work" "$runs" <<'PY'
import os, shutil, statistics, sys, time
before, after, scripts, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
def once(render, jobs):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    pid = os.posix_spawn(render, [render, "-f", "html", "-j", str(jobs), "-d", out, scripts], os.environ)
    _, status = os.waitpid(pid, 0)
    if status != 0:
        sys.exit("batch.sh: %s -j %d failed" % (render, jobs))
    return time.perf_counter() - start
for jobs in (1, 2):
    for _ in range(3):
        once(before, jobs), once(after, jobs)
    b, a, ratios = [], [], []
    for k in range(runs):
        if k % 2:
            y = once(after, jobs); x = once(before, jobs)
        else:
            x = once(before, jobs); y = once(after, jobs)
        b.append(x); a.append(y); ratios.append(y / x)
    print("-j %d: median before %.1f ms, after %.1f ms; median of the %d pairs' ratios after/before: %.3f"
          % (jobs, statistics.median(b) * 1e3, statistics.median(a) * 1e3, runs, statistics.median(ratios)))
PY
