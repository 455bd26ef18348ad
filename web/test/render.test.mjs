// The package's documents against the native renderer's, byte for byte.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { asHtmlShows, generated, golden, kelvara, nativeOutput, runNative } from './support.mjs';
import { MAX_LINE_START, MAX_THEME_BYTES, THEMES, createKelvara } from '../src/kelvara.mjs';

// A theme file that starts from a built-in theme and changes a few looks,
// with the forms a file may use (#RGB, effects, a background of its own).
const themeText = `# a theme of the tests
base = dark
background = #101820
text = #E0E0E0 italic
keyword = #F80 bold underline
comment = #70A070 strikeout on #202020
gutter = #606060
highlight = #303050
`;
const themeFile = join(mkdtempSync(join(tmpdir(), 'kelvara-theme-')), 'test.theme');
writeFileSync(themeFile, themeText);

// Each output kind with each option that applies to it: the renderer's
// arguments and the package's options for the same document.
const optionSets = [
  [['-f', 'runs'], { format: 'runs' }],
  [['-f', 'html'], { format: 'html' }],
  [['-f', 'html', '-n'], { format: 'html', lineNumbers: true }],
  [['-f', 'html', '--title', 'a <b> & "c"'], { format: 'html', title: 'a <b> & "c"' }],
  [['-f', 'html', '--css-prefix', 'k-', '-n'], { format: 'html', cssPrefix: 'k-', lineNumbers: true }],
  [['-f', 'html', '--fragment'], { format: 'html', fragment: true }],
  [['-f', 'html', '--fragment', '-n'], { format: 'html', fragment: true, lineNumbers: true }],
  [
    ['-f', 'html', '--fragment', '--classes', '--css-prefix', 'mrc-'],
    { format: 'html', fragment: true, classes: true, cssPrefix: 'mrc-' },
  ],
  [['-f', 'html', '--classes'], { format: 'html', classes: true }],
  [['-f', 'ansi', '--colors', '24bit'], { format: 'ansi', colors: '24bit' }],
  [['-f', 'ansi', '--colors', '256', '-n'], { format: 'ansi', colors: '256', lineNumbers: true }],
  [['-f', 'ansi', '--colors', '16', '-b', 'none'], { format: 'ansi', colors: '16', background: 'none' }],
  [['-f', 'ansi', '--colors', '24bit', '-b', 'white'], { format: 'ansi', background: 'white' }],
  [['-f', 'rtf'], { format: 'rtf' }],
  [['-f', 'rtf', '-n'], { format: 'rtf', lineNumbers: true }],
  [['-f', 'irc'], { format: 'irc' }],
  [['-f', 'irc', '-b', 'white', '-n'], { format: 'irc', background: 'white', lineNumbers: true }],
  [['-f', 'latex'], { format: 'latex' }],
  [['-f', 'latex', '--fragment', '-n'], { format: 'latex', fragment: true, lineNumbers: true }],
  [['-f', 'bbcode'], { format: 'bbcode' }],
  [['-f', 'bbcode', '--fragment', '-n'], { format: 'bbcode', fragment: true, lineNumbers: true }],
  // Lines: cut, marked, numbered from elsewhere, tabs as spaces.
  [
    ['-f', 'html', '-n', '-r', '2:5', '-r', '9:', '-H', '3:+2'],
    { format: 'html', lineNumbers: true, lineRange: ['2:5', '9:'], highlightLine: '3:+2' },
  ],
  [
    ['-f', 'html', '--fragment', '--classes', '-H', '1', '-H', ':2', '--tab-width', '4'],
    { format: 'html', fragment: true, classes: true, highlightLine: [1, ':2'], tabWidth: 4 },
  ],
  [
    ['-f', 'ansi', '--colors', '256', '-n', '-H', '2:4', '--line-start', '0'],
    { format: 'ansi', colors: '256', lineNumbers: true, highlightLine: '2:4', lineStart: 0 },
  ],
  [['-f', 'rtf', '-n', '-r', '3', '--tab-width', '2'], { format: 'rtf', lineNumbers: true, lineRange: 3, tabWidth: 2 }],
  [
    ['-f', 'irc', '-n', '--line-start', '998', '-r', ':4'],
    { format: 'irc', lineNumbers: true, lineStart: 998, lineRange: ':4' },
  ],
  [
    ['-f', 'latex', '-n', '-r', '1:4', '-H', '2', '--line-start', String(MAX_LINE_START)],
    { format: 'latex', lineNumbers: true, lineRange: '1:4', highlightLine: 2, lineStart: MAX_LINE_START },
  ],
  [['-f', 'latex', '--tab-width', '3'], { format: 'latex', tabWidth: 3 }],
  [['-f', 'latex', '--wrap=never', '-n', '-H', '1'], { format: 'latex', wrap: false, lineNumbers: true, highlightLine: 1 }],
  [['-f', 'latex', '--wrap=auto', '--theme', 'dark'], { format: 'latex', wrap: true, theme: 'dark' }],
  // Line numbers past the module's 32 bits (the renderer takes them up to 2^63 - 1).
  [
    ['-f', 'bbcode', '-r', '5:+0', '-r', '9223372036854775807:', '-r', '7:4294967297', '-r', '2:+9223372036854775805'],
    { format: 'bbcode', lineRange: ['5:+0', '9223372036854775807:', '7:4294967297', '2:+9223372036854775805'] },
  ],
  // Themes: built-in by name, a theme file by its text.
  [['-f', 'html', '--theme', 'dark', '-n', '-H', '2'], { format: 'html', theme: 'dark', lineNumbers: true, highlightLine: 2 }],
  [
    ['-f', 'html', '--fragment', '--classes', '--theme', 'high-contrast'],
    { format: 'html', fragment: true, classes: true, theme: 'high-contrast' },
  ],
  [['-f', 'html', '--fragment', '--theme', 'light', '--css-prefix', 'x-'], { format: 'html', fragment: true, theme: 'light', cssPrefix: 'x-' }],
  [['-f', 'ansi', '--colors', '16', '--theme', 'dark', '-b', 'none'], { format: 'ansi', colors: '16', theme: 'dark', background: 'none' }],
  [['-f', 'ansi', '--colors', '24bit', '--theme', themeFile, '-H', '1:3'], { format: 'ansi', theme: { text: themeText }, highlightLine: '1:3' }],
  [['-f', 'rtf', '--theme', 'high-contrast', '-n'], { format: 'rtf', theme: 'high-contrast', lineNumbers: true }],
  [['-f', 'irc', '--theme', 'dark', '-b', 'white'], { format: 'irc', theme: 'dark', background: 'white' }],
  [['-f', 'latex', '--theme', themeFile, '-n', '-H', '2'], { format: 'latex', theme: { text: themeText }, lineNumbers: true, highlightLine: 2 }],
  [['-f', 'bbcode', '--theme', 'dark'], { format: 'bbcode', theme: 'dark' }],
  [['-f', 'html', '--theme', themeFile], { format: 'html', theme: { text: new TextEncoder().encode(themeText) } }],
  [['-f', 'runs', '--theme', 'dark', '--line-start', '5'], { format: 'runs', theme: 'dark', lineStart: 5 }],
];

