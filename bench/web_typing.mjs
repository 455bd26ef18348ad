#!/usr/bin/env node
// Typing in the web viewer: key to coloured frame in headless Chromium, as
// the page measures it (the kelvara-keystroke measure: from a key's keydown
// until the frame after its colours are set), for two or more builds of the
// page alternated round by round, so that the machine's load falls on each
// alike.
//
//   node bench/web_typing.mjs [--render DIR] [--rounds N] [--keys K] PAGE.html [PAGE.html ...]
//
// Scripts: real-shaped ones from kelvara-gen in DIR (default build-rel):
// 271 KiB (the largest real script's size) and 5 MiB. Each round opens each
// page afresh with each script, puts the cursor at the start of line 3000
// and types K characters (default 40: letters, blanks, braces, `$ % ; :`),
// then types `/*` at the top of the script (a comment opener before
// everything), then `}` and a line end at the top (a brace that closes
// nothing: every line's record changes, the whole script is recoloured).
// Prints, per page and script, p50 / p95 / max of the keys at line 3000,
// and the times of the keys at the top.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';

const root = new URL('..', import.meta.url).pathname;
const { values: opt, positionals: pages } = parseArgs({
  allowPositionals: true,
  options: {
    render: { type: 'string', default: join(root, 'build-rel') },
    rounds: { type: 'string', default: '3' },
    keys: { type: 'string', default: '40' },
  },
});
if (!pages.length) {
  process.stderr.write('usage: node bench/web_typing.mjs [--render DIR] [--rounds N] [--keys K] PAGE.html [...]\n');
  process.exit(1);
}
const scratch = mkdtempSync(join(tmpdir(), 'kelvara-web-typing-'));
function makeScript(name, size, seed) {
  const path = join(scratch, name);
  const r = spawnSync(join(opt.render, 'kelvara-gen'), ['--profile', 'real', '--seed', String(seed), '--size', size, '--out', path]);
  if (r.status !== 0) throw new Error(`kelvara-gen: ${r.stderr}`);
  return path;
}

const KEYS = 'ab c{ }$%;:x yz';
const { launch } = await import(join(root, 'web/test/browser.mjs'));
const browser = await launch();
const page = await browser.context.newPage();

async function keystroke(key) {
  await page.keyboard.type(key);
  await page.waitForFunction(() => performance.getEntriesByName('kelvara-keystroke', 'measure').length > 0);
  return page.evaluate(() => {
    const m = performance.getEntriesByName('kelvara-keystroke', 'measure');
    const d = m[m.length - 1].duration;
    performance.clearMeasures('kelvara-keystroke');
    return d;
  });
}

async function openAt(url, script, line) {
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.setInputFiles('#file', script);
  await page.waitForFunction(() => performance.getEntriesByName('kelvara-shown', 'measure').length > 0);
  await page.click('.cm-content');
  await page.evaluate((n) => {
    const view = window.kelvaraView;
    const at = view.state.doc.line(Math.min(n, view.state.doc.lines)).from;
    view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
    view.focus();
  }, line);
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

try {
  const scripts = [
    ['271 KiB', makeScript('real-271k.mrc', '271K', 1)],
    ['5 MiB', makeScript('real-5m.mrc', '5M', 1)],
  ];
  const results = new Map();
  for (let round = 0; round < Number(opt.rounds); round++) {
    const order = round % 2 ? [...pages].reverse() : pages;
    for (const [name, script] of scripts) {
      for (const file of order) {
        const url = 'file://' + resolve(file);
        const r = results.get(`${file}|${name}`) ?? { keys: [], top: [], brace: [] };
        await openAt(url, script, 3000);
        for (let k = 0; k < 3; k++) await keystroke('x'); // the module's code optimised first
        for (let k = 0; k < Number(opt.keys); k++) r.keys.push(await keystroke(KEYS[k % KEYS.length]));
        await openAt(url, script, 1);
        for (let k = 0; k < 3; k++) await keystroke('x');
        await page.keyboard.press('Control+Home');
        r.top.push(await keystroke('/'), await keystroke('*'));
        await page.keyboard.press('Control+Home');
        r.brace.push(await keystroke('}'), await keystroke('\n'));
        results.set(`${file}|${name}`, r);
      }
    }
  }
  console.log(`Chromium, key to coloured frame (kelvara-keystroke); ${opt.rounds} rounds alternated, ${opt.keys} keys each at line 3000`);
  for (const [key, r] of results) {
    const [file, name] = key.split('|');
    const f = (x) => x.toFixed(1);
    console.log(`${file} ${name}: line 3000 p50 ${f(quantile(r.keys, 0.5))} ms, p95 ${f(quantile(r.keys, 0.95))} ms, max ${f(Math.max(...r.keys))} ms;` +
      ` '/*' at the top: ${r.top.map(f).join(', ')} ms; '}' and a line end at the top: ${r.brace.map(f).join(', ')} ms`);
  }
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
