#!/usr/bin/env bash
# Builds the extension, kelvara-VERSION.vsix, with the language servers
# bundled: the Linux x64 one, and the Windows x64 one where given
# (tools/windows.sh build makes it). The extension is staged in OUT_DIR
# (default: build in this folder), where its packages are installed from the
# committed lock file (again only when the lock file changed) and the .vsix
# is written.
# Usage: editors/vscode/build.sh [-o OUT_DIR] LINUX_KELVARA_LSP [WINDOWS_KELVARA_LSP_EXE]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/build"
if [ "${1:-}" = -o ]; then
  out="$2"
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [-o OUT_DIR] LINUX_KELVARA_LSP [WINDOWS_KELVARA_LSP_EXE]" >&2; exit 2; }
linux=$(realpath "$1")
windows=${2:+$(realpath "$2")}
[ -f "$linux" ] || { echo "$0: $1: no such file" >&2; exit 1; }
[ -z "$windows" ] || [ -f "$windows" ] || { echo "$0: $2: no such file" >&2; exit 1; }
node "$here/palette.mjs" --check
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage="$out/stage"
mkdir -p "$stage"
if ! cmp -s "$here/package-lock.json" "$stage/node_modules/.kelvara-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$stage/"
  (cd "$stage" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$stage/node_modules/.kelvara-lock.json"
fi
cp "$here/package.json" "$here/extension.js" "$here/language-configuration.json" "$here/README.md" \
  "$here/.vscodeignore" "$stage/"
cp "$here/../../LICENSE" "$stage/LICENSE"
rm -rf "$stage/server"
install -D -s -m 755 "$linux" "$stage/server/linux-x64/kelvara-lsp"
[ -z "$windows" ] || install -D -m 644 "$windows" "$stage/server/win32-x64/kelvara-lsp.exe"
version=$(node -p "require('$stage/package.json').version")
(cd "$stage" && npx --no-install vsce package --allow-missing-repository --out "$out/kelvara-$version.vsix")
