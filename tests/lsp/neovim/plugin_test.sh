#!/usr/bin/env bash
# The Neovim plugin (editors/nvim) in Debian's Neovim, headless, installed
# in a package folder as a user installs it, with kelvara-lsp.
# Usage: plugin_test.sh KELVARA_LSP   (skipped, exit 77, without nvim)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
plugin="$(cd "$here/../../../editors/nvim" && pwd)"
command -v nvim >/dev/null || { echo "nvim is not installed"; exit 77; }
lsp="$(realpath "$1")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data/nvim/site/pack/kelvara/start" "$scratch/config/nvim" "$scratch/scripts" "$scratch/elsewhere"
ln -s "$plugin" "$scratch/data/nvim/site/pack/kelvara/start/kelvara"
echo "require('kelvara').setup({ cmd = { os.getenv('KELVARA_LSP') } })" >"$scratch/config/nvim/init.lua"
cp "$here/greet.mrc" "$scratch/scripts/"
printf 'alias -l twice { return $calc($1 * 2) }\n' >"$scratch/scripts/aliases.ALS"
status=0
(cd "$scratch/scripts" && KELVARA_LSP="$lsp" KELVARA_FAILURES="$scratch/failures" KELVARA_ELSEWHERE="$scratch/elsewhere" \
  HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_STATE_HOME="$scratch/state" \
  XDG_CACHE_HOME="$scratch/cache" timeout 60 nvim --headless -n greet.mrc \
  -c "luafile $here/plugin_check.lua" \
  </dev/null) || status=$?
if [ "$status" -ne 0 ]; then
  echo "neovim plugin: exit $status" >&2
  [ -f "$scratch/failures" ] && sed 's/^/neovim plugin: /' "$scratch/failures" >&2
  exit 1
fi
echo "neovim plugin: filetype, server, highlights and their colours as expected"
