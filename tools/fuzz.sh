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
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Runs one target: fuzz TARGET CORPUS FINDINGS SEEDS MAX_LEN SECONDS
# WHAT_BROKE WHERE_TO_ADD. On a finding it names the inputs left in
# FINDINGS and where a test for them belongs, and fails.
fuzz() {
  local target=$1 corpus=$2 findings=$3 seeds=$4 max_len=$5 time=$6 broke=$7 add=$8 status=0
  mkdir -p "$corpus" "$findings"
  "build-fuzz/fuzz/$target" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$time" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$seeds" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $broke (exit $status); inputs in $findings/:" >&2
    ls -l "$findings" >&2
    echo "$add" >&2
    exit 1
  fi
}

sixth=$(( (secs + 5) / 6 ))
fuzz kelvara-fuzz build-fuzz/fuzz/corpus build-fuzz/fuzz/findings build-fuzz/fuzz/seeds 32768 "$secs" \
  "a run broke" "Add the input under tests/engine/regress/ and a row to tests/engine/regression_test.cpp."
# Edit sequences: each edit on an incremental colouring against a whole run.
fuzz kelvara-incremental-fuzz build-fuzz/fuzz/incremental-corpus build-fuzz/fuzz/incremental-findings \
  build-fuzz/fuzz/seeds 16384 "$sixth" \
  "an incremental colouring differed from a whole run" "Add a row for it to tests/engine/incremental_test.cpp."
# The language server: byte streams of messages, from whole sessions.
fuzz kelvara-lsp-fuzz build-fuzz/fuzz/lsp-corpus build-fuzz/fuzz/lsp-findings fuzz/lsp-seeds 65536 "$sixth" \
  "the language server broke" "Add a row for it to the tables of tests/lsp/."