// Scripts of the shapes met in use, and texts at the edges of the loader
// and the decoding: line ends of each kind, bytes that are not UTF-8, a
// NUL, a byte-order mark, nothing at all.
const scripts = {
  'utf8.mrc': golden('utf8.mrc'),
  'cp1252.mrc': golden('cp1252.mrc'),
  'lines.mrc': golden('lines.mrc'),
  'generated, real profile': generated(['--profile', 'real', '--seed', '7', '--size', '96K']),
  'generated, stray bytes': generated(['--profile', 'real', '--seed', '11', '--size', '48K', '--stray', '30']),
  'generated, classic profile': generated(['--profile', 'classic', '--seed', '3', '--size', '48K']),
  'LF line ends': Buffer.from('alias a {\n  echo -a $1\n}\nalias b return\n'),
  'lone CR, CR at the end': Buffer.from('on *:TEXT:*:#:{\r  msg # hi }\r\r'),
  'mixed line ends, none at the end': Buffer.from('alias a {\r\n if (1) { halt }\n}\r%x = 1'),
  // CR LF throughout but for a last CR alone: the one byte the module's
  // loader must still add.
  'CR LF, a lone CR at the end': Buffer.from('alias a {\r\n  halt\r\n}\r'),
  'a NUL inside': Buffer.from('alias a echo hi\r\n\0alias b echo no\r\n'),
  'broken UTF-8': Buffer.from([0x61, 0x20, 0xc3, 0x28, 0x20, 0xe2, 0x82, 0x20, 0xf0, 0x9f, 0x98, 0x80, 0x80, 0xff, 0x0d, 0x0a]),
  'byte-order mark': Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('alias a echo é\r\n')]),
  empty: Buffer.alloc(0),
};

