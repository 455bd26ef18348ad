#!/usr/bin/env bash
# Benchmarks opening a 10 MB script in the desktop viewer (a release build,
# Qt's offscreen platform): the time from the end of the dialog to the
# repainted window, with and without the trace log, and the peak memory of
# each run next to that of the empty window.
# Each case runs RUNS times (default 3), one open per process.
# Usage: bench/viewer/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/deps.sh build viewer bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF \
  -DKELVARA_VIEWER=ON -DKELVARA_BENCH=ON >/dev/null
cmake --build build-bench --target viewer_bench
bin="$(pwd)/build-bench/bench/viewer/viewer_bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 20480 copies of the sample script, about 10 MB.
cp examples/sample.mrc "$work/big.mrc"
for _ in $(seq 11); do cat "$work/big.mrc" "$work/big.mrc" > "$work/x" && mv "$work/x" "$work/big.mrc"; done
for _ in $(seq 9); do cat "$work/big.mrc"; done > "$work/x"
cat "$work/x" "$work/big.mrc" > "$work/big2.mrc"
mv "$work/big2.mrc" "$work/big.mrc"
size=$(stat -c %s "$work/big.mrc")
echo "script: $size bytes"

runs="${1:-3}"
export QT_QPA_PLATFORM=offscreen
peak() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
cd "$work"  # the trace log goes here
/usr/bin/time -v "$bin" --empty 2>"$work/empty.time" >/dev/null
empty_kb=$(peak "$work/empty.time")
echo "empty window: peak memory $((empty_kb / 1024)) MiB"
echo "targets: whole open without the log under 0.5 s;" \
  "peak memory under $(((size * 10 / 1024 + empty_kb) / 1024)) MiB (10 x file size + empty window)"
for mode in "" --no-log; do
  for _ in $(seq "$runs"); do
    /usr/bin/time -v "$bin" "$work/big.mrc" $mode 2>"$work/run.time"
    echo "  peak memory $(($(peak "$work/run.time") / 1024)) MiB"
  done
done
