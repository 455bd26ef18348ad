#!/usr/bin/env bash
# Installs the Debian packages built by tools/package.sh, checks that they
# are in place on the system (programs, manual pages, the file type of
# *.mrc and its default application), removes them and checks that nothing
# of theirs is left. Run as root on a machine without them, as CI does:
#   bash tests/package/install_test.sh [DIR]    (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$(cd "${1:-build-package}" && pwd)
debs=("$dir"/kelvara-render_*.deb "$dir"/kelvara_*.deb "$dir"/python3-kelvara_*.deb
  "$dir"/libkelvara-dev_*.deb)
packages=(kelvara-render kelvara python3-kelvara libkelvara-dev)
for d in "${debs[@]}"; do [ -f "$d" ] || { echo "FAIL: no package $d" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "install_test.sh: run it as root" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

# The control fields as package tools show them: a maintainer with an
# address, and each line of a description after the first a line of a
# paragraph (one space before it, " ." between paragraphs; two spaces would
# show it verbatim, unwrapped).
for d in "${debs[@]}"; do
  maintainer=$(dpkg-deb -f "$d" Maintainer)
  [[ "$maintainer" =~ \<[^@\>]+@[^@\>]+\>$ ]] || fail "${d##*/}: the maintainer '$maintainer' has no address"
  while IFS= read -r line; do
    [[ "$line" == " ." || "$line" =~ ^\ [^\ ] ]] || fail "${d##*/}: the description line '$line' is no paragraph's"
  done < <(dpkg-deb -f "$d" Description | tail -n +2)
done
section=$(dpkg-deb -f "$dir"/kelvara-render_*.deb Section)
[ "$section" = text ] || fail "kelvara-render is in the section '$section', not text"
ok "maintainers with an address, descriptions in paragraphs, kelvara-render in text"

scratch=$(mktemp -d)
cleanup() {
  rm -rf "$scratch"
  dpkg -r "${packages[@]}" >/dev/null 2>&1 || true
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
ok "installed ${debs[*]##*/}"

version=$(dpkg-query -W -f='${Version}' kelvara-render)
out=$(kelvara-render --version)
[[ "$out" == *"$version"* ]] || fail "kelvara-render --version says '$out', the package is $version"
ok "kelvara-render --version: $out"

for page in kelvara-render kelvara kelvara-lsp; do
  where=$(man -w "$page") || fail "man -w $page finds no page"
  ok "man -w $page: $where"
done

# The desktop's view of *.mrc, as a session without a desktop environment
# and without user settings sees it.
printf 'alias hello { echo -a hi }\r\n' >"$scratch/x.mrc"
xdg() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" xdg-mime "$@"
}
type=$(cd "$scratch" && xdg query filetype x.mrc)
[ "$type" = "text/x-mirc-script" ] || fail "xdg-mime query filetype x.mrc gives '$type'"
ok "xdg-mime query filetype x.mrc: $type"
app=$(xdg query default text/x-mirc-script)
[ "$app" = "kelvara.desktop" ] || fail "xdg-mime query default text/x-mirc-script gives '$app'"
ok "xdg-mime query default text/x-mirc-script: $app"

# The renderer and the pager filter work from the installed paths.
kelvara-render "$scratch/x.mrc" --format html -o "$scratch/x.html"
grep -q '<pre' "$scratch/x.html" || fail "kelvara-render wrote no page"
kelvara-lesspipe "$scratch/x.mrc" | grep -q $'\e\[' || fail "kelvara-lesspipe did not colour x.mrc"
ok "kelvara-render and kelvara-lesspipe colour a script"

# The language server answers an initialize request from the installed path.
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
answer=$(printf 'Content-Length: %d\r\n\r\n%s' "${#init}" "$init" | timeout 10 kelvara-lsp || true)
[[ "$answer" == *semanticTokensProvider* ]] || fail "kelvara-lsp gave no initialize answer"
ok "kelvara-lsp answers initialize"

# The library's headers and CMake package file.
[ -f /usr/include/kelvara/kelvara.h ] || fail "no /usr/include/kelvara/kelvara.h"
ls /usr/lib/*/cmake/Kelvara/KelvaraConfig.cmake >/dev/null 2>&1 || fail "no KelvaraConfig.cmake"
ok "libkelvara-dev: headers and CMake package file"

# The Pygments plugin, found by the system's pygmentize (not by another
# Python's that may come first on PATH).
html=$(/usr/bin/pygmentize -l mrc -f html "$scratch/x.mrc") || fail "pygmentize -l mrc failed"
[[ "$html" == *'<span class="kd kd-Alias">alias</span>'* ]] || fail "pygmentize -l mrc gave: $html"
ok "pygmentize -l mrc -f html colours with the engine"

files=$(dpkg -L "${packages[@]}" | sort -u)
apt-get remove -y -qq "${packages[@]}" >/dev/null
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" != installed ] || fail "$p is still installed"
done
left=()
while IFS= read -r f; do
  # Every file, and every directory of our own (byte code included).
  if [ -f "$f" ] || [ -L "$f" ] || { [[ "$f" == *kelvara* ]] && [ -e "$f" ]; }; then left+=("$f"); fi
done <<<"$files"
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
type=$(cd "$scratch" && xdg query filetype x.mrc)
[ "$type" != "text/x-mirc-script" ] || fail "the file type is still known after removal"
ok "removed; no file of the packages is left"
