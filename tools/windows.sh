#!/usr/bin/env bash
# The programs for 64-bit Windows (kelvara-render.exe, kelvara-lsp.exe and
# the viewer kelvara.exe), cross-built with mingw-w64 and tested under Wine:
#   tools/windows.sh build [-jN] [CMAKE_ARG]...
#                                     the preset windows (build-windows/),
#                                     with N jobs, configured with the
#                                     arguments given
#   tools/windows.sh test LINUX_DIR   build (warnings as errors), then
#                                     under Wine the language server's
#                                     protocol tests (tests/lsp), the
#                                     renderer's and the viewer's
#                                     (tests/windows, the viewer on a
#                                     virtual X display), set against the
#                                     Linux kelvara-render and kelvara-gen
#                                     in LINUX_DIR, then the installer's
#                                     (tests/windows/msi_test.py)
#   tools/windows.sh zip              build the programs and the web viewer,
#                                     then the zip for users
#                                     (build-windows/kelvara-VERSION-win64.zip)
#   tools/windows.sh msi              build the programs, then the installer
#                                     (build-windows/kelvara-VERSION-win64.msi)
#   tools/windows.sh msi-test         build, then the installer's tests alone
#                                     (tools/windows.sh test runs them too)
#   tools/windows.sh screenshot [OUT.png]
#                                     the viewer under Wine with the sample,
#                                     line numbers and a find, saved as
#                                     OUT.png (docs/screenshot-windows.png)
# Wine runs in a prefix of its own under build-windows/, made on first use;
# the installer's tests make a fresh one of their own each time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows

# Builds the preset's programs, with $jobs jobs where it is set; further
# arguments go to the configure step.
build() {
  bash tools/deps.sh build windows
  cmake --preset windows "$@" >/dev/null
  cmake --build --preset windows ${jobs:+-j "$jobs"}
}

# Wine in its own prefix, quiet, its server kept between the programs so
# that each start costs a fraction of a second, not several. The server
# and the prefix's own Windows processes (services, devices) are started
# here, away from the tests' output: started by a test's program instead,
# they would hold the test runner's pipes open, and it would wait for them.
# They are stopped when the script ends.
wine_env() {
  WINE=$(command -v wine64 || true)
  [ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64
  [ -n "$WINE" ] || { echo "tools/windows.sh: no wine64 (tools/deps.sh windows)" >&2; exit 1; }
  WINESERVER=$(dirname "$WINE")/wineserver
  [ -x "$WINESERVER" ] || WINESERVER=wineserver
  export WINEPREFIX=$out/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINE
  mkdir -p "$WINEPREFIX"  # the server starts in it; wineboot fills it
  "$WINESERVER" -p 300 </dev/null >/dev/null 2>&1 || true  # or it runs already
  trap '"$WINESERVER" -k </dev/null >/dev/null 2>&1 || true' EXIT
  "$WINE" wineboot --init </dev/null >/dev/null 2>&1 || true
}

# build-windows/wine-bin/NAME: starts NAME.exe under Wine, for the tests
# that take a program's path.
wrappers() {
  mkdir -p "$out/wine-bin"
  for exe in "$out"/src/lsp/kelvara-lsp.exe "$out"/kelvara-render.exe "$out"/hold_open.exe "$out"/kelvara.exe \
    "$out"/viewer_driver.exe; do
    [ -f "$exe" ] || continue
    name=$(basename "$exe" .exe)
    cat >"$out/wine-bin/$name" <<WRAP
#!/bin/sh
WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES' exec '$WINE' '$exe' "\$@"
WRAP
    chmod +x "$out/wine-bin/$name"
  done
}

# The web viewer's page, which the zip and the installer carry: built
# where tools/web.sh has not built it yet.
# Sets page_arg, the configure argument that names it.
web_page() {
  [ -f "$root/web/dist/kelvara.html" ] || bash tools/web.sh build
  page_arg=-DKELVARA_WEB_PAGE="$root/web/dist/kelvara.html"
}

# The project's version, as the configured build has it.
version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt"
}

# The files that the installer takes, as the zip has them (stripped), in
# build-windows/msi-files.
msi_files() {
  rm -rf "$out/msi-files"
  cmake --install "$out" --component render --prefix "$out/msi-files" --strip >/dev/null
}

