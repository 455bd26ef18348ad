#!/usr/bin/env bash
# Builds the Debian packages in build-package/: kelvara-render (the renderer
# alone, no Qt, with the pager and pandoc filters), kelvara (the desktop
# viewer), python3-kelvara (the Python module and Pygments plugin) and
# libkelvara-dev (the libraries, their headers and CMake package file). The
# Release build in build-package is kept and reused by the next call.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh build viewer package docs
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKELVARA_TESTS=OFF >/dev/null
cmake --build build-package
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/*.deb
