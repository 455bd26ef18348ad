#!/usr/bin/env bash
# Times kelvara-render.exe under Wine against the Linux kelvara-render on
# one generated script of 50 MB shaped as real scripts are (kelvara-gen
# --profile real), for html and runs written to a file. The two are run
# in turns (Linux, Windows, Linux, ...), so that a load on the machine
# weighs on both alike; the figures are wall-clock seconds, medians and
# best of the rounds, and the ratio Windows / Linux. Wine's own cost (its
# start, its system calls) is part of the Windows figure. Checks first that
# both write the same bytes.
#
# Usage: bench/windows_speed.sh [ROUNDS [LINUX_DIR]]   (default 5 rounds)
# Builds the Linux programs in build-bench (or takes those of an optimised
# build in LINUX_DIR) and the Windows ones with tools/windows.sh (preset
# windows), and installs what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
linux_dir="${2:-}"

bash tools/deps.sh build bench windows
if [ -z "$linux_dir" ]; then
  linux_dir=build-bench
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF \
    -DKELVARA_VIEWER=OFF -DKELVARA_PYTHON=OFF >/dev/null
  cmake --build build-bench -j2 --target kelvara-render kelvara-gen >/dev/null
fi
bash tools/windows.sh build >/dev/null

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
# Wine's server kept between the runs (started as tools/windows.sh starts
# it), stopped at the end.
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$wine")/wineserver"
mkdir -p "$WINEPREFIX"
"$wineserver" -p 600 </dev/null >/dev/null 2>&1 || true  # or it runs already
"$wine" wineboot --init </dev/null >/dev/null 2>&1 || true

work="$(mktemp -d)"
trap 'rm -rf "$work"; "$wineserver" -k </dev/null >/dev/null 2>&1 || true' EXIT
"$linux_dir/kelvara-gen" --profile real --size 50M --seed 50 --out "$work/script.mrc"
echo "script: $(stat -c %s "$work/script.mrc") bytes; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

linux=("$linux_dir/kelvara-render")
windows=("$wine" build-windows/kelvara-render.exe)

for kind in html runs; do
  "${linux[@]}" -f "$kind" -o "$work/linux.out" "$work/script.mrc"
  "${windows[@]}" -f "$kind" -o "$work/windows.out" "$work/script.mrc"
  cmp -s "$work/linux.out" "$work/windows.out" || { echo "windows_speed.sh: $kind differs" >&2; exit 1; }
  : >"$work/times"
  for ((r = 0; r < rounds; r++)); do
    for side in linux windows; do
      if [ "$side" = linux ]; then cmd=("${linux[@]}"); else cmd=("${windows[@]}"); fi
      start=$EPOCHREALTIME
      "${cmd[@]}" -f "$kind" -o "$work/$side.out" "$work/script.mrc"
      echo "$side $start $EPOCHREALTIME" >>"$work/times"
    done
  done
  python3 - "$kind" "$work/times" <<'PY'
import statistics, sys
kind, path = sys.argv[1], sys.argv[2]
times = {"linux": [], "windows": []}
for line in open(path):
    side, start, end = line.split()
    times[side].append(float(end) - float(start))
med = {s: statistics.median(v) for s, v in times.items()}
best = {s: min(v) for s, v in times.items()}
print(f"{kind}: linux median {med['linux']:.2f} s (best {best['linux']:.2f}), "
      f"windows under wine median {med['windows']:.2f} s (best {best['windows']:.2f}); "
      f"ratio {med['windows'] / med['linux']:.2f} (best {best['windows'] / best['linux']:.2f}), "
      f"{len(times['linux'])} alternated rounds")
PY
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
