#!/usr/bin/env bash
# The pandoc filter puts the renderer's HTML fragment in place of each code
# block of class mrc, leaves an empty one empty and other blocks as they are.
# Exits 77 (skipped) without pandoc.
#   pandoc_test.sh BUILD_DIR FILTER
set -uo pipefail
command -v pandoc >/dev/null || { echo "pandoc is not installed: skipped"; exit 77; }
build=$(cd "$1" && pwd)
filter=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
export PATH="$build:$PATH"

cat >"$scratch/page.md" <<'MD'
# A page

```mrc
alias hello {
  if (%x < 3) { echo -a $me & co }
}
```

```mrc
```

```python
print("alias x { }")
```
MD
printf 'alias hello {\n  if (%%x < 3) { echo -a $me & co }\n}' >"$scratch/block.mrc"
fragment=$(kelvara-render "$scratch/block.mrc" --format html --fragment)
page=$(pandoc --lua-filter "$filter" -f markdown -t html "$scratch/page.md") || fail "pandoc failed"

[[ "$page" == *"$fragment"* ]] || fail "the mrc block is not the renderer's fragment"
[ "$(grep -c '<pre' <<<"$page")" -eq 3 ] || fail "three blocks should give three <pre>: $page"
grep -q '<pre class="mrc"><code></code></pre>' <<<"$page" || fail "the empty block is not left empty"
python=${page#*sourceCode python}
[[ "$page" == *'class="sourceCode python"'* && "$python" != *'style="color'* ]] ||
  fail "the python block was changed"

# Other output kinds keep the block as code.
latex=$(pandoc --lua-filter "$filter" -f markdown -t latex "$scratch/page.md") || fail "pandoc -t latex failed"
[[ "$latex" == *"alias hello"* && "$latex" != *"<pre"* ]] || fail "latex output got HTML"

[ $failures -eq 0 ] && echo "pandoc filter: all checks passed"
exit $((failures > 0))
