#!/usr/bin/env bash
# Benchmarks opening a large script in the desktop viewer (a release build,
# Qt's offscreen platform): the time from the end of the dialog to the
# repainted window, with and without the trace log, how long the window
# waits at most to answer meanwhile, and the peak memory of each run next to
# that of the empty window.
# Each case runs RUNS times (default 3), one open per process; the script is
# about MB megabytes (default 50) of copies of the sample.
# Usage: bench/viewer/run.sh [RUNS [MB]]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/deps.sh build viewer bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF \
  -DKELVARA_VIEWER=ON -DKELVARA_BENCH=ON >/dev/null
cmake --build build-bench --target viewer_bench
bin="$(pwd)/build-bench/bench/viewer/viewer_bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Copies of the sample script, doubled up to the size asked for.
mb="${2:-50}"
cp examples/sample.mrc "$work/big.mrc"
while [ "$(stat -c %s "$work/big.mrc")" -lt $((mb * 1000000)) ]; do
  cat "$work/big.mrc" "$work/big.mrc" > "$work/x" && mv "$work/x" "$work/big.mrc"
done
head -c $((mb * 1000000)) "$work/big.mrc" > "$work/x" && mv "$work/x" "$work/big.mrc"
size=$(stat -c %s "$work/big.mrc")
echo "script: $size bytes"

runs="${1:-3}"
export QT_QPA_PLATFORM=offscreen
peak() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
cd "$work"  # the trace log goes here
/usr/bin/time -v "$bin" --empty 2>"$work/empty.time" >/dev/null
empty_kb=$(peak "$work/empty.time")
echo "empty window: peak memory $((empty_kb / 1024)) MiB"
echo "targets: shown coloured without the log under 2 s; the window answers within 100 ms throughout;" \
  "peak memory under $(((size * 10 / 1024 + empty_kb) / 1024)) MiB (10 x file size + empty window)"
for mode in "" --no-log; do
  for _ in $(seq "$runs"); do
    /usr/bin/time -v "$bin" "$work/big.mrc" $mode 2>"$work/run.time"
    echo "  peak memory $(($(peak "$work/run.time") / 1024)) MiB"
  done
done
