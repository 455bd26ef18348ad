#!/usr/bin/env bash
# The VS Code extension (editors/vscode) in a real VS Code: code-server
# installed from the committed lock file (setup.sh), the .vsix built with
# this kelvara-lsp and installed with --install-extension, and the page
# driven in Debian's Chromium (check.mjs): the engine's colours on screen in
# light and dark themes, the outline, go to definition, a warning.
# Usage: vscode_test.sh KELVARA_LSP WORK_DIR
#   WORK_DIR keeps code-server and the extension's packages between runs,
#   and the last run's screenshots (light.png, dark.png, failure.png).
# Skipped (exit 77) without Chromium or ripgrep.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
chromium=${KELVARA_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || { echo "chromium is not installed"; exit 77; }
command -v rg >/dev/null || { echo "ripgrep is not installed (bash tools/deps.sh lsp)"; exit 77; }
lsp="$(realpath "$1")"
mkdir -p "$2"
work="$(cd "$2" && pwd)"

start=$(date +%s)
bash "$here/setup.sh" "$work/env"
bash "$root/editors/vscode/build.sh" -o "$work/extension" "$lsp" >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  exit 1
}
setup_done=$(date +%s)

scratch=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  [ -z "$server" ] || wait "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/user/User" "$scratch/extensions" "$scratch/folder" "$scratch/home"
cp "$here/../neovim/greet.mrc" "$scratch/folder/"
cp -r "$here/../fixtures/workspace" "$scratch/folder/workspace"
printf 'alias opened {\n  echo -a $1\n' >"$scratch/folder/open.mrc"
# A user's settings: a light theme first (check.mjs switches to a dark one),
# a large font so that each glyph has many pixels, nothing else shown.
cat >"$scratch/user/User/settings.json" <<'JSON'
{
  "workbench.colorTheme": "Default Light Modern",
  "workbench.startupEditor": "none",
  "workbench.tips.enabled": false,
  "telemetry.telemetryLevel": "off",
  "update.mode": "none",
  "extensions.autoCheckUpdates": false,
  "extensions.autoUpdate": false,
  "editor.fontSize": 22,
  "editor.minimap.enabled": false
}
JSON
code_server=("node" "$work/env/node_modules/code-server/out/node/entry.js"
  --user-data-dir "$scratch/user" --extensions-dir "$scratch/extensions")
# No extension gallery: its address is one on this machine that answers
# nothing, so that code-server looks nothing up elsewhere.
export EXTENSIONS_GALLERY='{"serviceUrl": "http://127.0.0.1:9/"}'
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
vsix=$(ls "$work/extension"/kelvara-*.vsix)
"${code_server[@]}" --install-extension "$vsix" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  exit 1
}
"${code_server[@]}" --auth none --bind-addr 127.0.0.1:0 --disable-telemetry --disable-update-check \
  --disable-getting-started-override >"$scratch/server.log" 2>&1 &
server=$!
url=
for _ in $(seq 300); do
  url=$(sed -n 's|.*HTTP server listening on \(http://127.0.0.1:[0-9]*/\).*|\1|p' "$scratch/server.log")
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { echo "code-server did not start:" >&2; cat "$scratch/server.log" >&2; exit 1; }
rm -f "$work/light.png" "$work/dark.png" "$work/failure.png"
status=0
cp "$here/check.mjs" "$work/env/check.mjs"
KELVARA_CHROMIUM="$chromium" timeout 300 node "$work/env/check.mjs" "$url" "$scratch/folder" "$work" \
  "$root/editors/vscode/package.json" || status=$?
end=$(date +%s)
echo "vscode: setup $((setup_done - start)) s, run $((end - setup_done)) s"
if [ "$status" -ne 0 ]; then
  echo "vscode: failed (screenshot: $work/failure.png); code-server's log:" >&2
  tail -40 "$scratch/server.log" >&2
  exit 1
fi
echo "vscode: colours, outline, go to definition and warnings as expected"
