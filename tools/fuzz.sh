#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and fuzzes the
# colouring run for a bounded time with one worker, then edit sequences on
# an incremental colouring and the language server's message reader and
# answers, each for a sixth of that time. Fails on any finding; the input
# that broke a run is left in build-fuzz/fuzz/findings/
# (build-fuzz/fuzz/incremental-findings/, build-fuzz/fuzz/lsp-findings/).
# Usage: tools/fuzz.sh [SECONDS]   (default 180)
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-180}"
bash tools/deps.sh build fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVARA_FUZZ=ON -DKELVARA_TESTS=OFF -DKELVARA_VIEWER=OFF
cmake --build build-fuzz -j2

# The corpus grows across runs in the build tree; the seeds are regenerated
# by the build. Logs go to memory when it can take them.
corpus=build-fuzz/fuzz/corpus
findings=build-fuzz/fuzz/findings
mkdir -p "$corpus" "$findings"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

status=0
build-fuzz/fuzz/kelvara-fuzz -max_len=32768 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$secs" -print_final_stats=1 -artifact_prefix="$findings/" \
  "$corpus" build-fuzz/fuzz/seeds || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: a run broke (exit $status); inputs in $findings/:" >&2
  ls -l "$findings" >&2
  echo "Add the input under tests/engine/regress/ and a row to tests/engine/regression_test.cpp." >&2
  exit 1
fi

# Edit sequences: each edit on an incremental colouring against a whole run.
inc_corpus=build-fuzz/fuzz/incremental-corpus
inc_findings=build-fuzz/fuzz/incremental-findings
mkdir -p "$inc_corpus" "$inc_findings"
build-fuzz/fuzz/kelvara-incremental-fuzz -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$(( (secs + 5) / 6 ))" -print_final_stats=1 -artifact_prefix="$inc_findings/" \
  "$inc_corpus" build-fuzz/fuzz/seeds || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: an incremental colouring differed from a whole run (exit $status); inputs in $inc_findings/:" >&2
  ls -l "$inc_findings" >&2
  echo "Add a row for it to tests/engine/incremental_test.cpp." >&2
  exit 1
fi

# The language server: byte streams of messages, from whole sessions.
lsp_corpus=build-fuzz/fuzz/lsp-corpus
lsp_findings=build-fuzz/fuzz/lsp-findings
mkdir -p "$lsp_corpus" "$lsp_findings"
build-fuzz/fuzz/kelvara-lsp-fuzz -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$(( (secs + 5) / 6 ))" -print_final_stats=1 -artifact_prefix="$lsp_findings/" \
  "$lsp_corpus" fuzz/lsp-seeds || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: the language server broke (exit $status); inputs in $lsp_findings/:" >&2
  ls -l "$lsp_findings" >&2
  echo "Add a row for it to the tables of tests/lsp/." >&2
  exit 1
fi
