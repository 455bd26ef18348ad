#!/usr/bin/env bash
# Neovim, headless, with kelvara-lsp: symbols, a definition and diagnostics.
# Usage: neovim_test.sh KELVARA_LSP   (skipped, exit 77, without nvim)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
command -v nvim >/dev/null || { echo "nvim is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$here/../fixtures/workspace" "$scratch/"
status=0
KELVARA_LSP="$1" KELVARA_WORKSPACE="$scratch/workspace" KELVARA_FAILURES="$scratch/failures" HOME="$scratch" \
  XDG_STATE_HOME="$scratch" timeout 60 nvim --headless --clean -n -c "luafile $here/check.lua" </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "neovim: exit $status" >&2
  [ -f "$scratch/failures" ] && sed 's/^/neovim: /' "$scratch/failures" >&2
  exit 1
fi
echo "neovim: symbols, definition and diagnostics as expected"
