#!/usr/bin/env bash
# Installs what is missing, builds, and colours a script: in the desktop
# viewer when a display is there, otherwise with the headless renderer.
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
echo "kelvara-render $script --format runs" >&2
exec build/kelvara-render "$script" --format runs