# msi_package VERSION FILES MSI: the installer of the files in FILES, from
# dist/windows/kelvara.wxs, with what wixl cannot express added to it: the
# PATH entry (dist/windows/Environment.idt and its two actions, at the
# places that Windows Installer's own sequence gives them), the removal of
# the trace log that the viewer started from the Start menu writes in the
# install folder, its working folder, and the condition under which the
# viewer takes .mrc files by default: neither the user nor the machine has
# a program for them (or the user's is this one, being upgraded). The PATH
# entry goes before the user's own entries ([INSTALLDIR];[~]): removed, an
# entry takes the separator after it with it, so that the user's PATH is
# left as it was (an entry at the end leaves a ';' behind under Wine, one
# more with each upgrade).
msi_package() {
  local version=$1 files=$2 msi=$3 viewer=no
  [ -f "$files/kelvara.exe" ] && viewer=yes
  rm -f "$msi"
  (cd "$files" && wixl -a x64 -D Version="$version" -D Viewer="$viewer" \
    -D Icon="$(realpath --relative-to=. "$root/src/viewer_win32/kelvara.ico")" \
    -o "$msi" "$root/dist/windows/kelvara.wxs")
  msibuild "$msi" -i "$root/dist/windows/Environment.idt" \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"
  if [ "$viewer" = yes ]; then
    msibuild "$msi" -q "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode) VALUES ('RemoveTraceLog', 'Viewer', 'debug.txt', 'INSTALLDIR', 2)"
    msibuild "$msi" -q "UPDATE Component SET Condition = '(NOT MRC_USER OR MRC_USER = \"Kelvara.mrc\") AND NOT MRC_MACHINE' WHERE Component = 'MrcDefault'"
  fi
}

# The installer's tests (tests/windows/msi_test.py) in a Wine prefix of
# their own, made fresh: two installers of the files that the zip holds,
# the project's version and a newer one whose README differs. On a virtual
# X display where there is none: the Start menu entry and the association
# start the viewer.
msi_test() {
  local dir=$out/msi-test old new
  old=$(version)
  new=$(echo "$old" | awk -F. -v OFS=. '{ $NF = $NF + 1; print }')
  msi_files
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -r "$out/msi-files" "$dir/files"
  cp -r "$dir/files" "$dir/newer-files"
  echo "The newer package's README." >>"$dir/newer-files/README.md"
  msi_package "$old" "$dir/files" "$dir/kelvara-$old-win64.msi"
  msi_package "$new" "$dir/newer-files" "$dir/kelvara-$new-win64.msi"
  local display=()
  [ -n "${DISPLAY:-}" ] || display=(xvfb-run -a)
  "${display[@]}" env WINE="$WINE" WINESERVER="$WINESERVER" \
    KELVARA_MSI="$dir/kelvara-$old-win64.msi" KELVARA_MSI_FILES="$dir/files" KELVARA_MSI_VERSION=$old \
    KELVARA_MSI_NEWER="$dir/kelvara-$new-win64.msi" KELVARA_MSI_NEWER_FILES="$dir/newer-files" \
    KELVARA_MSI_NEWER_VERSION=$new python3 tests/windows/msi_test.py
}

