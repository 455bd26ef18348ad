#!/usr/bin/env bash
# The JavaScript package and the web viewer (web/):
#   tools/web.sh build           the WebAssembly module (build-wasm/), the
#                                package's npm dependencies from its lock
#                                file, and the page (web/dist/)
#   tools/web.sh test RENDER_DIR build, then the package's tests under
#                                Node's test runner and in Chromium, set
#                                against the native kelvara-render and
#                                kelvara-gen in RENDER_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build() {
  bash tools/deps.sh web
  cmake -S web/wasm -B build-wasm -G Ninja --toolchain "$root/web/wasm/wasm32-wasi.cmake" >/dev/null
  # clang's wasm32 driver runs binaryen's wasm-opt, where one is installed,
  # when the link line holds an optimisation level: the module's build
  # keeps it off that line (web/wasm/CMakeLists.txt), so that the module
  # is the same whatever the machine has.
  if ninja -C build-wasm -t commands kelvara.wasm | tail -n 1 | grep -qE '(^| )-O'; then
    echo "tools/web.sh: the module's link line has an optimisation level: clang would run wasm-opt" >&2
    return 1
  fi
  cmake --build build-wasm
  mkdir -p web/dist
  cp build-wasm/kelvara.wasm web/dist/kelvara.wasm
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  if [ -f web/build.mjs ]; then node web/build.mjs; fi
}

case "${1:-}" in
  build)
    build
    ;;
  test)
    render_dir=$(cd "${2:?tools/web.sh test needs the folder of the native kelvara-render}" && pwd)
    build
    cd web
    KELVARA_RENDER="$render_dir/kelvara-render" KELVARA_GEN="$render_dir/kelvara-gen" \
      KELVARA_GOLDEN_DIR="$root/tests/render/golden" node --test test/*.test.mjs
    ;;
  *)
    echo "usage: tools/web.sh build | test RENDER_DIR" >&2
    exit 1
    ;;
esac
