// The TypeScript declarations compile as a user's code meets them.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

test('a TypeScript user of the package type-checks', () => {
  const tsc = new URL('../node_modules/typescript/bin/tsc', import.meta.url).pathname;
  const project = new URL('./types/tsconfig.json', import.meta.url).pathname;
  const r = spawnSync(process.execPath, [tsc, '-p', project]);
  assert.equal(r.status, 0, r.stdout.toString() + r.stderr.toString());
});
