#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer and runs them: colouring runs
# on separate threads must share nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh build test
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_TSAN=ON -DKELVARA_VIEWER=OFF
cmake --build build-tsan --target engine_tests
# The hostile inputs and the largest text (2 GiB, whose shadow memory
# would be several times that) are left out: one thread each, slow under
# the sanitizer, and checked by the sanitizer build of tools/test.sh.
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/engine_tests --gtest_filter='-Hostile.*:SizeLimit.*'
