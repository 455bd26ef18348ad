// Documents coloured as they are edited: after every edit of random
// sequences, the colours equal those of a fresh colouring of the final
// text, and the range an edit reports holds every unit whose colour changed.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { generated, golden, kelvara } from './support.mjs';
import { CATEGORIES, CATEGORY_NONE } from '../src/kelvara.mjs';

// A small seeded generator (mulberry32), so that a failure is repeatable.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// What the edits type: the bytes that move the engine's record (braces,
// brackets, `$ % | , . : ;`, line ends of each kind and halves of CR LF),
// comment openers, headers, and text outside ASCII (a surrogate pair, a
// lone surrogate, the byte-order mark's character, a NUL).
const PIECES = ['x', ' ', 'echo', '{', '}', '{\n', '}\r\n', '(', ')', '[', ']', '$', '%', '|', ',', '.', ':', ';',
  '/*', '*/', '; note', '\r', '\n', '\r\n', 'on *:TEXT:*:#:{', 'alias f {', 'menu * {', 'dialog d {', ' x:y',
  '#', 'é', 'ü€', '😀', '\ud83d', '\ude00', '\ufeff', '$f(', 'if (', '\t', '\0'];

// One random edit of text: where (a line start, just after a line end's
// CR, next to a brace or anywhere), how much it removes, what it inserts.
function randomEdit(text, rnd) {
  const n = text.length;
  const pick = (xs) => xs[Math.floor(rnd() * xs.length)];
  let from = Math.floor(rnd() * (n + 1));
  const where = rnd();
  const near = (re) => {
    const found = [...text.slice(Math.max(0, from - 400), from + 400).matchAll(re)];
    if (found.length) from = Math.max(0, from - 400) + pick(found).index;
  };
  if (where < 0.25) near(/^/gm);
  else if (where < 0.35) near(/\r(?=\n)/g), (from = Math.min(n, from + 1)); // between CR and LF
  else if (where < 0.5) near(/[{}:;*]/g);
  if (from === 0 && where < 0.25 && rnd() < 0.5) from = 0; // the top, where the mark is read
  const removed = rnd() < 0.4 ? Math.min(n - from, Math.floor(rnd() * (rnd() < 0.9 ? 4 : 60))) : 0;
  let insert = '';
  if (rnd() < 0.75) for (let k = 1 + Math.floor(rnd() * 2); k > 0; k--) insert += pick(PIECES);
  return [from, from + removed, insert];
}

const key = (f) => JSON.stringify(f);

// The format key of each unit of text as display() colours it afresh: its
// runs are in the shown text's units (no leading mark, a line end one
// unit, nothing after a NUL).
function freshFormats(text) {
  const d = kelvara.display(text, { text: false });
  const perShown = [];
  for (let k = 0, at = 0; k < d.runs.length; k += 2) for (; at < d.runs[k]; at++) perShown.push(d.runs[k + 1]);
  const out = new Array(text.length);
  const none = key(d.formats[0]);
  let shown = 0;
  let ended = false;
  for (let i = 0; i < text.length; ) {
    const c = text.charCodeAt(i);
    const width = c === 0x0d && text.charCodeAt(i + 1) === 0x0a ? 2 : c >= 0xd800 && c < 0xdc00 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
    if (c === 0) ended = true;
    const f = (i === 0 && c === 0xfeff) || ended ? none : key(d.formats[perShown[shown]]);
    for (let u = 0; u < width; u++) out[i + u] = f;
    if (!(i === 0 && c === 0xfeff)) shown += c >= 0xd800 && c < 0xdc00 && width === 2 ? 2 : 1;
    i += width;
  }
  return out;
}

function documentFormats(doc) {
  const formats = doc.formats.map(key);
  return Array.from(doc.categories(), (c) => formats[c === CATEGORY_NONE ? 0 : c + 1]);
}

