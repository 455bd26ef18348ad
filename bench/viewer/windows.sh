#!/usr/bin/env bash
# Opening scripts in the Windows viewer kelvara.exe under Wine, on a virtual
# X display, alternated with the Linux viewer's benchmark (viewer_bench, Qt's
# offscreen platform) on the same scripts, without the trace log on either:
# the time from the end of the dialog (for kelvara.exe: a path dropped on
# the window) to the script shown and painted, the longest the window took
# to answer meanwhile (asked every 10 ms), and the peak memory of the
# process (for kelvara.exe, the Wine process that runs it). Two scripts: the
# largest real-shaped one (kelvara-gen --profile real, 271 KB) and MB
# megabytes (default 50) of copies of the sample, as bench/viewer/run.sh
# makes it. Wine's own cost (its start is not counted; its system calls,
# its memory mapped in 4 KiB pages) is part of the Windows figures.
# Usage: bench/viewer/windows.sh [ROUNDS [MB]]   (default 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
rounds="${1:-3}"
mb="${2:-50}"

if [ -z "${KELVARA_BENCH_DISPLAY:-}" ]; then
  bash tools/deps.sh build viewer bench windows
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF \
    -DKELVARA_VIEWER=ON -DKELVARA_BENCH=ON -DKELVARA_PYTHON=OFF >/dev/null
  cmake --build build-bench --target viewer_bench kelvara-gen >/dev/null
  bash tools/windows.sh build >/dev/null
  # Again on a virtual X display of its own.
  exec xvfb-run -a -s "-screen 0 1024x768x24" env KELVARA_BENCH_DISPLAY=1 bash "$0" "$@"
fi

linux="$root/build-bench/bench/viewer/viewer_bench"
exe="$root/build-windows/kelvara.exe"
driver="$root/build-windows/viewer_driver.exe"
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=$(command -v wine64)
WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=wineserver
export WINEPREFIX="$root/build-windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p 300 </dev/null >/dev/null 2>&1 || true
trap '"$WINESERVER" -k </dev/null >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$WINE" wineboot --init </dev/null >/dev/null 2>&1 || true

work="$(mktemp -d)"
cp examples/sample.mrc "$work/big.mrc"
while [ "$(stat -c %s "$work/big.mrc")" -lt $((mb * 1000000)) ]; do
  cat "$work/big.mrc" "$work/big.mrc" > "$work/x" && mv "$work/x" "$work/big.mrc"
done
head -c $((mb * 1000000)) "$work/big.mrc" > "$work/x" && mv "$work/x" "$work/big.mrc"
"$root/build-bench/kelvara-gen" --profile real --size 271K --seed 33 --out "$work/real.mrc"
cd "$work"

# One open in the Linux viewer: "seconds longest-wait-ms peak-MiB".
linux_open() {
  QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$linux" "$1" --no-log >"$work/l.out" 2>"$work/l.time"
  local s w kb
  s=$(sed -n 's/.*whole open (dialog end to repainted window) \([0-9.]*\) s.*/\1/p' "$work/l.out")
  w=$(sed -n 's/.*longest wait \([0-9]*\) ms.*/\1/p' "$work/l.out")
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/l.time")
  echo "$s $w $((kb / 1024))"
}

# One open in kelvara.exe: "seconds longest-wait-ms peak-MiB".
windows_open() {
  KELVARA_NO_TRACE_LOG=1 "$WINE" "$exe" </dev/null >/dev/null 2>&1 &
  local pid=$! line kb
  line=$("$WINE" "$driver" time-open "Z:${1//\//\\}" </dev/null 2>/dev/null | tr -d '\r')
  kb=$(sed -n 's/VmHWM:[^0-9]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(echo "$line" | sed -n 's/shown \([0-9.]*\) s.*longest wait \([0-9]*\) ms/\1 \2/p') $((kb / 1024))"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

for script in real.mrc big.mrc; do
  : >"$work/linux.txt"
  : >"$work/windows.txt"
  for _ in $(seq "$rounds"); do
    linux_open "$work/$script" >>"$work/linux.txt"
    windows_open "$work/$script" >>"$work/windows.txt"
  done
  echo "$script: $(stat -c %s "$work/$script") bytes, $rounds rounds, alternated (medians; each round: seconds, longest wait ms, peak MiB)"
  for side in linux windows; do
    echo "  $side: shown $(cut -d' ' -f1 "$work/$side.txt" | median) s," \
      "longest wait $(cut -d' ' -f2 "$work/$side.txt" | median) ms," \
      "peak $(cut -d' ' -f3 "$work/$side.txt" | median) MiB  [$(tr '\n' ';' <"$work/$side.txt")]"
  done
  echo "  ratio windows/linux: shown $(awk -v w="$(cut -d' ' -f1 "$work/windows.txt" | median)" \
    -v l="$(cut -d' ' -f1 "$work/linux.txt" | median)" 'BEGIN {printf "%.2f", w / l}')," \
    "peak $(awk -v w="$(cut -d' ' -f3 "$work/windows.txt" | median)" \
    -v l="$(cut -d' ' -f3 "$work/linux.txt" | median)" 'BEGIN {printf "%.2f", w / l}')"
done