describe('every output kind and option equals the native renderer', () => {
  for (const [name, bytes] of Object.entries(scripts)) {
    test(name, () => {
      for (const [args, options] of optionSets) {
        const want = nativeOutput(args, bytes);
        const got = kelvara.renderBytes(bytes, options);
        assert.ok(Buffer.from(got).equals(want), `${args.join(' ')}: the outputs differ`);
      }
    });
  }
});

test('the style sheet alone equals --print-css', () => {
  for (const [args, options] of [
    [[], {}],
    [['--css-prefix', 'x-', '-n'], { cssPrefix: 'x-', lineNumbers: true }],
    [['-H', '2', '--theme', 'dark'], { highlightLine: 2, theme: 'dark' }],
    [['--theme', themeFile, '--css-prefix', 'mrc-', '-n'], { theme: { text: themeText }, cssPrefix: 'mrc-', lineNumbers: true }],
    [['-f', 'latex'], { format: 'latex' }],
    [['-f', 'latex', '--theme', 'high-contrast', '-n'], { format: 'latex', theme: 'high-contrast', lineNumbers: true }],
  ]) {
    assert.equal(kelvara.styleSheet(options), nativeOutput(['--print-css', ...args]).toString());
  }
});

test('the golden documents come out of the package as they stand', () => {
  // The golden files' commands, with the title a page takes from its file.
  const goldens = [
    ['utf8.mrc', { format: 'html' }, 'utf8.html'],
    ['utf8.mrc', { format: 'html', fragment: true }, 'utf8.fragment.html'],
    ['utf8.mrc', { format: 'ansi', colors: '24bit' }, 'utf8.ansi'],
    ['cp1252.mrc', { format: 'rtf' }, 'cp1252.rtf'],
    ['cp1252.mrc', { format: 'irc' }, 'cp1252.irc'],
    ['lines.mrc', { format: 'html', lineNumbers: true }, 'lines.html'],
    ['lines.mrc', { format: 'rtf', lineNumbers: true }, 'lines.rtf'],
    ['lines.mrc', { format: 'irc', lineNumbers: true }, 'lines.irc'],
    ['lines.mrc', { format: 'html', fragment: true, lineNumbers: true }, 'lines.fragment.html'],
    ['utf8.mrc', { format: 'latex', wrap: false }, 'utf8.tex'],
    ['cp1252.mrc', { format: 'latex', fragment: true, wrap: false }, 'cp1252.fragment.tex'],
    ['lines.mrc', { format: 'latex', lineNumbers: true, highlightLine: 2 }, 'lines.tex'],
    ['utf8.mrc', { format: 'bbcode' }, 'utf8.bbcode'],
    ['lines.mrc', { format: 'bbcode', lineNumbers: true }, 'lines.bbcode'],
  ];
  for (const [script, options, file] of goldens) {
    const title = options.format === 'html' && !options.fragment ? { title: script } : {};
    const got = kelvara.renderBytes(golden(script), { ...options, ...title });
    assert.ok(Buffer.from(got).equals(golden(file)), file);
  }
});

test("a fresh module's first script, bytes or a string, grows its memory", async () => {
  const big = scripts['generated, real profile'];
  const want = nativeOutput(['-f', 'html', '--fragment'], big);
  for (const script of [big, big.toString('latin1')]) {
    const fresh = await createKelvara();
    const got = fresh.renderBytes(script, { format: 'html', fragment: true });
    assert.ok(Buffer.from(got).equals(typeof script === 'string' ? nativeOutput(['-f', 'html', '--fragment'], Buffer.from(script)) : want));
  }
});

