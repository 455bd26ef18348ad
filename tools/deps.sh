#!/usr/bin/env bash
# Installs the Debian packages that Kelvara needs, for the given purposes:
#   build      compiler, CMake, Ninja, pkg-config, GoogleTest, Google
#              Benchmark, and nlohmann-json for the language server
#   viewer     Qt 6 and QScintilla for the desktop viewer, and a font
#   test       what the test suite needs beyond the build: a font for the
#              viewer's tests on Qt's offscreen platform, Chromium and
#              libpng for the check of the HTML output in a browser, a font
#              with the control characters' pictures for that check, xmllint
#              for the check of the HTML pages' grammar, a virtual X
#              server and xdotool for the viewer tests on a real display,
#              runuser and mount for the rows run as another user or on
#              a small tmpfs, zsh and fish for the answers of their completions,
#              tmux for the renderer's run at a terminal
#   fuzz       clang with libFuzzer and the sanitizer runtimes
#   screenshot a virtual X display for tools/screenshot.sh
#   format     clang-format for the tree's .clang-format
#   package    dpkg-shlibdeps for the Debian packages, and what their
#              install test looks at: manual pages, the file type database
#              and default applications, AppStream metadata
#   docs       the documentation tools: pybind11 and Python's headers for
#              the Python module, venv for installing it with pip,
#              Pygments and Python-Markdown, pandoc, less's own
#              lesspipe for the pager filter, pdfLaTeX and LuaLaTeX
#              (LaTeX's base) and XeLaTeX (texlive-xetex: 188 MB with
#              what it pulls in) for the LaTeX kind's tests, and the Latin
#              Modern fonts and xcolor (texlive-latex-recommended) that
#              pandoc's LaTeX template loads, for the pandoc filter's PDF
#              test
#   web        the WebAssembly build (clang's wasm32-wasi target with
#              wasi-libc and libc++ for wasm32), Node.js with npm for the
#              JavaScript package (only where no Node is installed),
#              Chromium for the web viewer's tests
#   lsp        Node and npm for the language server's protocol tests (only
#              where no Node is installed), Neovim for its tests in a real
#              editor, and what code-server (a real VS Code, for the VS Code
#              extension's test) needs to be built from npm without
#              downloads: ripgrep, the headers of its native modules, make
#              and Python for node-gyp
#   windows    the cross-compiler for 64-bit Windows (mingw-w64, posix
#              threads) and Wine, which runs the .exe files for their tests,
#              msitools' wixl and msibuild for the installer, a virtual X
#              server for the viewer's tests and the installer's under Wine,
#              and Node and npm for the language server's protocol tests
#              (only where no Node is installed)
#   bench      /usr/bin/time for peak memory, hyperfine for bench/batch.sh,
#              Python for the bench scripts,
#              and the other highlighters that bench/render_vs.sh compares
#              against
# Packages already present are not installed again.
set -euo pipefail

declare -A PKGS=(
  [build]="g++ cmake ninja-build pkgconf libgtest-dev libbenchmark-dev nlohmann-json3-dev"
  [viewer]="qt6-base-dev libqscintilla2-qt6-dev fonts-dejavu-core"
  [test]="fonts-dejavu-core fonts-freefont-ttf libxml2-utils xvfb xauth chromium libpng-dev util-linux mount zsh fish xdotool tmux"
  [fuzz]="clang libclang-rt-14-dev"
  [format]="clang-format"
  [screenshot]="xvfb xauth"
  [package]="dpkg-dev man-db xdg-utils libfile-mimeinfo-perl shared-mime-info desktop-file-utils appstream file"
  [docs]="pybind11-dev python3-dev python3-setuptools python3-venv python3-pygments python3-markdown pandoc less texlive-latex-base texlive-xetex lmodern texlive-latex-recommended"
  [web]="cmake ninja-build clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 chromium"
  [lsp]="neovim ripgrep libkrb5-dev libx11-dev libxkbfile-dev libsecret-1-dev make python3 g++"
  [windows]="g++-mingw-w64-x86-64-posix wine64 nlohmann-json3-dev wixl msitools xvfb xauth"
  [bench]="time hyperfine python3 source-highlight highlight python3-pygments bat"
)

want=()
for purpose in "$@"; do
  for p in ${PKGS[$purpose]}; do want+=("$p"); done
done

# Node and npm from Debian only where no Node is installed: a Node from
# elsewhere brings its own npm, which Debian's package would conflict with.
for purpose in "$@"; do
  case "$purpose" in web | lsp | windows) command -v npm >/dev/null 2>&1 || want+=(nodejs npm) ;; esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
