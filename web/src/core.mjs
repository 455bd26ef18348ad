// The engine's WebAssembly module behind a JavaScript interface that runs
// the same in Node and in a browser: the caller supplies the module's bytes
// (or a compiled WebAssembly.Module), this file nothing platform-specific.

const KINDS = ['runs', 'html', 'ansi', 'rtf', 'irc'];
const KIND_CSS = KINDS.length;
const COLORS = { '24bit': 0, truecolor: 0, 256: 1, 16: 2 };
const FLAG = { lineNumbers: 1, fragment: 2, classes: 4, backgroundWhite: 8, backgroundNone: 16, title: 32 };

// The largest script taken, in bytes: the engine's lengths are 32-bit
// signed, and the module's memory holds the text, a format byte per
// position and the document written from them.
export const MAX_SCRIPT_BYTES = 256 * 1024 * 1024;

// The few system calls the C library may make. The module reads no files
// and writes nothing but its own memory, so each one reports failure.
const ERRNO_BADF = 8;
const ERRNO_NOSYS = 52;
function systemInterface() {
  const fail = () => ERRNO_BADF;
  return {
    fd_close: fail,
    fd_fdstat_get: fail,
    fd_fdstat_set_flags: fail,
    fd_prestat_get: fail, // no preopened folders
    fd_prestat_dir_name: fail,
    fd_read: fail,
    fd_seek: fail,
    fd_write: fail,
    path_open: () => ERRNO_NOSYS,
    proc_exit: (code) => {
      throw new Error(`kelvara: the module exited with ${code}`);
    },
  };
}

// Memory exhausted (or another trap) leaves the instance unusable: the next
// call starts a fresh one.
class KelvaraError extends Error {}

function optionError(message) {
  return new TypeError(`kelvara: ${message}`);
}

function checkSize(n) {
  if (n > MAX_SCRIPT_BYTES)
    throw new RangeError(`kelvara: the script is ${n} bytes, more than the ${MAX_SCRIPT_BYTES} taken`);
}

