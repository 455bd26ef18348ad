#!/usr/bin/env bash
# Installs what is missing, builds, and colours a script: in the desktop
# viewer when a display is there, otherwise with the headless renderer in
# the terminal's colours.
# Usage: tools/run.sh [SCRIPT]   (default: examples/sample.mrc)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh build viewer
cmake -S . -B build -G Ninja -DKELVARA_TESTS=OFF >/dev/null
cmake --build build
script="${1:-examples/sample.mrc}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/kelvara ]; then
  exec build/kelvara "$script"
fi
if [ -x build/kelvara ]; then
  echo "No display: showing the headless renderer instead (build/kelvara is the desktop viewer)." >&2
fi
# The script in colours for the terminal; at a terminal the renderer picks
# them itself (on the terminal's own background, through the pager where
# the script is long), and into a pipe it is asked for them.
if [ -t 1 ]; then
  echo "kelvara-render $script" >&2
  exec build/kelvara-render "$script"
fi
echo "kelvara-render $script --format ansi" >&2
exec build/kelvara-render "$script" --format ansi