case "${1:-}" in
  build)
    shift
    if [[ "${1:-}" == -j* ]]; then
      jobs=${1#-j}
      shift
    fi
    build "$@"
    ;;
  test)
    linux_dir=$(cd "${2:?tools/windows.sh test needs the folder of the Linux build}" && pwd)
    # On a virtual X display of its own from the start: Wine's desktop
    # process, started with the prefix below, needs the display that the
    # viewer's windows then use.
    if [ -z "${KELVARA_WINE_DISPLAY:-}" ]; then
      command -v xvfb-run >/dev/null || bash tools/deps.sh windows
      exec xvfb-run -a -s "-screen 0 1024x768x24" env KELVARA_WINE_DISPLAY=1 bash "$0" test "$linux_dir"
    fi
    # Warnings as errors, as in the tests' Linux build; two jobs, as CI's
    # machine has two cores.
    web_page
    jobs=2 build -DKELVARA_WERROR=ON "$page_arg"
    # The protocol client library of the language server's tests, from the
    # committed lock file, where tools/test.sh has not installed it.
    [ -d tests/lsp/node_modules ] || npm ci --prefix tests/lsp --no-audit --no-fund --loglevel=error
    wine_env
    wrappers
    start=$SECONDS
    # The language server's protocol tests against kelvara-lsp.exe.
    KELVARA_LSP="$out/wine-bin/kelvara-lsp" KELVARA_RENDER="$linux_dir/kelvara-render" \
      KELVARA_GEN="$linux_dir/kelvara-gen" node --test --test-timeout=120000 tests/lsp
    # The renderer against the Linux build, and what differs on Windows.
    KELVARA_RENDER_EXE="$out/wine-bin/kelvara-render" KELVARA_HOLD_OPEN="$out/wine-bin/hold_open" \
      KELVARA_RENDER="$linux_dir/kelvara-render" KELVARA_GEN="$linux_dir/kelvara-gen" \
      python3 tests/windows/render_exe_test.py
    # The viewer kelvara.exe on the virtual X display, driven by viewer_driver.exe.
    viewer_start=$SECONDS
    KELVARA_VIEWER_EXE="$out/wine-bin/kelvara" KELVARA_DRIVER="$out/wine-bin/viewer_driver" \
      KELVARA_HOLD_OPEN="$out/wine-bin/hold_open" KELVARA_RENDER="$linux_dir/kelvara-render" \
      KELVARA_GEN="$linux_dir/kelvara-gen" python3 tests/windows/viewer_exe_test.py
    echo "tools/windows.sh: the viewer's tests took $((SECONDS - viewer_start)) s"
    echo "tools/windows.sh: the tests took $((SECONDS - start)) s under Wine"
    start=$SECONDS
    msi_test
    echo "tools/windows.sh: the installer's tests took $((SECONDS - start)) s under Wine"
    ;;
  zip)
    # The web viewer goes in the zip beside the programs.
    bash tools/web.sh build
    web_page
    build "$page_arg"
    (cd "$out" && cpack -G ZIP)
    ;;
  msi)
    web_page
    jobs=${jobs:-2} build "$page_arg"
    msi_files
    msi_package "$(version)" "$out/msi-files" "$out/kelvara-$(version)-win64.msi"
    echo "$out/kelvara-$(version)-win64.msi"
    ;;
  screenshot)
    # The viewer's window with the sample, line numbers and a find in
    # progress, taken on a virtual X display, the script copied to a short,
    # neutral path inside the prefix (the window shows it).
    png=$(realpath -m "${2:-docs/screenshot-windows.png}")
    if [ -z "${KELVARA_WINE_DISPLAY:-}" ]; then
      command -v xvfb-run >/dev/null || bash tools/deps.sh windows
      exec xvfb-run -a -s "-screen 0 1024x768x24" env KELVARA_WINE_DISPLAY=1 bash "$0" screenshot "$png"
    fi
    jobs=${jobs:-2} build
    wine_env
    wrappers
    scripts=$WINEPREFIX/drive_c/scripts
    rm -rf "$scripts"
    mkdir -p "$scripts"
    cp examples/sample.mrc "$scripts/"
    (cd "$scripts" && exec "$out/wine-bin/kelvara" 'C:\scripts\sample.mrc' </dev/null >/dev/null 2>&1) &
    viewer=$!
    sleep 3
    "$out/wine-bin/viewer_driver" keys ctrl+l ctrl+f text:echo
    sleep 1
    "$out/wine-bin/viewer_driver" shot 'C:\scripts\shot.bmp'
    kill "$viewer" 2>/dev/null || true
    wait "$viewer" 2>/dev/null || true
    python3 tools/gen/bmp_to_png.py "$scripts/shot.bmp" "$png"
    rm -rf "$scripts"
    echo "screenshot: $png"
    ;;
  msi-test)
    web_page
    jobs=${jobs:-2} build "$page_arg"
    wine_env
    start=$SECONDS
    msi_test
    echo "tools/windows.sh: the installer's tests took $((SECONDS - start)) s under Wine"
    ;;
  *)
    echo "usage: tools/windows.sh build | test LINUX_DIR | zip | msi | msi-test | screenshot [OUT.png]" >&2
    exit 1
    ;;
esac
