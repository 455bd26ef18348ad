#!/usr/bin/env bash
# kelvara-lesspipe colours scripts (*.mrc, and files without an extension
# that start like a script) as the renderer's ANSI output on the terminal's
# own background, and gives every other file the system lesspipe's output,
# or nothing without one.
#   lesspipe_test.sh BUILD_DIR     (kelvara-lesspipe beside kelvara-render)
set -uo pipefail
build=$(cd "$1" && pwd)
pipe=$build/kelvara-lesspipe
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

script=$'; greeting\r\nalias hello {\r\n  echo -a $me %x\r\n}\r\n'
ansi() { "$build/kelvara-render" -f ansi --background=none -- "$1"; }
cd "$scratch"

# Scripts: coloured exactly as the renderer colours them.
printf '%s' "$script" >a.mrc
printf '%s' "$script" >B.MRC
printf '%s' "$script" >-dash.mrc
printf '%s' "$script" >noext
for start in 'on *:TEXT:*:#:{ echo }' '  ALIAS x { }' 'menu channel {' 'dialog d {' \
             'raw 372:*:{ }' 'ctcp *:PING:*:{ }' '#group on' ';comment'; do
  n=$((${n:-0} + 1))
  printf '\n  \r\n%s\r\necho -a x\r\n' "$start" >"start$n"
done
for f in a.mrc B.MRC -dash.mrc noext start*; do
  want=$(ansi "./$f")
  got=$("$pipe" "$f")
  [[ "$want" == *$'\e['* ]] || fail "the renderer wrote no colour for $f"
  [ "$got" == "$want" ] || fail "$f is not coloured as the renderer colours it"
done

# Everything else: what the system's lesspipe gives (nothing without one).
printf '#!/bin/sh\necho hi\n' >shebang
printf '# a comment\nkey=value\n' >config
printf 'alias x { }\r\n' >notes.txt
printf 'plain words\n' >README
printf '\0\1\2alias' >binary
gzip -c a.mrc >a.mrc.gz
mkdir folder
printf 'alias x { }\r\n' >unreadable.mrc && chmod 000 unreadable.mrc
others=(shebang config notes.txt README binary a.mrc.gz folder missing.mrc)
[ "$(id -u)" -ne 0 ] && others+=(unreadable.mrc)
for f in "${others[@]}"; do
  if command -v lesspipe >/dev/null; then want=$(lesspipe "$f" | od -c); else want=$(od -c </dev/null); fi
  got=$("$pipe" "$f" | od -c)
  [ "$got" == "$want" ] || fail "$f is not handed to lesspipe unchanged"
done
if command -v lesspipe >/dev/null && command -v gzip >/dev/null; then
  [ -n "$("$pipe" a.mrc.gz)" ] || fail "lesspipe gave nothing for a.mrc.gz"
fi

# Without a system lesspipe: nothing, so that less shows the file itself.
mkdir bin
for tool in sh head tr od; do ln -s "$(command -v $tool)" "bin/$tool"; done
got=$(PATH="$scratch/bin" "$pipe" a.mrc.gz | od -c)
[ "$got" == "$(od -c </dev/null)" ] || fail "without lesspipe, a.mrc.gz gave output"
got=$(PATH="$scratch/bin" "$pipe" a.mrc)
[ "$got" == "$(ansi ./a.mrc)" ] || fail "without lesspipe on PATH, a.mrc is not coloured"

[ $failures -eq 0 ] && echo "kelvara-lesspipe: all checks passed"
exit $((failures > 0))
