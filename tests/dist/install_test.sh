#!/usr/bin/env bash
# cmake --install into a scratch prefix puts every file in its place, and
# what is installed works from there: the renderer, the pager filter, the
# language server's files, and the Python package with its Pygments plugin
# (run by the system's Python with the prefix's package directory on
# PYTHONPATH).
#   install_test.sh BUILD_DIR PYTHON
set -uo pipefail
build=$(cd "$1" && pwd)
python=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }

want=(bin/kelvara-render bin/kelvara-lesspipe
  share/man/man1/kelvara-render.1 share/man/man1/kelvara-lesspipe.1
  share/bash-completion/completions/kelvara-render share/zsh/vendor-completions/_kelvara-render
  share/fish/vendor_completions.d/kelvara-render.fish share/kelvara/pandoc/kelvara.lua
  share/doc/kelvara-render/copyright)
if [ -x "$build/kelvara" ]; then
  want+=(bin/kelvara share/man/man1/kelvara.1 share/applications/kelvara.desktop
    share/icons/hicolor/scalable/apps/kelvara.svg share/mime/packages/kelvara.xml
    share/metainfo/org.kelvara.Kelvara.metainfo.xml)
fi
if [ -x "$build/src/lsp/kelvara-lsp" ]; then
  want+=(bin/kelvara-lsp share/man/man1/kelvara-lsp.1 share/doc/kelvara-render/editors.md)
fi
for f in "${want[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done

printf 'alias a { echo -a $me }\r\n' >"$prefix/a.mrc"
"$prefix/bin/kelvara-render" "$prefix/a.mrc" --format html | grep -q '<pre' || fail "installed kelvara-render"
"$prefix/bin/kelvara-lesspipe" "$prefix/a.mrc" | grep -q $'\e\[' || fail "installed kelvara-lesspipe"

site=$(cd "$prefix" && ls -d lib/python3*/*-packages 2>/dev/null | head -n 1)
if [ -d "$build/python" ]; then
  [ -n "$site" ] && [ -f "$prefix/$site/kelvara/pygments_plugin.py" ] || fail "the Python package is not installed"
  html=$(PYTHONPATH="$prefix/$site" "$python" -m pygments -l mrc -f html "$prefix/a.mrc") ||
    fail "pygmentize -l mrc from the installed package"
  [[ "$html" == *'<span class="kd kd-Alias">alias</span>'* ]] || fail "pygmentize gave: $html"
fi

[ $failures -eq 0 ] && echo "cmake --install: all checks passed"
exit $((failures > 0))
