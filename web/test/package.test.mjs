// The package as npm would publish it: what `npm pack` puts in, and what
// it must leave out.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const web = new URL('..', import.meta.url);
const pkg = JSON.parse(readFileSync(new URL('package.json', web), 'utf8'));

test('the packed files are the package and nothing of its build or tests', () => {
  const [packed] = JSON.parse(
    execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], { cwd: web, encoding: 'utf8' }),
  );
  const files = packed.files.map((f) => f.path);
  const strip = (p) => p.replace(/^\.\//, '');
  // Every entry point: exports, types and the command.
  const entries = new Set([strip(pkg.types), ...Object.values(pkg.bin).map(strip)]);
  for (const target of Object.values(pkg.exports))
    for (const p of typeof target === 'string' ? [target] : Object.values(target)) entries.add(strip(p));
  const must = [...entries, 'README.md', 'LICENSE', 'package.json', 'dist/kelvara.wasm'];
  for (const f of must) assert.ok(files.includes(f), `${f} is not packed`);
  // Only the package's own: no tests, page, module sources, build scripts
  // or the page's build.
  const allowed = /^(README\.md|LICENSE|package\.json|src\/[a-z-]+\.(mjs|d\.ts)|bin\/kelvara-render\.mjs|dist\/kelvara\.wasm)$/;
  assert.deepEqual(files.filter((f) => !allowed.test(f)), []);
  assert.ok(packed.unpackedSize < 2 * 1024 * 1024, `${packed.unpackedSize} bytes unpacked`);
});

test('the package can be published: not private, licensed, its licence the project\'s', () => {
  assert.equal(pkg.private, undefined);
  assert.equal(pkg.license, 'MIT');
  assert.equal(readFileSync(new URL('LICENSE', web), 'utf8'), readFileSync(new URL('../LICENSE', web), 'utf8'));
  assert.equal(pkg.dependencies, undefined, 'the package needs no other package');
});