// Applies `count` random edits to text in a document, checking after each
// one that the categories equal a fresh document's of the same text, that
// units outside the reported range kept their category, and (every
// `everyFresh` edits, and at the end) that the colours are a fresh
// display()'s.
function editAndCompare(text, seed, count, everyFresh) {
  const rnd = random(seed);
  const doc = kelvara.open(text);
  try {
    let before = doc.categories();
    for (let k = 1; k <= count; k++) {
      const [from, to, insert] = randomEdit(text, rnd);
      const what = `seed ${seed}, edit ${k}: [${from}, ${to}) <- ${JSON.stringify(insert)}`;
      const changed = doc.edit(from, to, insert);
      text = text.slice(0, from) + insert + text.slice(to);
      assert.equal(doc.length, text.length, what);
      const after = doc.categories();
      const fresh = kelvara.open(text);
      const expected = fresh.categories();
      fresh.close();
      if (Buffer.compare(after, expected) !== 0) {
        const at = after.findIndex((c, i) => c !== expected[i]);
        assert.fail(`${what}: unit ${at} is ${after[at]}, a fresh colouring's ${expected[at]} (${JSON.stringify(text.slice(Math.max(0, at - 30), at + 10))})`);
      }
      const delta = insert.length - (to - from);
      assert.ok(changed.from <= from && changed.to >= from + insert.length && changed.to <= text.length, what);
      for (let i = 0; i < text.length; i++) {
        if (i >= changed.from && i < changed.to) continue;
        const old = i < changed.from ? i : i - delta;
        if (after[i] !== before[old]) assert.fail(`${what}: unit ${i} changed outside [${changed.from}, ${changed.to})`);
      }
      if (k % everyFresh === 0 || k === count) assert.deepEqual(documentFormats(doc), freshFormats(text), what);
      before = after;
    }
  } finally {
    doc.close();
  }
}

// Scripts with every construct, several line end kinds and text outside
// ASCII.
const FIXTURE = [
  '\ufeff; a comment at the top',
  'alias greet {',
  '  if ($1 == hi) { echo -a héllo 😀 $+ $nick | return }',
  '  /* a block',
  '  that goes on */ var %x = $calc(1 + 2)',
  '}',
  'on *:TEXT:*hello*:#:{ msg $chan hi $nick }',
  'menu channel,nicklist {',
  '  Say hi:/say hi',
  '  -',
  '  Op:{ mode # +o $$1 }',
  '}',
  'dialog opts {',
  '  title "Options"',
  '  button "OK", 1, 10 10 40 12, ok',
  '}',
  'raw 332:*:{ echo -a topic: $3- }',
  'ctcp *:VERSION:*:{ ctcpreply $nick VERSION x }',
].join('\r\n').replace('}\r\nmenu', '}\nmenu').replace('}\r\ndialog', '}\rdialog');

describe('KelvaraDocument', () => {
  test('random edits of a small script with every construct give a fresh colouring\'s colours', () => {
    for (let seed = 1; seed <= 12; seed++) editAndCompare(FIXTURE, seed, 150, 10);
  });

  test('random edits of real-shaped scripts give a fresh colouring\'s colours', () => {
    const scripts = [generated(['--profile', 'real', '--seed', '5', '--size', '24K']).toString('utf8'),
      golden('cp1252.mrc').toString('latin1'), golden('lines.mrc').toString('utf8')];
    scripts.forEach((text, i) => editAndCompare(text, 100 + i, 250, 25));
  });

  test('the categories are the engine\'s and each unit of a character or line end shares one', () => {
    const text = 'alias a { echo é😀 }\r\n; x\n';
    const doc = kelvara.open(text);
    const cats = doc.categories();
    assert.equal(CATEGORIES[cats[0]], 'alias');
    assert.equal(CATEGORIES[cats[text.indexOf(';')]], 'comment');
    const pair = text.indexOf('😀');
    assert.equal(cats[pair], cats[pair + 1]);
    assert.equal(cats[text.indexOf('\r')], cats[text.indexOf('\r') + 1]);
    assert.deepEqual(doc.categories(2, 5), cats.slice(2, 5));
    const spans = doc.spans(0, 5);
    assert.deepEqual(Array.from(spans), [5, cats[0] + 1]);
    doc.close();
  });

  test('a bad range, a bad text or a closed document is refused', () => {
    const doc = kelvara.open('alias a { }');
    for (const [from, to] of [[-1, 0], [3, 2], [0, 12], [1.5, 2], [NaN, 1]])
      assert.throws(() => doc.edit(from, to, 'x'), RangeError, `[${from}, ${to})`);
    assert.throws(() => doc.categories(0, 99), RangeError);
    assert.throws(() => doc.edit(0, 0, 5), TypeError);
    assert.throws(() => kelvara.open(new Uint8Array(3)), TypeError);
    assert.equal(doc.length, 11, 'a refused edit changes nothing');
    doc.close();
    doc.close();
    assert.throws(() => doc.edit(0, 0, 'x'), /closed/);
  });
});
