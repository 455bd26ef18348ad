#!/usr/bin/env bash
# The viewer's desktop files are valid where the tools that read them say
# so: the desktop entry, the AppStream metadata, and the file type, which
# the shared-MIME-info compiler must turn into a glob for *.mrc and a
# subclass of text/plain. A missing tool is reported and its check skipped.
#   desktop_test.sh SOURCE_DIST_DIR BUILD_DIR
set -uo pipefail
dist=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
have() { command -v "$1" >/dev/null || { echo "$1 is not installed: its check is skipped"; return 1; }; }

if have desktop-file-validate; then
  desktop-file-validate "$dist/kelvara.desktop" || fail "kelvara.desktop"
fi
grep -qx 'MimeType=text/x-mirc-script;' "$dist/kelvara.desktop" || fail "the entry does not open our type"

if have appstreamcli; then
  appstreamcli validate --no-net "$build/org.kelvara.Kelvara.metainfo.xml" || fail "AppStream metadata"
fi

if have update-mime-database; then
  mkdir -p "$scratch/mime/packages"
  cp "$dist/kelvara-mime.xml" "$scratch/mime/packages/kelvara.xml"
  update-mime-database "$scratch/mime" >/dev/null 2>&1 || fail "update-mime-database refused the file type"
  grep -q ':text/x-mirc-script:\*\.mrc' "$scratch/mime/globs2" || fail "no glob *.mrc for our type"
  grep -qx 'text/x-mirc-script text/plain' "$scratch/mime/subclasses" || fail "not a subclass of text/plain"
fi

[ $failures -eq 0 ] && echo "desktop files: all checks passed"
exit $((failures > 0))
