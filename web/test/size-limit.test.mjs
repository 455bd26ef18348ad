// The largest script the package takes and its neighbours: MAX_SCRIPT_BYTES
// (256 MiB) and the sizes around it, as bytes and as strings, whose
// UTF-8 is what counts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MAX_SCRIPT_BYTES, createKelvara } from '../src/kelvara.mjs';

test('scripts up to MAX_SCRIPT_BYTES are coloured; a longer one is refused with both sizes', async () => {
  const kelvara = await createKelvara();
  // One variable token ("%%%...") to the end, which the engine passes
  // sixteen bytes at a time; each size is a view of one buffer.
  const bytes = new Uint8Array(MAX_SCRIPT_BYTES + 1).fill(0x25);
  for (const n of [MAX_SCRIPT_BYTES - 2, MAX_SCRIPT_BYTES - 1, MAX_SCRIPT_BYTES]) {
    const { text, indexes } = kelvara.colour(bytes.subarray(0, n));
    assert.equal(text.length, n);
    assert.notEqual(indexes[0], 0); // painted, as a variable
    assert.ok(Buffer.from(indexes.buffer, indexes.byteOffset, n).equals(Buffer.alloc(n, indexes[0])), `${n}`);
  }
  const refused = (n) => ({
    name: 'RangeError',
    message: `kelvara: the script is ${n} bytes, more than the ${MAX_SCRIPT_BYTES} taken`,
  });
  assert.throws(() => kelvara.colour(bytes), refused(MAX_SCRIPT_BYTES + 1));
  assert.throws(() => kelvara.render(bytes, { format: 'html' }), refused(MAX_SCRIPT_BYTES + 1));
  // A string is refused by its length before it is encoded, and by its
  // UTF-8 once encoded: two bytes for each 'é'.
  assert.throws(() => kelvara.colour('%'.repeat(MAX_SCRIPT_BYTES + 1)), refused(MAX_SCRIPT_BYTES + 1));
  assert.throws(() => kelvara.colour(`${'é'.repeat(MAX_SCRIPT_BYTES / 2)}%`), refused(MAX_SCRIPT_BYTES + 1));
  // The module is still usable afterwards.
  assert.equal(kelvara.colour('%a').text.length, 2);
});
