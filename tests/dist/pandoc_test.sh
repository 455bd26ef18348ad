#!/usr/bin/env bash
# The pandoc filter puts the renderer's HTML fragment in place of each code
# block of class mrc, with the block's identifier, classes and attributes
# and, for numberLines, numbered lines from startFrom; it leaves an empty
# block empty and other blocks as they are.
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

```{#greet .mrc .numberLines .wide startFrom="9"}
alias hello {
  if (%x < 3) { echo -a $me & co }
}
```

``` {.mrc .numberLines}
alias hello {
  if (%x < 3) { echo -a $me & co }
}
```
MD
printf 'alias hello {\n  if (%%x < 3) { echo -a $me & co }\n}' >"$scratch/block.mrc"
# The user's defaults change nothing.
export KELVARA_RENDER_OPTS="--classes --css-prefix=x-"
fragment=$(kelvara-render "$scratch/block.mrc" --no-config --format html --fragment)
numbered=$(kelvara-render "$scratch/block.mrc" --no-config --format html --fragment -n)
page=$(pandoc --lua-filter "$filter" -f markdown -t html "$scratch/page.md") || fail "pandoc failed"

[[ "$page" == *"${fragment/#<pre/<pre class=\"mrc\"}"* ]] || fail "the mrc block is not the renderer's fragment"
[ "$(grep -c '<pre' <<<"$page")" -eq 5 ] || fail "five blocks should give five <pre>: $page"

# Numbered lines: the renderer's gutter, from 1 or from startFrom (the
# numbers right-aligned to the widest).
[[ "$page" == *"${numbered/#<pre/<pre class=\"mrc numberLines\"}"* ]] ||
  fail "a numberLines block is not the renderer's numbered fragment"
greet=$(sed -n '/<pre id="greet"/,/<\/pre>/p' <<<"$page")
[[ "$greet" == '<pre id="greet" class="mrc numberLines wide" data-startFrom="9" style='* ]] ||
  fail "the block's identifier, classes or attributes are lost: $greet"
[ "$(grep -o 'select:none">[ 0-9]* <' <<<"$greet" | tr -dc ' 0-9\n')" = "$(printf ' 9 \n10 \n11 ')" ] ||
  fail "the lines are not numbered from 9: $greet"
unnumbered() { sed 's/select:none">[ 0-9]* </select:none"># </g; s/^<pre[^>]*>/<pre>/'; }
[ "$(unnumbered <<<"$greet")" = "$(unnumbered <<<"$numbered")" ] ||
  fail "the block from 9 differs from the renderer's in more than its numbers"
grep -q '<pre class="mrc"><code></code></pre>' <<<"$page" || fail "the empty block is not left empty"
python=${page#*sourceCode python}
python=${python%%</pre>*}
[[ "$page" == *'class="sourceCode python"'* && "$python" != *'style="color'* ]] ||
  fail "the python block was changed"

# Other output kinds keep the block as code.
latex=$(pandoc --lua-filter "$filter" -f markdown -t latex "$scratch/page.md") || fail "pandoc -t latex failed"
[[ "$latex" == *"alias hello"* && "$latex" != *"<pre"* ]] || fail "latex output got HTML"

[ $failures -eq 0 ] && echo "pandoc filter: all checks passed"
exit $((failures > 0))
