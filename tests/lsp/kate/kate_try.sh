#!/usr/bin/env bash
# Kate with kelvara-lsp, on a virtual X display: Kate opens the fixture
# script, starts the server through its LSP client, asks for symbols and
# semantic tokens; a line typed with xdotool (a brace left open) must bring a
# warning. The server's traffic is recorded and checked. Not part of the test
# suite (Kate is a large install); run it by hand where Kate, Xvfb and
# xdotool are installed (on Debian 12: apt-get install kate xvfb xauth xdotool).
# Usage: tests/lsp/kate/kate_try.sh KELVARA_LSP [SECONDS]   (exit 77 without Kate)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for tool in kate xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
lsp="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
wait_s="${2:-20}"
scratch=$(mktemp -d)
[ -n "${KELVARA_KEEP:-}" ] || trap 'rm -rf "$scratch"' EXIT
cp -r "$here/../fixtures/workspace" "$scratch/"

# The server behind a recorder of what goes in and out.
cat >"$scratch/kelvara-lsp-recorded" <<EOS
#!/bin/sh
tee -a "$scratch/in.log" | "$lsp" | tee -a "$scratch/out.log"
EOS
chmod +x "$scratch/kelvara-lsp-recorded"

# A fresh configuration: the LSP client on, semantic highlighting on, the
# server allowed without asking (Kate asks before it starts a new command).
mkdir -p "$scratch/config/kate/lspclient" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cat >"$scratch/config/kate/lspclient/settings.json" <<EOS
{ "servers": { "mirc": { "command": ["$scratch/kelvara-lsp-recorded"], "highlightingModeRegex": ".*", "url": "" } } }
EOS
cat >"$scratch/config/katerc" <<EOS
[General]
Show welcome view for new window=false

[Kate Plugins]
lspclientplugin=true

[lspclient]
SemanticHighlighting=true
AllowedServerCommandLines=$scratch/kelvara-lsp-recorded
EOS

# Kate on the script; after a while the end of the text gets a line typed.
cat >"$scratch/session.sh" <<EOS
kate -n "$scratch/workspace/main.mrc" >"$scratch/kate.log" 2>&1 &
sleep "$wait_s"
win=\$(xdotool search --name "main.mrc" | head -1)
if [ -n "\$win" ]; then
  xdotool windowactivate --sync "\$win" 2>/dev/null || xdotool windowfocus --sync "\$win"
  xdotool key --window "\$win" ctrl+End Return
  xdotool type --window "\$win" --delay 20 "alias open {"
  # Kate closes a bracket as it is typed: the closing one goes again.
  xdotool key --window "\$win" Delete
  sleep "$wait_s"
fi
kill %1
EOS
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  timeout $((wait_s * 3 + 30)) xvfb-run -a -s "-screen 0 1280x800x24" bash "$scratch/session.sh" || true

touch "$scratch/in.log" "$scratch/out.log"
methods() { grep -o '"method": *"[^"]*"' "$1" | sed 's/.*: *"//; s/"$//' | sort | uniq -c; }
echo "kate: asked of the server:"; methods "$scratch/in.log" | sed 's/^/  /'
echo "kate: sent by the server:"; methods "$scratch/out.log" | sed 's/^/  /'
failures=()
for m in initialize textDocument/didOpen textDocument/documentSymbol textDocument/didChange; do
  grep -q "\"method\": *\"$m\"" "$scratch/in.log" || failures+=("Kate sent no $m")
done
grep -q '"method": *"textDocument/semanticTokens/' "$scratch/in.log" || failures+=("Kate asked for no semantic tokens")
grep -q '"data":\[[0-9]' "$scratch/out.log" || failures+=("no semantic tokens were sent")
grep -q '"error"' "$scratch/out.log" && failures+=("the server answered an error")
grep -q 'still open at the end of the script' "$scratch/out.log" || failures+=("no warning for the brace typed")
if [ ${#failures[@]} -gt 0 ]; then
  printf 'kate: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "kate: symbols, semantic tokens and a warning for a typed line as expected"
