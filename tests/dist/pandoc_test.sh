#!/usr/bin/env bash
# The pandoc filter puts the renderer's HTML fragment in place of each code
# block of class mrc, with the block's identifier, classes and attributes
# and, for numberLines, numbered lines from startFrom whose anchors are
# named after the block; in LaTeX the renderer's environment, with its
# definitions in the preamble, and a PDF through pdfLaTeX with a control
# code in a block (where pdfLaTeX and pandoc's template's packages are
# installed); it leaves an empty block empty and other blocks as they are.
# Exits 77 (skipped) without pandoc.
#   pandoc_test.sh BUILD_DIR FILTER
set -uo pipefail
command -v pandoc >/dev/null || { echo "pandoc is not installed: skipped"; exit 77; }
build=$(cd "$1" && pwd)
filter=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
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
# numbers right-aligned to the widest), each line's anchor named after the
# block, or mrcN for the N-th block without an identifier.
numbered=$(kelvara-render "$scratch/block.mrc" --no-config --format html --fragment -n --css-prefix=mrc1-)
[[ "$page" == *"${numbered/#<pre/<pre class=\"mrc numberLines\"}"* ]] ||
  fail "a numberLines block is not the renderer's numbered fragment"
greet=$(sed -n '/<pre id="greet"/,/<\/pre>/p' <<<"$page")
[[ "$greet" == '<pre id="greet" class="mrc numberLines wide" data-startFrom="9" style='* ]] ||
  fail "the block's identifier, classes or attributes are lost: $greet"
[ "$(grep -o 'id="greet-L[0-9]*">[ ]*<a href="#greet-L[0-9]*"[^>]*>[0-9]*<' <<<"$greet" |
  sed 's/^id="greet-L\([0-9]*\)">\( *\)<a href="#greet-L\1"[^>]*>\1<$/\2\1/')" = "$(printf ' 9\n10\n11')" ] ||
  fail "the lines are not numbered from 9 with anchors greet-L9...: $greet"
from9=$(kelvara-render "$scratch/block.mrc" --no-config --format html --fragment -n --line-start=9 --css-prefix=greet-)
[ "$(sed 's/^<pre[^>]*>/<pre>/' <<<"$greet")" = "$(sed 's/^<pre[^>]*>/<pre>/' <<<"$from9")" ] ||
  fail "the block from 9 is not the renderer's with --line-start=9"
grep -q '<pre class="mrc"><code></code></pre>' <<<"$page" || fail "the empty block is not left empty"
python=${page#*sourceCode python}
python=${python%%</pre>*}
[[ "$page" == *'class="sourceCode python"'* && "$python" != *'style="color'* ]] ||
  fail "the python block was changed"

# Identifiers the renderer would not take as a prefix (from an HTML source,
# which may hold anything, or markdown's . and :) give the block's anchors
# as a block without one, and nothing of them reaches the page unescaped;
# ordinary ones name the anchors. The block is never lost.
cat >"$scratch/hostile.html" <<'HTML'
<pre id="x&quot;&gt;&lt;img src=x onerror=alert(1)&gt;" class="mrc numberLines"><code>alias a { echo hi }</code></pre>
<pre id="sec.2" class="mrc numberLines"><code>alias b { echo hi }</code></pre>
<pre id="a b&amp;c" class="mrc numberLines" data-x="&quot;&gt;&lt;b&gt;"><code>alias c { echo hi }</code></pre>
<pre id="1st" class="mrc numberLines"><code>alias d { echo hi }</code></pre>
<pre id="my-code" class="mrc numberLines"><code>alias e { echo hi }</code></pre>
<pre id="_x9" class="mrc numberLines"><code>alias f { echo hi }</code></pre>
HTML
hostile=$(pandoc --lua-filter "$filter" -f html -t html "$scratch/hostile.html") || fail "pandoc from HTML failed"
[ "$(grep -c '<pre' <<<"$hostile")" -eq 6 ] || fail "six blocks should give six <pre>: $hostile"
[ "$(grep -c '<span style=' <<<"$hostile")" -ge 6 ] || fail "a block was not coloured: $hostile"
[[ "$hostile" != *"<img"* && "$hostile" != *"<b>"* ]] || fail "markup of an attribute reached the page: $hostile"
for anchor in mrc1-L1 mrc2-L1 mrc3-L1 mrc4-L1 my-code-L1 _x9-L1; do
  [[ "$hostile" == *" id=\"$anchor\">"*"<a href=\"#$anchor\""* ]] || fail "no anchor $anchor: $hostile"
done

# LaTeX: the renderer's environment in place of each mrc block, its
# definitions once in the preamble; the python block stays pandoc's.
body=$(kelvara-render "$scratch/block.mrc" --no-config --format latex --fragment)
latex=$(pandoc --lua-filter "$filter" -f markdown -t latex -s "$scratch/page.md") || fail "pandoc -t latex failed"
[[ "$latex" == *"$body"* ]] || fail "the mrc block is not the renderer's LaTeX: $latex"
[ "$(grep -c '^\\begin{kelvara}' <<<"$latex")" -eq 3 ] || fail "three mrc blocks should give three environments"
[ "$(grep -c 'newenvironment{kelvara}' <<<"$latex")" -eq 1 ] || fail "the definitions are not in the preamble once"
[[ "$latex" == *"\\BuiltInTok{print}"* ]] || fail "the python block was changed in LaTeX"
[[ "$latex" == *"\\KVn{~9}"* ]] || fail "the numbered block does not start at 9 in LaTeX"

# A PDF through pdfLaTeX, with control codes in the block.
if command -v pdflatex >/dev/null && kpsewhich lmodern.sty xcolor.sty >/dev/null; then
  printf '# Codes\n\n```mrc\nalias c { echo -a \003%s4red\017 \002bold\002 caf\303\251 }\n```\n' 0 >"$scratch/codes.md"
  (cd "$scratch" && pandoc --lua-filter "$filter" codes.md -o codes.pdf) >"$scratch/pdf.log" 2>&1 ||
    fail "pandoc to PDF failed: $(cat "$scratch/pdf.log")"
  [ -s "$scratch/codes.pdf" ] || fail "no PDF"
else
  echo "pdfLaTeX or pandoc's LaTeX packages are not installed: no PDF made"
fi

# Other output kinds keep the block as code.
native=$(pandoc --lua-filter "$filter" -f markdown -t native "$scratch/page.md") || fail "pandoc -t native failed"
[[ "$native" == *'CodeBlock ( "" , [ "mrc" ]'* ]] || fail "native output did not keep the code block"

[ $failures -eq 0 ] && echo "pandoc filter: all checks passed"
exit $((failures > 0))
