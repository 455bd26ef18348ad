#!/usr/bin/env bash
# Installs code-server (a real VS Code served to a browser) and
# playwright-core into DIR from the committed lock file, without the
# downloads of their install scripts: VS Code's own packages from its
# shrinkwrap file, Debian's ripgrep in place of the downloaded one, the
# native modules built against this Node. Done again only when the lock
# file changed. Needs the Debian packages of tools/deps.sh lsp.
# Usage: setup.sh DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dir="$1"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
stamp="$dir/node_modules/.kelvara-lock.json"
cmp -s "$here/package-lock.json" "$stamp" && exit 0
rg=$(command -v rg) || { echo "setup.sh: ripgrep (rg) is not installed: bash tools/deps.sh lsp" >&2; exit 1; }
rm -rf "$dir/node_modules"
cp "$here/package.json" "$here/package-lock.json" "$dir/"
cd "$dir"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
vscode="$dir/node_modules/code-server/lib/vscode"
(
  cd "$vscode"
  # Its shrinkwrap file pins all but a package or two that its package.json
  # lists apart, which npm ci refuses; npm install takes the pins.
  npm install --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error
  # With bin/ present the ripgrep package downloads nothing.
  mkdir -p node_modules/@vscode/ripgrep/bin
  ln -sf "$rg" node_modules/@vscode/ripgrep/bin/rg
  npm_config_yes=true npm rebuild --loglevel=error
  ln -sfn node_modules node_modules.asar
  ln -sf code-linux.sh bin/remote-cli/code-server
  ln -sf browser-linux.sh bin/helpers/browser.sh
)
npm_config_yes=true npm rebuild argon2 --loglevel=error
cp "$here/package-lock.json" "$stamp"
