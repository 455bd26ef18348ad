#!/usr/bin/env node
// The engine in WebAssembly against the native renderer, and the web
// viewer's times in headless Chromium.
//
//   node bench/web_speed.mjs [--size MB] [--runs N] [--render DIR] [--bench FILE] [--no-browser]
//
// Generates one real-shaped script of MB megabytes (default 50, seed 7: the
// script of kelvara-bench's BM_ColourNoLog/50/1) with kelvara-gen from DIR
// (default build-rel), then, N times (default 5) in turn so that the
// machine's load falls on both alike:
//   - colouring: the module's colouring in this process (the loader's line
//     ends, the control made ready, the run) against the native colouring
//     run alone (kelvara-bench's BM_ColourNoLog/50/1, from FILE, default
//     build-bench/bench/kelvara-bench, when it is there: size 50 only) and
//     against the native `kelvara-render --format runs` process (its runs
//     writer follows the run on a second core);
//   - html: `kelvara-render --format html` (written to /dev/null) against
//     the module's html page written into its own memory (colouring, then
//     writing, on one thread), and against Kelvara.renderBytes with format
//     html, which also copies the page out to a new buffer ("html out");
// and prints the best of each in MB/s with the module's share of the
// native throughput. Then the .wasm size after gzip, and in Chromium:
// a 1 MB script opened through the page's file input until it is drawn
// coloured, and one keystroke in a 270 KB script until it is re-coloured
// and drawn (the page's performance measures kelvara-shown and
// kelvara-keystroke), best and median of N (at least 20 keystrokes, after
// 5 given apart). Requires tools/web.sh build.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';

const root = new URL('..', import.meta.url).pathname;
const { values: opt } = parseArgs({
  options: {
    size: { type: 'string', default: '50' },
    runs: { type: 'string', default: '5' },
    render: { type: 'string', default: join(root, 'build-rel') },
    bench: { type: 'string', default: join(root, 'build-bench/bench/kelvara-bench') },
    'no-browser': { type: 'boolean', default: false },
  },
});
const runs = Number(opt.runs);
const scratch = mkdtempSync(join(existsShm() ? '/dev/shm' : tmpdir(), 'kelvara-web-speed-'));
function existsShm() {
  try {
    return readFileSync('/proc/mounts', 'utf8').includes(' /dev/shm ');
  } catch {
    return false;
  }
}

const render = join(opt.render, 'kelvara-render');
const gen = join(opt.render, 'kelvara-gen');

function makeScript(name, size, seed) {
  const path = join(scratch, name);
  const r = spawnSync(gen, ['--profile', 'real', '--seed', String(seed), '--size', size, '--out', path]);
  if (r.status !== 0) throw new Error(`kelvara-gen: ${r.stderr}`);
  return path;
}