test('a string is coloured as its UTF-8 bytes', () => {
  // The string is written into the module's memory one byte per unit first,
  // then with room for longer characters: those at the start, the end, in
  // the middle of a long text, and a lone surrogate (TextEncoder's U+FFFD).
  const long = 'alias a { echo -a $1- | halt }\n'.repeat(2000);
  for (const text of [
    'alias grüß {\r\n  echo -a 😀 $1- | halt\r\n}\r\n',
    'alias a halt',
    '',
    'é',
    '😀 alias x halt',
    'alias x echo -a 😀',
    `${long}on *:text:€:#:{ echo -a \ud800 }\n${long}`,
  ]) {
    const bytes = new TextEncoder().encode(text);
    const options = { format: 'html', fragment: true };
    assert.equal(kelvara.render(text, options), new TextDecoder().decode(kelvara.renderBytes(bytes, options)), text.slice(0, 20));
    assert.deepEqual(kelvara.display(text, { text: false }).runs, kelvara.display(bytes, { text: false }).runs);
  }
});

test('the coloured control read back gives the native runs', () => {
  for (const name of ['utf8.mrc', 'generated, stray bytes', 'lone CR, CR at the end', 'a NUL inside']) {
    const { text, indexes, formats } = kelvara.colour(scripts[name]);
    let runs = '';
    for (let start = 0; start < text.length; ) {
      let end = start + 1;
      while (end < text.length && indexes[end] === indexes[start]) end++;
      const f = formats[indexes[start]];
      const fx = (f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) | (f.strikeout ? 8 : 0);
      runs += `${start} ${end} ${f.color.slice(1)} ${f.background.slice(1)} ${fx}\n`;
      start = end;
    }
    assert.equal(runs, nativeOutput(['-f', 'runs'], scripts[name]).toString(), name);
  }
});

test('options the renderer refuses are refused', () => {
  for (const options of [
    { format: 'pdf' },
    { format: 'ansi', fragment: true },
    { format: 'rtf', title: 'x' },
    { format: 'irc', cssPrefix: 'p' },
    { format: 'ansi', colors: '8' },
    { format: 'irc', background: 'black' },
    { format: 'irc', fragment: true },
    { format: 'runs', lineRange: '1:2' },
    { format: 'runs', tabWidth: 4 },
    { format: 'rtf', highlightLine: 1 },
    { format: 'bbcode', highlightLine: 1 },
    { format: 'html', lineRange: '0:3' },
    { format: 'html', lineRange: '5:3' },
    { format: 'html', lineRange: ':' },
    { format: 'html', lineRange: ':+2' },
    { format: 'html', lineRange: '1:2:3' },
    { format: 'html', highlightLine: ' 1' },
    { format: 'html', highlightLine: 1.5 },
    // Past the renderer's largest line (2^63 - 1), and a NUL that would
    // end the span early in the module.
    { format: 'html', lineRange: '9223372036854775808' },
    { format: 'html', lineRange: '2:+9223372036854775808' },
    { format: 'html', lineRange: '1\u00002' },
    { format: 'ansi', colors: '16\u0000' },
    { format: 'html', tabWidth: 65 },
    { format: 'html', lineStart: -1 },
    { format: 'html', lineStart: MAX_LINE_START + 1 },
    { format: 'html', theme: 'solarized' },
    { format: 'html', theme: { text: 'keyword = #GGG' } },
    { format: 'html', theme: { text: 'colour = #FFF' } },
    { format: 'html', theme: 3 },
  ]) {
    assert.throws(() => kelvara.render('alias a halt', options), TypeError, JSON.stringify(options));
  }
  assert.throws(() => kelvara.render(42), TypeError);
  assert.throws(() => kelvara.styleSheet({ format: 'ansi' }), TypeError);
  // A refused option leaves the module as it was: the next call works.
  assert.equal(kelvara.render('alias a halt', { format: 'html', fragment: true, theme: 'dark' }).slice(0, 5), '<pre ');
});

