// The markdown-it highlighter with real markdown-it, and the example site.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import MarkdownIt from 'markdown-it';
import { highlighter, markdownItKelvara } from '../src/markdown-it.mjs';
import { kelvara, nativeOutput } from './support.mjs';

const script = 'on *:TEXT:!hi*:#:{\n\tmsg $chan Hi, $nick <3 & "all"\n}\n';
const fence = (lang) => '```' + lang + '\n' + script + '```\n';

test('an mrc or mirc block is the native --fragment, with each fragment option', async () => {
  for (const [args, options] of [
    [[], {}],
    [['--classes', '--css-prefix', 'k-'], { classes: true, cssPrefix: 'k-' }],
    [['-n'], { lineNumbers: true }],
    [['--theme', 'dark', '--classes', '-n', '--line-start', '10'], { theme: 'dark', classes: true, lineNumbers: true, lineStart: 10 }],
    [['--theme', 'high-contrast', '--tab-width', '4'], { theme: 'high-contrast', tabWidth: 4 }],
  ]) {
    const md = new MarkdownIt({ highlight: await highlighter({ kelvara, ...options }) });
    const want = nativeOutput(['-f', 'html', '--fragment', ...args], script).toString();
    for (const lang of ['mrc', 'mirc', 'MRC', 'mrc title="greet"']) {
      // markdown-it keeps a highlighter's own <pre> as it stands, and ends
      // the block with a line end.
      assert.equal(md.render(fence(lang)), want + '\n', `${lang} ${args.join(' ')}`);
    }
  }
});

test('a cssPrefix that would need escaping in the page is refused when the highlighter is made', async () => {
  for (const cssPrefix of ['x"><img src=x onerror=alert(1)>', 'a b', 'a.b', '1a', 'x}pre{color:red}']) {
    await assert.rejects(highlighter({ kelvara, cssPrefix }), TypeError, cssPrefix);
    assert.throws(() => new MarkdownIt().use(markdownItKelvara, { kelvara, cssPrefix }), TypeError, cssPrefix);
  }
});

test('each numbered block of a page has line anchors of its own', async () => {
  // The second script's text holds what an anchor's id looks like: it stays
  // text.
  const second = 'alias b { echo id="mrc-L1" href="#mrc-L1" }\n';
  const page = fence('mrc') + '\nText.\n\n' + '```mirc\n' + second + '```\n' + fence('js') + fence('mrc');
  for (const [cssPrefix, args, named] of [
    ['mrc-', ['--css-prefix', 'mrc-'], (k) => `mrc-${k}-`],
    [undefined, [], (k) => `mrc${k}-`],
  ]) {
    const md = new MarkdownIt().use(markdownItKelvara, { kelvara, lineNumbers: true, classes: true, cssPrefix });
    const html = md.render(page);
    const ids = [...html.matchAll(/ id="([^"]+)"><a href="#([^"]+)"/g)].map(([, id, href]) => (assert.equal(id, href), id));
    const P = cssPrefix ?? '';
    assert.deepEqual(ids, [
      ...[1, 2, 3].map((n) => `${P}L${n}`),
      `${named(2)}L1`,
      ...[1, 2, 3].map((n) => `${named(3)}L${n}`),
    ]);
    // The first block is the renderer's fragment as it stands; the second's
    // text keeps its look-alike ids.
    const native = (s) => nativeOutput(['-f', 'html', '--fragment', '-n', '--classes', ...args], s).toString();
    assert.ok(html.startsWith(native(script)), cssPrefix);
    assert.ok(html.includes(native(second).replaceAll(`id="${P}L1"><a href="#${P}L1"`, `id="${named(2)}L1"><a href="#${named(2)}L1"`)));
    assert.ok(html.includes(' id="mrc-L1" href="#mrc-L1" '), 'the look-alike text');
    // Each page counts its own blocks.
    assert.equal(md.render(page), html);
  }
});

test('other languages go to the next highlighter, or are escaped by markdown-it', async () => {
  const plain = new MarkdownIt().render(fence('js'));
  const md = new MarkdownIt({ highlight: await highlighter({ kelvara }) });
  assert.equal(md.render(fence('js')), plain);
  assert.equal(md.render('```\n' + script + '```\n'), new MarkdownIt().render('```\n' + script + '```\n'));

  const seen = [];
  const next = (code, lang) => (seen.push([code, lang]), '<pre>other</pre>');
  const chained = new MarkdownIt({ highlight: next }).use(markdownItKelvara, { kelvara });
  assert.equal(chained.render(fence('python')), '<pre>other</pre>\n');
  assert.deepEqual(seen, [[script, 'python']]);
  assert.match(chained.render(fence('mrc')), /^<pre style=/);
});

test('the example site builds with its script coloured and its style sheet', () => {
  const out = mkdtempSync(join(tmpdir(), 'kelvara-site-'));
  const build = new URL('../examples/markdown-site/build.mjs', import.meta.url).pathname;
  const r = spawnSync(process.execPath, [build, out]);
  assert.equal(r.status, 0, r.stderr.toString());
  const page = readFileSync(join(out, 'index.html'), 'utf8');
  const source = readFileSync(new URL('../examples/markdown-site/docs/index.md', import.meta.url), 'utf8');
  const mrc = source.match(/```mrc\n([\s\S]*?)```/)[1];
  const block = nativeOutput(['-f', 'html', '--fragment', '--classes', '--css-prefix', 'mrc-'], mrc).toString();
  assert.ok(page.includes(block), 'the page holds the native fragment');
  assert.ok(page.includes('<code class="language-js">'), 'the js block left to markdown-it');
  assert.equal(readFileSync(join(out, 'kelvara.css'), 'utf8'), nativeOutput(['--print-css', '--css-prefix', 'mrc-']).toString());
});