// Wall-clock and processor seconds (user and system, all threads) of a
// native run, the processor time as the shell's `times` reports its child.
function nativeSeconds(args, path) {
  const t = process.hrtime.bigint();
  const r = spawnSync('sh', ['-c', '"$0" "$@" > /dev/null && times', render, ...args, path], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const wall = Number(process.hrtime.bigint() - t) / 1e9;
  if (r.status !== 0) throw new Error(`kelvara-render ${args.join(' ')} failed`);
  const children = r.stdout.toString().trim().split('\n')[1];
  const cpu = [...children.matchAll(/(\d+)m([\d.]+)s/g)].reduce((sum, m) => sum + 60 * Number(m[1]) + Number(m[2]), 0);
  return { wall, cpu };
}

function seconds(fn) {
  const t = process.hrtime.bigint();
  const c = process.cpuUsage();
  fn();
  const d = process.cpuUsage(c);
  return { wall: Number(process.hrtime.bigint() - t) / 1e9, cpu: (d.user + d.system) / 1e6 };
}

// The native colouring run alone, in seconds of wall-clock time (the
// benchmark's own measure), or null without kelvara-bench.
function nativeColourSeconds() {
  if (opt.size !== '50' || !existsSync(opt.bench)) return null;
  const r = spawnSync(opt.bench, ['--benchmark_filter=^BM_ColourNoLog/50/1/', '--benchmark_format=json'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  if (r.status !== 0) throw new Error('kelvara-bench failed');
  const b = JSON.parse(r.stdout.toString()).benchmarks[0];
  return { wall: b.real_time / 1000, cpu: b.cpu_time / 1000 };
}

const fastest = (a, b) => ({ wall: Math.min(a.wall, b.wall), cpu: Math.min(a.cpu, b.cpu) });

const { createKelvara } = await import(join(root, 'web/src/kelvara.mjs'));
const wasmBytes = readFileSync(join(root, 'web/dist/kelvara.wasm'));
const kelvara = await createKelvara();

// The module's colouring alone, through its exports.
const module = await WebAssembly.compile(wasmBytes);
const fail = () => 8;
const instance = new WebAssembly.Instance(module, {
  wasi_snapshot_preview1: new Proxy({}, { get: () => fail }),
});
instance.exports._initialize();
// The script written into the module's script buffer, as the package
// writes it.
function wasmPut(x, bytes) {
  const p = x.kv_script(bytes.length); // before the memory is looked at: it may grow
  new Uint8Array(x.memory.buffer, p, bytes.length).set(bytes);
}
function wasmColour(bytes) {
  const x = instance.exports;
  wasmPut(x, bytes);
  x.kv_colour();
  x.kv_script_free();
}
// The html page written into the module's memory, as the native page is
// written to /dev/null: without the copy out to a new JavaScript buffer
// that Kelvara.renderBytes makes (fresh memory, whose first touch this
// machine charges for).
function wasmHtml(bytes) {
  const x = instance.exports;
  wasmPut(x, bytes);
  // The options' twelve words (web/src/core.mjs): format html (1), the
  // first line 1, the rest none.
  const options = x.kv_alloc(48);
  new Uint32Array(x.memory.buffer, options, 12).set([1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0]);
  x.kv_render(options);
  x.kv_output_free();
  x.kv_script_free();
  x.kv_free(options);
}

try {
  const big = makeScript('big.mrc', `${opt.size}M`, 7);
  const bytes = readFileSync(big);
  const mb = bytes.length / 1e6;
  const none = { wall: Infinity, cpu: Infinity };
  const best = { nativeColour: none, nativeRuns: none, wasmColour: none, nativeHtml: none, wasmHtml: none, wasmPage: none };
  for (let k = 0; k < runs; k++) {
    best.nativeColour = fastest(best.nativeColour, nativeColourSeconds() ?? none);
    best.nativeRuns = fastest(best.nativeRuns, nativeSeconds(['--format', 'runs'], big));
    best.wasmColour = fastest(best.wasmColour, seconds(() => wasmColour(bytes)));
    best.nativeHtml = fastest(best.nativeHtml, nativeSeconds(['--format', 'html'], big));
    best.wasmHtml = fastest(best.wasmHtml, seconds(() => wasmHtml(bytes)));
    best.wasmPage = fastest(best.wasmPage, seconds(() => kelvara.renderBytes(bytes, { format: 'html' })));
  }
  console.log(`script: ${mb.toFixed(1)} MB, real profile; best of ${runs}; MB/s of wall-clock time, then of processor time`);
  for (const [name, native, wasm] of [
    ...(best.nativeColour.wall < Infinity ? [['colouring', best.nativeColour, best.wasmColour]] : []),
    ['vs runs', best.nativeRuns, best.wasmColour],
    ['html', best.nativeHtml, best.wasmHtml],
    ['html out', best.nativeHtml, best.wasmPage],
  ]) {
    const figures = ['wall', 'cpu'].map(
      (t) =>
        `${t}: native ${(mb / native[t]).toFixed(1)}, WebAssembly ${(mb / wasm[t]).toFixed(1)}` +
        ` (${((100 * native[t]) / wasm[t]).toFixed(0)}%)`,
    );
    console.log(`${name.padEnd(10)} ${figures.join('; ')}`);
  }
  console.log(`kelvara.wasm: ${wasmBytes.length} bytes, ${gzipSync(wasmBytes, { level: 9 }).length} after gzip -9`);

  if (!opt['no-browser']) {
    const { launch } = await import(join(root, 'web/test/browser.mjs'));
    const browser = await launch();
    const page = await browser.context.newPage();
    const url = 'file://' + join(root, 'web/dist/kelvara.html');
    const measure = async (name) => {
      await page.waitForFunction((n) => performance.getEntriesByName(n, 'measure').length > 0, name);
      return page.evaluate((n) => {
        const m = performance.getEntriesByName(n, 'measure');
        const d = m[m.length - 1].duration;
        performance.clearMeasures(n);
        return d;
      }, name);
    };
    const summary = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return `best ${s[0].toFixed(1)} ms, median ${s[s.length >> 1].toFixed(1)} ms`;
    };
    const oneMb = makeScript('one.mrc', '1M', 2);
    const opened = [];
    for (let k = 0; k < runs; k++) {
      await page.goto(url);
      await page.waitForSelector('body[data-ready="true"]');
      await page.setInputFiles('#file', oneMb);
      opened.push(await measure('kelvara-shown'));
    }
    console.log(`Chromium, 1 MB script opened to drawn coloured: ${summary(opened)}`);
    const small = makeScript('small.mrc', '270K', 3);
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    await page.setInputFiles('#file', small);
    await measure('kelvara-shown');
    await page.click('.cm-content');
    // A few keystrokes first, as a word is typed: the first ones after the
    // script is opened also wait for the module's code to be optimised.
    const first = [];
    for (let k = 0; k < 5; k++) {
      await page.keyboard.type('x');
      first.push(await measure('kelvara-keystroke'));
    }
    console.log(`Chromium, the first 5 keystrokes after opening: ${first.map((t) => t.toFixed(1)).join(', ')} ms`);
    const keys = [];
    for (let k = 0; k < Math.max(runs, 20); k++) {
      await page.keyboard.type('x');
      keys.push(await measure('kelvara-keystroke'));
    }
    console.log(`Chromium, one keystroke in a 270 KB script to drawn re-coloured: ${summary(keys)}`);
    await browser.close();
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
