#!/usr/bin/env bash
# Starts the desktop viewer on a virtual X display with a script, lets it
# paint, and saves its window as a PNG image.
# Usage: tools/screenshot.sh [--find WORD] [SCRIPT [OUT.png]]
#   (default: examples/sample.mrc, docs/screenshot.png)
#   --find WORD  show the line numbers and a find of WORD in progress
set -euo pipefail
find_word=""
if [ "${1:-}" = "--find" ]; then
  find_word="$2"
  shift 2
fi
cd "$(dirname "$0")/.."
root="$(pwd)"
bash tools/deps.sh build viewer screenshot
cmake -S . -B build -G Ninja -DKELVARA_TESTS=OFF >/dev/null
cmake --build build

script="${1:-examples/sample.mrc}"
out="${2:-docs/screenshot.png}"
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

# The window shows the script's full path and the viewer writes its trace
# log to the current directory: run on a copy in a scratch directory with a
# short, neutral path.
work="${TMPDIR:-/tmp}/kelvara-screenshot"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cp "$script" "$work/$(basename "$script")"

# KELVARA_SCREENSHOT makes the viewer save its window once painted and quit.
(cd "$work" && KELVARA_SCREENSHOT="$out" KELVARA_SCREENSHOT_FIND="$find_word" timeout 60 \
  xvfb-run -a -s "-screen 0 800x600x24" "$root/build/kelvara" "$(basename "$script")")
echo "screenshot: $out"
