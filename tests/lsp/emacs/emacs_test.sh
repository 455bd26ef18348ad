#!/usr/bin/env bash
# Emacs (batch) with eglot and kelvara-lsp: symbols, a definition and
# warnings. Not part of the test suite (Emacs is a large install for CI);
# run it by hand where Emacs and eglot are installed (on Debian 12:
# apt-get install emacs-nox elpa-eglot).
# Usage: tests/lsp/emacs/emacs_test.sh KELVARA_LSP   (exit 77 without Emacs)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
command -v emacs >/dev/null || { echo "emacs is not installed"; exit 77; }
lsp="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$here/../fixtures/workspace" "$scratch/"
status=0
KELVARA_LSP="$lsp" KELVARA_WORKSPACE="$scratch/workspace" KELVARA_FAILURES="$scratch/failures" HOME="$scratch" \
  timeout 120 emacs --batch -Q -l "$here/check.el" >"$scratch/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "emacs: exit $status" >&2
  if [ -f "$scratch/failures" ]; then sed 's/^/emacs: /' "$scratch/failures" >&2; else tail -20 "$scratch/log" >&2; fi
  exit 1
fi
echo "emacs: symbols, definition and warnings as expected"