// The script as a string or bytes, of no more bytes than are taken (a
// string's UTF-8 is at least as long as the string; its exact length is
// checked once it is written).
function checkInput(input) {
  const script = input instanceof ArrayBuffer ? new Uint8Array(input) : input;
  if (typeof script !== 'string' && !(script instanceof Uint8Array))
    throw optionError('the script is a string or a Uint8Array');
  checkSize(script.length);
  return script;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The native renderer's options, checked as its command line checks them.
function renderArguments(options) {
  const o = { format: 'runs', ...options };
  const kind = o.css ? KIND_CSS : KINDS.indexOf(o.format);
  if (kind < 0) throw optionError(`unknown format '${o.format}'`);
  const html = o.format === 'html' || o.css;
  for (const [name, given] of [
    ['fragment', o.fragment],
    ['classes', o.classes],
    ['cssPrefix', o.cssPrefix],
    ['title', o.title !== undefined && o.title !== null],
  ]) {
    if (given && !html) throw optionError(`${name} goes only with format html`);
  }
  const colors = o.colors === undefined ? 0 : COLORS[String(o.colors)];
  if (colors === undefined) throw optionError(`colors is 24bit, 256 or 16, not '${o.colors}'`);
  let flags = 0;
  if (o.lineNumbers) flags |= FLAG.lineNumbers;
  if (o.fragment) flags |= FLAG.fragment;
  if (o.classes) flags |= FLAG.classes;
  if (o.background === 'white') flags |= FLAG.backgroundWhite;
  else if (o.background === 'none') flags |= FLAG.backgroundNone;
  else if (o.background !== undefined) throw optionError(`background is none or white, not '${o.background}'`);
  if (typeof o.title === 'string') flags |= FLAG.title;
  return { kind, flags, colors, title: o.title ?? '', cssPrefix: o.cssPrefix ?? '' };
}

// #RRGGBB of a COLORREF (0x00BBGGRR).
export function colourHex(ref) {
  const r = ref & 0xff, g = (ref >> 8) & 0xff, b = (ref >> 16) & 0xff;
  return '#' + ((r << 16) | (g << 8) | b).toString(16).toUpperCase().padStart(6, '0');
}

export class Kelvara {
  #module;
  #instance = null;

  constructor(module) {
    this.#module = module;
  }

  #exports() {
    if (!this.#instance) {
      this.#instance = new WebAssembly.Instance(this.#module, { wasi_snapshot_preview1: systemInterface() });
      this.#instance.exports._initialize();
    }
    return this.#instance.exports;
  }

  // Runs fn with the module's exports; a trap drops the instance.
  #call(fn) {
    const x = this.#exports();
    try {
      return fn(x);
    } catch (e) {
      this.#instance = null;
      if (e instanceof WebAssembly.RuntimeError) throw new KelvaraError('kelvara: memory exhausted', { cause: e });
      throw e;
    }
  }

  #put(x, bytes) {
    const p = x.kv_alloc(bytes.length + 1);
    if (!p) throw new KelvaraError('kelvara: memory exhausted');
    const m = new Uint8Array(x.memory.buffer, p, bytes.length + 1);
    m.set(bytes);
    m[bytes.length] = 0;
    return p;
  }

  // The script's bytes in the module's memory, NUL-terminated: a string is
  // written there in UTF-8 as TextEncoder writes it, with no copy of its
  // own (an editor colours its whole text on every change). Returns the
  // address and the length; the caller frees the address.
  #putScript(x, input) {
    if (typeof input !== 'string') return { p: this.#put(x, input), n: input.length };
    // One byte per unit first (most scripts are ASCII), then room for the
    // rest at three bytes a unit.
    let size = input.length + 1;
    let p = x.kv_alloc(size);
    let read = 0;
    let written = 0;
    for (;;) {
      if (!p) throw new KelvaraError('kelvara: memory exhausted');
      const rest = read ? input.slice(read) : input;
      const r = encoder.encodeInto(rest, new Uint8Array(x.memory.buffer, p + written, size - 1 - written));
      read += r.read;
      written += r.written;
      if (read === input.length) break;
      const larger = written + 3 * (input.length - read) + 1;
      const q = x.kv_alloc(larger);
      if (q) new Uint8Array(x.memory.buffer).copyWithin(q, p, p + written);
      x.kv_free(p);
      p = q;
      size = larger;
    }
    new Uint8Array(x.memory.buffer)[p + written] = 0;
    try {
      checkSize(written);
    } catch (e) {
      x.kv_free(p);
      throw e;
    }
    return { p, n: written };
  }

  // The document for a script, as the native renderer writes it with the
  // same options, byte for byte.
  renderBytes(input, options = {}) {
    return this.#rendered(input, options, (document) => document.slice());
  }

  // The document as a string: UTF-8 for runs, html, ansi and irc; RTF is
  // ASCII. Decoded where the module wrote it, with no copy of the bytes.
  render(input, options = {}) {
    return this.#rendered(input, options, (document) => decoder.decode(document));
  }

  // read(document) with the document in the module's memory, valid only
  // until the module is next called.
  #rendered(input, options, read) {
    const a = renderArguments(options);
    const script = checkInput(input);
    return this.#call((x) => {
      const { p: text, n } = this.#putScript(x, script);
      const title = this.#put(x, encoder.encode(a.title));
      const prefix = this.#put(x, encoder.encode(a.cssPrefix));
      try {
        if (x.kv_render(text, n, a.kind, a.flags, a.colors, title, prefix) !== 0)
          throw new KelvaraError('kelvara: the output could not be made');
        const out = read(new Uint8Array(x.memory.buffer, x.kv_output(), x.kv_output_size()));
        x.kv_output_free();
        return out;
      } finally {
        x.kv_free(text);
        x.kv_free(title);
        x.kv_free(prefix);
      }
    });
  }

  // The html page's style sheet alone (options: cssPrefix, lineNumbers).
  styleSheet(options = {}) {
    return this.render('', { ...options, format: 'html', css: true });
  }

  // The script coloured: its text as the engine read it (line ends made
  // CR LF), the format index of each byte, and the formats.
  colour(input) {
    return this.#coloured(input, (x, n) => ({
      text: new Uint8Array(x.memory.buffer, x.kv_text(), n).slice(),
      indexes: new Uint8Array(x.memory.buffer, x.kv_format_indexes(), n).slice(),
    }));
  }

  // The script coloured as an editor shows it: the shown text as a string
  // (UTF-8 where well formed, else Windows-1252 byte by byte; line breaks
  // CR LF), and its runs as pairs of words, the run's end in the string's
  // UTF-16 units with each CR LF counted as one, and its format index.
  // With { text: false }, the runs alone (for a text the caller has).
  display(input, { text = true } = {}) {
    return this.#coloured(input, (x) => {
      const count = x.kv_display(text ? 1 : 0);
      const runs = new Uint32Array(x.memory.buffer, x.kv_display_runs(), 2 * count).slice();
      if (!text) return { runs };
      const bytes = new Uint8Array(x.memory.buffer, x.kv_display_text(), x.kv_display_text_size());
      return { text: new TextDecoder().decode(bytes), runs };
    });
  }

  #coloured(input, read) {
    const script = checkInput(input);
    return this.#call((x) => {
      const { p, n: length } = this.#putScript(x, script);
      try {
        const n = x.kv_colour(p, length);
        return { ...read(x, n), formats: readFormats(x) };
      } finally {
        x.kv_free(p);
      }
    });
  }
}

function readFormats(x) {
  const count = x.kv_format_count();
  const table = new Uint32Array(x.memory.buffer, x.kv_format_table(), count * 3);
  const formats = [];
  for (let k = 0; k < count; k++) {
    const fx = table[3 * k + 2];
    formats.push({
      color: colourHex(table[3 * k]),
      background: colourHex(table[3 * k + 1]),
      bold: !!(fx & 1),
      italic: !!(fx & 2),
      underline: !!(fx & 4),
      strikeout: !!(fx & 8),
    });
  }
  return formats;
}

// A Kelvara from the module's bytes or a compiled module.
export async function createKelvara(wasm) {
  const module = wasm instanceof WebAssembly.Module ? wasm : await WebAssembly.compile(wasm);
  return new Kelvara(module);
}

export { KelvaraError };
