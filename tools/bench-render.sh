#!/usr/bin/env bash
# Measures kelvara-render end to end (load, colour, write) on a large script:
# examples/sample.mrc repeated to SIZE_MB megabytes (default 50), rendered in
# FORMAT (default html) to a file, timed with /usr/bin/time -v.
# Usage: tools/bench-render.sh [FORMAT] [SIZE_MB]
set -euo pipefail
cd "$(dirname "$0")/.."
format="${1:-html}"
mb="${2:-50}"
cmake -S . -B build-bench -G Ninja -DKELVARA_TESTS=OFF >/dev/null
cmake --build build-bench -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bytes=$((mb * 1000 * 1000))
cp examples/sample.mrc "$work/rep"
while [ "$(stat -c %s "$work/rep")" -lt "$bytes" ]; do  # doubled until large enough
  cat "$work/rep" "$work/rep" >"$work/rep2"
  mv "$work/rep2" "$work/rep"
done
head -c "$bytes" "$work/rep" >"$work/big.mrc"
rm "$work/rep"

/usr/bin/time -v build-bench/kelvara-render "$work/big.mrc" --format "$format" -o "$work/out" \
  2>"$work/time"
grep -E "Elapsed|Maximum resident|User time|System time" "$work/time"
elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
echo "output: $(stat -c %s "$work/out") bytes"
awk -v t="$elapsed" -v b="$bytes" 'BEGIN {
  n = split(t, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k];
  printf "%.1f MB/s (%d bytes in %.2f s)\n", b / 1e6 / s, b, s }'
