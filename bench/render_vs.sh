#!/usr/bin/env bash
# Compares `kelvara-render --format html` with command-line highlighters a
# user might pick instead, on the same generated script (CR LF line ends):
# Debian's source-highlight, highlight, pygmentize and bat, each with its Tcl
# lexer (a generic shell-like language; none knows mIRC scripts) and HTML
# output to /dev/null (bat has no HTML output: it writes terminal colours).
#
# kelvara-render colours the BIG_MB script (best of three runs). The others
# are far slower, so they colour the first SMALL_MB of the same script, once
# each; every figure is MB/s of input, so the ratios compare like with like.
#
# Usage: bench/render_vs.sh [BIG_MB] [SMALL_MB]   (defaults 50 and 5)
# Installs the other highlighters through tools/deps.sh (purpose bench).
set -euo pipefail
cd "$(dirname "$0")/.."
big_mb="${1:-50}"
small_mb="${2:-5}"

bash tools/deps.sh build bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF \
  -DKELVARA_VIEWER=OFF -DKELVARA_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target kelvara-render kelvara-gen >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build-bench/kelvara-gen --seed 1 --size "${big_mb}M" --out "$work/big.mrc"
head -c "$((small_mb << 20))" "$work/big.mrc" >"$work/small.mrc"

if ! build-bench/kelvara-render --help | grep -q -- '--format.*html'; then
  echo "kelvara-render has no --format html yet: nothing to compare." >&2
  exit 1
fi

# Seconds of wall time that "$@" takes, its output thrown away.
seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" </dev/null >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

mbps() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.2f", n / 1048576 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", a / b }'; }
is_less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

big_bytes=$(stat -c %s "$work/big.mrc")
small_bytes=$(stat -c %s "$work/small.mrc")

best=""
for run in 1 2 3; do
  s=$(seconds build-bench/kelvara-render "$work/big.mrc" --format html)
  if [ -z "$best" ] || is_less "$s" "$best"; then best=$s; fi
done
kelvara=$(mbps "$big_bytes" "$best")
printf '%-58s %8.2f MiB/s  (%d MiB, best of 3)\n' "kelvara-render --format html" "$kelvara" "$big_mb"

pygmentize=/usr/bin/pygmentize
[ -x "$pygmentize" ] || pygmentize=pygmentize
bat=batcat
command -v "$bat" >/dev/null || bat=bat

fastest=0
while IFS='|' read -r name cmd; do
  s=$(seconds bash -c "cd '$work' && $cmd")  # files they write beside (highlight.css) stay there
  rate=$(mbps "$small_bytes" "$s")
  printf '%-58s %8.2f MiB/s  (%d MiB)  kelvara: %sx\n' "$name" "$rate" "$small_mb" \
    "$(ratio "$kelvara" "$rate")"
  if is_less "$fastest" "$rate"; then fastest=$rate; fi
done <<EOF
source-highlight -s tcl -f html|source-highlight -s tcl -f html -i "$work/small.mrc" -o STDOUT
highlight -S tcl -O html|highlight -S tcl -O html -i "$work/small.mrc"
pygmentize -l tcl -f html|$pygmentize -l tcl -f html "$work/small.mrc"
bat -l tcl --color=always (terminal colours, no HTML)|$bat -l tcl --color=always --style=plain --paging=never "$work/small.mrc"
EOF
echo "kelvara-render against the fastest other: $(ratio "$kelvara" "$fastest")x"