test("the themes are the renderer's, and its refusals of a theme are the same", () => {
  assert.deepEqual(THEMES, nativeOutput(['--list-themes']).toString().trim().split('\n'));
  assert.deepEqual(kelvara.themes, THEMES);
  // Each theme's looks, as the module gives them to the page, are the
  // colours and weights of the renderer's style sheet in that theme.
  for (const name of kelvara.themes) {
    const looks = kelvara.themeLooks(name);
    const css = nativeOutput(['--no-config', '--print-css', `--theme=${name}`]).toString();
    assert.match(css, new RegExp(`^pre\\.kv-pre\\{color:${looks.text.color};background:${looks.text.background}\\}$`, 'm'), name);
    for (const [category, look] of Object.entries(looks.categories)) {
      const bold = look.effects & 1 ? ';font-weight:bold' : '';
      assert.match(css, new RegExp(`^\\.kv-${category}\\{color:${look.color}${bold}[;}]`, 'm'), `${name} ${category}`);
    }
  }
  assert.equal(kelvara.themeLooks('sepia'), null);
  for (const [text, reason] of [
    ['keyword = #GGG', /line 1: /],
    ['# fine\n\nbase = sepia', /line 3: no built-in theme 'sepia'/],
  ]) {
    const dir = mkdtempSync(join(tmpdir(), 'kelvara-theme-'));
    writeFileSync(join(dir, 'bad.theme'), text);
    const native = runNative(['--theme', join(dir, 'bad.theme')], 'alias a halt');
    assert.equal(native.status, 2);
    const said = native.stderr.replace(/^kelvara-render: [^:]*: /, 'kelvara: theme: ').trim();
    assert.throws(() => kelvara.render('alias a halt', { theme: { text } }), (e) => e instanceof TypeError && e.message === said);
    assert.match(said, reason);
  }
});

// The native message without its program's name, as the package says it.
const packageWords = (stderr, flag, option) => stderr.trim().replace(`kelvara-render: ${flag}`, `kelvara: ${option}`);

test("a cssPrefix that would need escaping in the page is refused with the renderer's words", () => {
  for (const prefix of ['x"><img src=x onerror=alert(1)>', 'x}body{display:none}.y', 'a b', "a'b", 'a&b', 'a<b',
    'a.b', 'a:b', 'a#b', 'a\\b', 'a\tb', '\x1b[31m', 'café-', '1a', '9', '-1x']) {
    const native = runNative(['--no-config', '-f', 'html', '-n', `--css-prefix=${prefix}`], 'alias a halt');
    assert.equal(native.status, 1, prefix);
    const said = packageWords(native.stderr, '--css-prefix', 'cssPrefix');
    for (const options of [
      { format: 'html', lineNumbers: true, cssPrefix: prefix },
      { format: 'html', fragment: true, classes: true, highlightLine: 1, cssPrefix: prefix },
    ])
      assert.throws(() => kelvara.render('alias a halt', options), (e) => e instanceof TypeError && e.message === said, prefix);
    assert.throws(() => kelvara.styleSheet({ cssPrefix: prefix }), TypeError, prefix);
  }
  for (const prefix of ['kv-', 'my_', '_x', '-x-', '--', 'A9-', 'x', '']) {
    const args = ['--no-config', '-f', 'html', '-n', '-H', '1', `--css-prefix=${prefix}`];
    const options = { format: 'html', lineNumbers: true, highlightLine: 1, cssPrefix: prefix };
    assert.equal(kelvara.render('alias a halt', options), nativeOutput(args, 'alias a halt').toString(), prefix);
  }
});

test('names are looked up as the own keys of the tables alone', () => {
  for (const colors of ['toString', '__proto__', 'constructor', 'hasOwnProperty', 'valueOf'])
    assert.throws(() => kelvara.render('alias a halt', { format: 'ansi', colors }), TypeError, colors);
  for (const format of ['toString', '__proto__', 'constructor'])
    assert.throws(() => kelvara.render('alias a halt', { format }), TypeError, format);
  for (const theme of ['toString', '__proto__', 'constructor'])
    assert.throws(() => kelvara.render('alias a halt', { format: 'html', theme }), TypeError, theme);
});

