#!/usr/bin/env bash
# Times kelvara-render on a folder of 400 generated scripts of the sizes
# real scripts have (median about 3 KB: 1 to 5 KB each, and one in fifty
# of 100 to 300 KB), written as html pages under -d, with -j 1 and -j 2.
# Prints hyperfine's figures and the speed-up of -j 2 over -j 1.
#
# Usage: bench/batch.sh [RUNS]   (hyperfine runs per command, default 5)
# Installs what it needs through tools/deps.sh (purposes build and bench).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"

bash tools/deps.sh build bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF \
  -DKELVARA_VIEWER=OFF >/dev/null
cmake --build build-bench -j2 --target kelvara-render kelvara-gen >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts/a" "$work/scripts/b"
for k in $(seq 0 399); do
  if [ $((k % 50)) -eq 7 ]; then
    size=$(( (100 + (k * 37) % 200) * 1024 ))
  else
    size=$(( 1000 + (k * 7919) % 4000 ))
  fi
  build-bench/kelvara-gen --seed "$k" --size "$size" --out "$work/scripts/$([ $((k % 2)) -eq 0 ] && echo a || echo b)/s$k.mrc"
done
echo "400 scripts, $(du -sb "$work/scripts" | cut -f1) bytes; median $(find "$work/scripts" -name '*.mrc' -printf '%s\n' | sort -n | sed -n 200p) bytes"

render="$PWD/build-bench/kelvara-render"
hyperfine --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  --prepare "rm -rf '$work/out'" \
  --command-name "jobs 1" "'$render' -f html -j 1 -d '$work/out' '$work/scripts'" \
  --command-name "jobs 2" "'$render' -f html -j 2 -d '$work/out' '$work/scripts'"
python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("median -j 1 %.3f s, -j 2 %.3f s: -j 2 is %.2fx faster" % (r["jobs 1"], r["jobs 2"], r["jobs 1"] / r["jobs 2"]))
PY
