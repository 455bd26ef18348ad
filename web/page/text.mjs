// Whether a file's bytes are text that a script could hold: scripts are
// lines of text with a few control codes for IRC formatting (and, rarely, a
// stray NUL); a file in which control bytes are more than one in twenty is
// a program, an image or an archive.
const SAMPLE = 64 * 1024;
const TEXT_CONTROLS = new Set([0x02, 0x03, 0x09, 0x0a, 0x0d, 0x0f, 0x16, 0x1d, 0x1f]);

export function looksLikeText(bytes) {
  const n = Math.min(bytes.length, SAMPLE);
  let controls = 0;
  for (let k = 0; k < n; k++) if (bytes[k] < 0x20 && !TEXT_CONTROLS.has(bytes[k])) controls++;
  return controls * 20 <= n;
}
