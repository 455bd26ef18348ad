// Links that carry a script: "#z=" and the base64url (no padding) of the raw
// DEFLATE of the script's bytes.
export const LINK_KEY = '#z=';

async function streamBytes(stream, max) {
  const reader = stream.getReader();
  const parts = [];
  let n = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    n += value.length;
    if (n > max) {
      reader.cancel();
      throw new Error(`its script is larger than the ${max} bytes the page opens`);
    }
    parts.push(value);
  }
  const out = new Uint8Array(n);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export async function toLink(bytes) {
  const packed = await streamBytes(new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw')), Infinity);
  let s = '';
  for (let k = 0; k < packed.length; k += 0x8000) s += String.fromCharCode(...packed.subarray(k, k + 0x8000));
  return btoa(s).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

// The script's bytes from the part of a link after "#z="; an Error whose
// message says what is wrong with it otherwise.
export async function fromLink(code, max) {
  if (!/^[A-Za-z0-9_-]*$/.test(code) || code.length % 4 === 1)
    throw new Error('the part after #z= is not base64url text');
  let bin;
  try {
    bin = atob(code.replaceAll('-', '+').replaceAll('_', '/'));
  } catch {
    throw new Error('the part after #z= is not base64url text');
  }
  const packed = Uint8Array.from(bin, (c) => c.charCodeAt(0));
  try {
    return await streamBytes(new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw')), max);
  } catch (e) {
    if (e.message.startsWith('its script')) throw e;
    throw new Error('it is cut short or was not made by this page (not DEFLATE data)');
  }
}
