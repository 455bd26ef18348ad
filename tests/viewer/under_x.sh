#!/usr/bin/env bash
# Runs the viewer's tests that need a real X server on a virtual one.
# Exits 77 (skipped) where xvfb-run is not installed.
# Usage: under_x.sh VIEWER_TESTS
set -u
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }
# The sanitizer build: leaks of the platform's D-Bus library are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_x.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 800x600x24" "$1" --gtest_filter='*RealDisplay*'
