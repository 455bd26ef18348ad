// What the tests share: the native programs they compare with, scripts
// made by the generator, and one Kelvara.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createKelvara } from '../src/kelvara.mjs';

function required(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set: run the tests through tools/web.sh test`);
  return v;
}

export const NATIVE_RENDER = required('KELVARA_RENDER');
export const GOLDEN_DIR = required('KELVARA_GOLDEN_DIR');
const GEN = required('KELVARA_GEN');

export const kelvara = await createKelvara();

// The native renderer's run: its exit status, standard output (bytes) and
// standard error.
export function runNative(args, input = '', env = {}) {
  const r = spawnSync(NATIVE_RENDER, args, { input, env: { ...process.env, ...env }, maxBuffer: 1 << 30 });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

export function nativeOutput(args, input) {
  const r = runNative(args, input);
  if (r.status !== 0) throw new Error(`kelvara-render ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

const CLI = new URL('../bin/kelvara-render.mjs', import.meta.url).pathname;
export function runCli(args, input = '', env = {}) {
  const r = spawnSync(process.execPath, [CLI, ...args], {
    input,
    env: { ...process.env, ...env },
    maxBuffer: 1 << 30,
  });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

// A script from the generator, as bytes.
export function generated(args) {
  const dir = mkdtempSync(join(tmpdir(), 'kelvara-web-'));
  try {
    const path = join(dir, 'gen.mrc');
    const r = spawnSync(GEN, [...args, '--out', path]);
    if (r.status !== 0) throw new Error(`kelvara-gen ${args.join(' ')}: ${r.stderr}`);
    return readFileSync(path);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function golden(name) {
  return readFileSync(join(GOLDEN_DIR, name));
}

// Text as the html page shows it: C0 controls but the tab and the line
// break, and DEL, as their pictures; C1 controls as the replacement
// character.
export function asHtmlShows(text) {
  return text.replace(/[\x00-\x08\x0b-\x1f\x7f-\x9f]/g, (ch) => {
    const c = ch.charCodeAt(0);
    return c === 0x7f ? '\u2421' : c < 0x20 ? String.fromCharCode(0x2400 + c) : '\ufffd';
  });
}
