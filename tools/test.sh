#!/usr/bin/env bash
# Installs what is missing (the documentation and packaging tools too, which
# some tests use), builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test: the JavaScript package's
# and the web viewer's against the native renderer first, the Windows
# programs' under Wine (tools/windows.sh), then ctest, but for the label
# size_limit (scripts of 2 GiB, minutes each under the sanitizers), which
# CI runs in a Release build (.ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh build viewer test docs package web lsp windows
# The protocol client library for the language server's tests, from the
# committed lock file.
npm ci --prefix tests/lsp --no-audit --no-fund --loglevel=error
cmake -S . -B build-test -G Ninja -DKELVARA_SANITIZE=ON -DKELVARA_WERROR=ON
cmake --build build-test
bash tools/web.sh test build-test
# The Windows programs, cross-built, under Wine against this build.
bash tools/windows.sh test build-test
ctest --test-dir build-test --output-on-failure -LE size_limit