test("a theme file of more than 1 MiB is refused with the renderer's words", () => {
  const dir = mkdtempSync(join(tmpdir(), 'kelvara-theme-'));
  const head = 'base = dark\n#';
  const mib = head + 'x'.repeat(MAX_THEME_BYTES - head.length - 1) + '\n';
  const over = head + 'x'.repeat(MAX_THEME_BYTES - head.length) + '\n';
  assert.equal(MAX_THEME_BYTES, 1 << 20);
  writeFileSync(join(dir, 'mib.theme'), mib);
  writeFileSync(join(dir, 'over.theme'), over);
  const options = (text) => ({ format: 'html', fragment: true, theme: { text } });
  assert.equal(
    kelvara.render('alias a halt', options(mib)),
    nativeOutput(['--no-config', '-f', 'html', '--fragment', `--theme=${join(dir, 'mib.theme')}`], 'alias a halt').toString(),
  );
  const native = runNative(['--no-config', '-f', 'html', '--fragment', `--theme=${join(dir, 'over.theme')}`], 'alias a halt');
  assert.equal(native.status, 2);
  const said = native.stderr.replace(/^kelvara-render: [^:]*: /, 'kelvara: theme: ').trim();
  for (const text of [over, new TextEncoder().encode(over)])
    assert.throws(() => kelvara.render('alias a halt', options(text)), (e) => e instanceof TypeError && e.message === said);
});

test('display writes the runs into a given array when it has room, and refuses another kind of array', () => {
  const script = scripts['generated, stray bytes'];
  const { runs: want } = kelvara.display(script, { text: false });
  const roomy = new Uint32Array(want.length + 10).fill(7);
  const into = kelvara.display(script, { text: false, runs: roomy }).runs;
  assert.equal(into.buffer, roomy.buffer);
  assert.deepEqual(into, want);
  assert.equal(roomy[want.length], 7, 'nothing written past the runs');
  const small = new Uint32Array(want.length - 2);
  const fresh = kelvara.display(script, { runs: small }).runs;
  assert.notEqual(fresh.buffer, small.buffer);
  assert.deepEqual(fresh, want);
  assert.throws(() => kelvara.display(script, { runs: [] }), TypeError);
});

test('the display form: shown text decoded as the writers decode it, runs in its units', () => {
  for (const name of ['cp1252.mrc', 'broken UTF-8', 'generated, stray bytes', 'a NUL inside', 'lone CR, CR at the end']) {
    const { text, runs, formats } = kelvara.display(scripts[name]);
    // The plain-text view of the html page: the same characters (control
    // characters there as their pictures).
    const page = nativeOutput(['-f', 'html', '--fragment'], scripts[name]).toString();
    const shown = page
      .replace(/^<pre[^>]*>/, '')
      .replace(/<\/pre>\n$/, '')
      .replace(/<[^>]+>/g, '')
      .replaceAll('&lt;', '<')
      .replaceAll('&gt;', '>')
      .replaceAll('&amp;', '&');
    const lines = text.replaceAll('\r\n', '\n');
    assert.equal(asHtmlShows(lines), shown, name);
    // Each run, cut out of the text with its end, has the native run's format.
    let start = 0;
    let rebuilt = '';
    for (let k = 0; k < runs.length; k += 2) {
      const piece = asHtmlShows(lines.slice(start, runs[k]));
      const f = formats[runs[k + 1]];
      rebuilt += f === formats[0] ? piece : `[${f.color}]${piece}`;
      start = runs[k];
    }
    assert.equal(start, lines.length, `${name}: the runs cover the text`);
    const fromPage = page
      .replace(/^<pre[^>]*>/, '')
      .replace(/<\/pre>\n$/, '')
      .replace(/<span style="color:(#[0-9A-F]{6});[^"]*">([^<]*)<\/span>/g, '[$1]$2')
      .replaceAll('&lt;', '<')
      .replaceAll('&gt;', '>')
      .replaceAll('&amp;', '&');
    assert.equal(rebuilt, fromPage, name);
  }
});
