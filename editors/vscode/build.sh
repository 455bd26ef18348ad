#!/usr/bin/env bash
# Builds the extension (kelvara-VERSION.vsix in this folder) with the
# language servers bundled: the Linux x64 one, and the Windows x64 one
# where given (tools/windows.sh build makes it).
# Usage: editors/vscode/build.sh LINUX_KELVARA_LSP [WINDOWS_KELVARA_LSP_EXE]
set -euo pipefail
linux=$(realpath "$1")
windows=${2:+$(realpath "$2")}
cd "$(dirname "$0")"
npm ci --no-audit --no-fund >/dev/null
node palette.mjs --check
rm -rf server
install -D -s -m 755 "$linux" server/linux-x64/kelvara-lsp
[ -z "$windows" ] || install -D -m 644 "$windows" server/win32-x64/kelvara-lsp.exe
cp ../../LICENSE LICENSE
npx vsce package --allow-missing-repository
