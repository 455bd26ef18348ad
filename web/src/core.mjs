// The engine's WebAssembly module behind a JavaScript interface that runs
// the same in Node and in a browser: the caller supplies the module's bytes
// (or a compiled WebAssembly.Module), this file nothing platform-specific.

// What an output kind takes beyond its text (the module's TAKES_*).
const TAKES = { lines: 1, marks: 2, fragment: 4, page: 8, styleSheet: 16, theme: 128, wrap: 256 };
const FLAG = {
  lineNumbers: 1,
  fragment: 2,
  classes: 4,
  backgroundWhite: 8,
  backgroundNone: 16,
  title: 32,
  printCss: 64,
  themeFile: 128,
  noWrap: 256,
};

// The renderer's built-in themes (kelvara-render --list-themes), for
// callers that need them before a module is at hand; an instance's
// themes and themeLooks() read them from its module.
export const THEMES = Object.freeze(['light', 'dark', 'high-contrast']);

// The largest script taken, in bytes: the engine's lengths are 32-bit
// signed, and the module's memory holds the text, a format byte per
// position and the document written from them.
export const MAX_SCRIPT_BYTES = 256 * 1024 * 1024;

// The largest theme file taken, in bytes, as the renderer takes them.
export const MAX_THEME_BYTES = 1024 * 1024;

// The largest first line number: the module's numbers are 32-bit, and the
// gutter's last number must fit with every line of the largest script.
export const MAX_LINE_START = 2 ** 31 - 1;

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

// Each span of a lineRange or highlightLine option, as the module's words:
// a span is a string that the module reads with the renderer's rule
// (span(s): [first, last], or null when refused), or a line's number.
function lineSpans(name, given, span) {
  if (given === undefined || given === null) return [];
  const spans = [];
  for (const one of Array.isArray(given) ? given : [given]) {
    const s = typeof one === 'number' && Number.isInteger(one) ? String(one) : one;
    const parsed = typeof s === 'string' ? span(s) : null;
    if (!parsed) throw optionError(`${name} takes lines as N:M, N:, :M, N or N:+K from 1, not '${one}'`);
    spans.push(...parsed);
  }
  return spans;
}

// A whole number from least to most, or the default when not given.
function countOption(name, given, least, most, fallback) {
  if (given === undefined || given === null) return fallback;
  if (!Number.isInteger(given) || given < least || given > most)
    throw optionError(`${name} is a whole number from ${least} to ${most}, not '${given}'`);
  return given;
}

// The theme option: a built-in theme's name, or { text } with a theme
// file's contents (a string or bytes).
function themeArgument(theme) {
  if (theme === undefined || theme === null) return { theme: null, file: false };
  if (typeof theme === 'string') return { theme: encoder.encode(theme), file: false };
  const text = theme?.text;
  const bytes = typeof text === 'string' ? encoder.encode(text) : text instanceof Uint8Array ? text : null;
  if (!bytes) throw optionError("theme is a theme's name or { text } with a theme file's contents");
  if (bytes.length > MAX_THEME_BYTES) throw optionError(`theme: ${themeSizeError(bytes.length)}`);
  return { theme: bytes, file: true };
}

// The renderer's words for a theme file larger than it takes.
function themeSizeError(size) {
  return `the theme file is ${size} bytes, more than the ${MAX_THEME_BYTES} (1 MiB) a theme may be`;
}

// A class name prefix as the renderer takes it: nothing in it needs
// escaping where it is written (attributes, selectors, links).
const CSS_PREFIX = /^(?![0-9]|-[0-9])[A-Za-z0-9_-]*$/;

// The output kinds as the module lists them: [{ name, takes }], in the
// order of its kind numbers.
function moduleKinds(x) {
  const kinds = [];
  for (let k = 0; k < x.kv_kind_count(); k++) {
    const p = x.kv_kind_name(k);
    const bytes = new Uint8Array(x.memory.buffer, p, new Uint8Array(x.memory.buffer, p).indexOf(0));
    kinds.push({ name: decoder.decode(bytes), takes: x.kv_kind_takes(k) });
  }
  return kinds;
}

// The names of the kinds that take `what`, for a message: "a, b or c".
function kindsTaking(kinds, what) {
  const names = kinds.filter((k) => (k.takes & what) === what).map((k) => k.name);
  return names.length > 1 ? `${names.slice(0, -1).join(', ')} or ${names.at(-1)}` : names.join('');
}

// The native renderer's options, checked as its command line checks them;
// span reads a line span in the module,
// depth(name) is the module's number of a colour depth, or -1.
function renderArguments(kinds, span, depth, options, printCss = false) {
  const o = { format: printCss ? 'html' : 'runs', ...options };
  const kind = kinds.findIndex((k) => k.name === o.format);
  if (kind < 0) throw optionError(`unknown format '${o.format}'`);
  const format = o.format;
  const takes = kinds[kind].takes;
  const cssPrefix = String(o.cssPrefix ?? '');
  if (!CSS_PREFIX.test(cssPrefix))
    throw optionError(`cssPrefix is letters, digits, - and _ (not a digit first, nor - and a digit), not '${cssPrefix}'`);
  const ranges = lineSpans('lineRange', o.lineRange, span);
  const marks = lineSpans('highlightLine', o.highlightLine, span);
  const tabWidth = countOption('tabWidth', o.tabWidth, 0, 64, 0);
  const lineStart = countOption('lineStart', o.lineStart, 0, MAX_LINE_START, 1);
  if (printCss) {
    if (!(takes & TAKES.styleSheet))
      throw optionError(`the style sheet goes only with format ${kindsTaking(kinds, TAKES.styleSheet)}`);
  } else {
    for (const [name, given] of [
      ['classes', o.classes],
      ['cssPrefix', o.cssPrefix],
      ['title', o.title !== undefined && o.title !== null],
    ]) {
      if (given && !(takes & TAKES.page)) throw optionError(`${name} goes only with format ${kindsTaking(kinds, TAKES.page)}`);
    }
    if (o.fragment && !(takes & TAKES.fragment))
      throw optionError(`fragment goes only with format ${kindsTaking(kinds, TAKES.fragment)}`);
    for (const [name, given] of [
      ['lineRange', ranges.length],
      ['highlightLine', marks.length],
      ['tabWidth', tabWidth],
    ]) {
      if (given && !(takes & TAKES.lines)) throw optionError(`${name} does not go with format ${format}`);
    }
    if (marks.length && !(takes & TAKES.marks))
      throw optionError(`highlightLine goes only with format ${kindsTaking(kinds, TAKES.marks)}`);
  }
  const colors = depth(o.colors === undefined ? '24bit' : String(o.colors));
  if (colors < 0) throw optionError(`colors is 24bit, 256 or 16, not '${o.colors}'`);
  let flags = printCss ? FLAG.printCss : 0;
  if (o.lineNumbers) flags |= FLAG.lineNumbers;
  if (o.fragment) flags |= FLAG.fragment;
  if (o.classes) flags |= FLAG.classes;
  if (o.background === 'white') flags |= FLAG.backgroundWhite;
  else if (o.background === 'none') flags |= FLAG.backgroundNone;
  else if (o.background !== undefined) throw optionError(`background is none or white, not '${o.background}'`);
  if (typeof o.title === 'string') flags |= FLAG.title;
  if (o.wrap !== undefined && typeof o.wrap !== 'boolean') throw optionError(`wrap is true or false, not '${o.wrap}'`);
  if (o.wrap === false) flags |= FLAG.noWrap;
  const { theme, file } = themeArgument(o.theme);
  if (file) flags |= FLAG.themeFile;
  return {
    kind,
    flags,
    colors,
    title: encoder.encode(o.title ?? ''),
    cssPrefix: encoder.encode(cssPrefix),
    theme,
    lineStart,
    tabWidth,
    ranges,
    marks,
  };
}

// The options' words (t_kv_options in the module), then the spans, then
// the strings they point to, laid out in one block; its size in bytes.
const OPTION_WORDS = 12;
function optionBlockSize(a) {
  const strings = a.title.length + 1 + a.cssPrefix.length + 1 + (a.theme ? a.theme.length + 1 : 0);
  return 4 * (OPTION_WORDS + a.ranges.length + a.marks.length) + strings;
}

// Writes the block at p in the module's memory (see optionBlockSize).
function writeOptionBlock(memory, p, a) {
  const spanWords = a.ranges.length + a.marks.length;
  const words = new Uint32Array(memory.buffer, p, OPTION_WORDS + spanWords);
  const bytes = new Uint8Array(memory.buffer);
  let at = p + 4 * words.length;
  const put = (s) => {
    const q = at;
    bytes.set(s, q);
    bytes[q + s.length] = 0;
    at += s.length + 1;
    return q;
  };
  words.set([
    a.kind,
    a.flags,
    a.colors,
    put(a.title),
    put(a.cssPrefix),
    a.theme ? put(a.theme) : 0,
    a.theme ? a.theme.length : 0,
    a.lineStart,
    a.tabWidth,
    a.ranges.length / 2,
    a.marks.length / 2,
    spanWords ? p + 4 * OPTION_WORDS : 0,
  ]);
  words.set(a.ranges, OPTION_WORDS);
  words.set(a.marks, OPTION_WORDS + a.ranges.length);
}

// #RRGGBB of a COLORREF (0x00BBGGRR).
export function colourHex(ref) {
  const r = ref & 0xff, g = (ref >> 8) & 0xff, b = (ref >> 16) & 0xff;
  return '#' + ((r << 16) | (g << 8) | b).toString(16).toUpperCase().padStart(6, '0');
}

export class Kelvara {
  #module;
  #instance = null;
  #kinds = null;
  #themes = null;
  #options = null;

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

  // Runs fn with the module's exports. A trap, or memory the module could
  // not give, drops the instance (its memory then goes too).
  #call(fn) {
    const x = this.#exports();
    try {
      return fn(x);
    } catch (e) {
      if (e instanceof WebAssembly.RuntimeError) {
        this.#instance = null;
        throw new KelvaraError('kelvara: memory exhausted', { cause: e });
      }
      if (e instanceof KelvaraError) this.#instance = null;
      throw e;
    }
  }

  // The output kinds, read from the module once.
  #kindList() {
    this.#kinds ??= moduleKinds(this.#exports());
    return this.#kinds;
  }

  // The output kinds' names, as the format option takes them.
  get kinds() {
    return this.#kindList().map((k) => k.name);
  }

  // The built-in themes, read from the module once (see kv_themes).
  #themeList() {
    if (!this.#themes) {
      const x = this.#exports();
      const p = x.kv_themes();
      const bytes = new Uint8Array(x.memory.buffer, p, new Uint8Array(x.memory.buffer, p).indexOf(0));
      this.#themes = JSON.parse(decoder.decode(bytes), (key, value) =>
        value !== null && typeof value === 'object' ? Object.freeze(value) : value,
      );
    }
    return this.#themes;
  }

  // The built-in themes' names, as the theme option takes them; the first
  // is the engine's own colours.
  get themes() {
    return this.#themeList().map((t) => t.name);
  }

  // The looks of a built-in theme, or null for another name: { name,
  // text, gutter, highlight, categories }, with text and each category
  // (by its name in CATEGORIES) as { color, background, effects }
  // (effects: 1 bold, 2 italic, 4 underline, 8 strikeout).
  themeLooks(name) {
    return this.#themeList().find((t) => t.name === name) ?? null;
  }

  // fn(x, p) with s as a NUL-terminated string at p in the module's
  // memory; a string with a NUL in it, which no command line gives, is
  // none and gives none.
  #withString(s, fn, none) {
    if (s.includes('\0')) return none;
    const bytes = encoder.encode(s);
    return this.#call((x) => {
      const p = this.#alloc(x, bytes.length + 1);
      try {
        const at = new Uint8Array(x.memory.buffer, p, bytes.length + 1);
        at.set(bytes);
        at[bytes.length] = 0;
        return fn(x, p);
      } finally {
        x.kv_free(p);
      }
    });
  }

  // A NUL-terminated string of the module's memory at p.
  #string(x, p) {
    return decoder.decode(new Uint8Array(x.memory.buffer, p, new Uint8Array(x.memory.buffer, p).indexOf(0)));
  }

  // The colour depth that the colors option's value names, by the depth's
  // own name ('24bit' for 'truecolor'), or null.
  colorDepth(name) {
    return this.#withString(String(name), (x, p) => {
      const colors = x.kv_colors_named(p);
      return colors < 0 ? null : this.#string(x, x.kv_colors_name(colors));
    }, null);
  }

  // The colour depth that a terminal announces in COLORTERM (undefined
  // when it is not set), as the renderer takes it: '24bit' or '256'.
  colorsForColorterm(colorterm) {
    const depth = (x, p) => this.#string(x, x.kv_colors_name(x.kv_colors_for_colorterm(p)));
    if (colorterm === undefined || colorterm === null) return this.#call((x) => depth(x, 0));
    return this.#withString(String(colorterm), depth, this.colorsForColorterm());
  }

  // kelvara-render's options, in its --help's order: [{ name, short,
  // value }], short and value null where it has none.
  get renderOptions() {
    this.#options ??= this.#call((x) => JSON.parse(this.#string(x, x.kv_options())));
    return this.#options.map((o) => ({ ...o }));
  }

  // An option's lines in kelvara-render's --help: its forms and its help
  // (help in place of the renderer's, where given), wrapped as the
  // renderer wraps them; null for an option it does not have.
  optionHelp(name, help = null) {
    return this.#withString(String(name), (x, p) => {
      const given = help === null ? null : encoder.encode(`${help}\0`);
      const q = given ? this.#alloc(x, given.length) : 0;
      try {
        if (given) new Uint8Array(x.memory.buffer, q, given.length).set(given);
        const lines = x.kv_option_help(p, q);
        return lines ? this.#string(x, lines) : null;
      } finally {
        x.kv_free(q);
      }
    }, null);
  }

  // The renderer's refusal of a theme's name that is neither a built-in
  // theme's nor a theme file's path (one with a / or a . in it), or null.
  themeNameError(name) {
    return this.#withString(String(name), (x, p) => {
      const why = x.kv_theme_refusal(p);
      return why ? this.#string(x, why) : null;
    }, null);
  }

  // A line span as the renderer reads it: [first, last] as the module's
  // words, or null when the renderer refuses it.
  #lineSpan(s) {
    const bytes = encoder.encode(s);
    return this.#call((x) => {
      const p = this.#alloc(x, bytes.length + 8);
      try {
        new Uint8Array(x.memory.buffer, p + 8, bytes.length).set(bytes);
        if (!x.kv_line_span(p + 8, bytes.length, p)) return null;
        return Array.from(new Uint32Array(x.memory.buffer, p, 2));
      } finally {
        x.kv_free(p);
      }
    });
  }

  #alloc(x, n) {
    const p = x.kv_alloc(n);
    if (!p) throw new KelvaraError('kelvara: memory exhausted');
    return p;
  }

  // The script's bytes in the module's script buffer (kv_script), which
  // the module colours with no copy of its own when they are already as
  // its loader reads them: a string is written there in UTF-8 as
  // TextEncoder writes it, with no copy in JavaScript either (an editor
  // colours its whole text on every change). The caller lets the buffer go
  // (kv_script_free).
  #putScript(x, input) {
    if (typeof input !== 'string') {
      const p = x.kv_script(input.length); // before the memory is looked at: it may grow
      new Uint8Array(x.memory.buffer, p, input.length).set(input);
      return;
    }
    // One byte per unit first (most scripts are ASCII), then room for the
    // rest at three bytes a unit.
    let read = 0;
    let written = 0;
    let size = input.length;
    for (;;) {
      const p = x.kv_script(size);
      const rest = read ? input.slice(read) : input;
      const r = encoder.encodeInto(rest, new Uint8Array(x.memory.buffer, p + written, size - written));
      read += r.read;
      written += r.written;
      if (read === input.length) break;
      size = written + 3 * (input.length - read);
    }
    x.kv_script(written);
    checkSize(written);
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
  #rendered(input, options, read, printCss = false) {
    const a = renderArguments(
      this.#kindList(),
      (s) => this.#lineSpan(s),
      (name) => this.#withString(name, (x, p) => x.kv_colors_named(p), -1),
      options,
      printCss,
    );
    const script = printCss ? '' : checkInput(input);
    return this.#call((x) => {
      // Whatever was allocated is freed, whichever step fails.
      let block = 0;
      try {
        this.#putScript(x, script);
        block = this.#alloc(x, optionBlockSize(a));
        writeOptionBlock(x.memory, block, a);
        const rc = x.kv_render(block);
        const document = new Uint8Array(x.memory.buffer, x.kv_output(), x.kv_output_size());
        if (rc === -2) throw optionError(`theme: ${decoder.decode(document)}`);
        if (rc !== 0) throw new KelvaraError('kelvara: the output could not be made');
        return read(document);
      } finally {
        x.kv_output_free();
        x.kv_script_free();
        x.kv_free(block);
      }
    });
  }

  // The html page's style sheet alone, or with format latex the preamble's
  // definitions, as --print-css writes them (options: format, cssPrefix,
  // lineNumbers, theme, highlightLine).
  styleSheet(options = {}) {
    return this.#rendered('', options, (document) => decoder.decode(document), true);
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
  // With { runs: a Uint32Array }, the runs are written into it when it has
  // room, and are a view of it: an editor that colours on every change
  // writes them into memory it has touched before (a fresh array's pages
  // cost Chromium about a millisecond for a 270 KB script).
  display(input, { text = true, runs: into } = {}) {
    if (into !== undefined && !(into instanceof Uint32Array)) throw optionError('runs is a Uint32Array');
    return this.#coloured(input, (x) => {
      const count = x.kv_display(text ? 1 : 0);
      const found = new Uint32Array(x.memory.buffer, x.kv_display_runs(), 2 * count);
      let runs;
      if (into && into.length >= found.length) {
        runs = into.subarray(0, found.length);
        runs.set(found);
      } else {
        runs = found.slice();
      }
      if (!text) return { runs };
      const bytes = new Uint8Array(x.memory.buffer, x.kv_display_text(), x.kv_display_text_size());
      return { text: new TextDecoder().decode(bytes), runs };
    });
  }

  // A document coloured as it is edited (KelvaraDocument): text is a
  // string, coloured whole now; each edit then recolours only what it
  // changes, with the colours a fresh colouring of the new text gives.
  open(text) {
    return openDocument(text, (fn) => this.#call(fn));
  }

  #coloured(input, read) {
    const script = checkInput(input);
    return this.#call((x) => {
      try {
        this.#putScript(x, script);
        const n = x.kv_colour();
        return { ...read(x, n), formats: readFormats(x) };
      } finally {
        x.kv_script_free();
      }
    });
  }
}

function readFormats(x) {
  return formatsAt(x, x.kv_format_table(), x.kv_format_count());
}

// `count` formats from the module's table at `address`: text colour,
// background and effect bits, three words each.
function formatsAt(x, address, count) {
  const table = new Uint32Array(x.memory.buffer, address, count * 3);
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

// The engine's colour categories by number (KelvaraDocument.categories);
// CATEGORY_NONE marks text that no category paints.
export const CATEGORIES = Object.freeze(['ident', 'var', 'window', 'command', 'label', 'on', 'event-name',
  'event-head', 'comment', 'menu-label', 'keyword', 'dialog', 'menu', 'alias', 'dialog-name', 'menu-target',
  'alias-name', 'raw', 'ctcp']);
export const CATEGORY_NONE = 255;

// Writes a string's UTF-16 units into the module's scratch buffer.
function putUnits(x, s) {
  const p = x.kv_doc_units(s.length); // before the memory is looked at: it may grow
  const units = new Uint16Array(x.memory.buffer, p, s.length);
  for (let k = 0; k < s.length; k++) units[k] = s.charCodeAt(k);
}

function openDocument(text, call) {
  if (typeof text !== 'string') throw optionError('the text is a string');
  checkSize(text.length);
  return call((x) => {
    putUnits(x, text);
    const handle = x.kv_doc_open();
    if (!handle) throw new RangeError(`kelvara: the text's UTF-8 is more than the ${MAX_SCRIPT_BYTES} bytes taken`);
    return new KelvaraDocument(x, handle, call);
  });
}

// A script's text held in the module with its colours, kept up to date
// across edits. Offsets are UTF-16 units of the text as a JavaScript string
// (as an editor counts them); its colours are those render() gives the
// same string: its UTF-8, every line end (CR LF, CR or LF) read as CR LF, a
// leading U+FEFF left out. Each unit has the category of the first byte of
// the character or line end it belongs to; the units of a line end and of
// a surrogate pair share one.
export class KelvaraDocument {
  #x;
  #handle;
  #call;
  #formats = null;

  constructor(x, handle, call) {
    this.#x = x;
    this.#handle = handle;
    this.#call = call;
  }

  // Runs fn with the module's exports, once the document is known to be
  // open in the module's instance (a trap starts a new one, without it).
  #run(fn) {
    if (!this.#handle) throw new Error('kelvara: the document is closed');
    return this.#call((x) => {
      if (x !== this.#x) {
        this.#handle = 0;
        throw new Error('kelvara: the document was lost when the module ran out of memory');
      }
      return fn(x);
    });
  }

  // The text's length in UTF-16 units.
  get length() {
    return this.#run((x) => x.kv_doc_length(this.#handle));
  }

  #range(from, to, length) {
    if (!Number.isInteger(from) || !Number.isInteger(to) || from < 0 || to < from || to > length)
      throw new RangeError(`kelvara: [${from}, ${to}) is not a range of the text's ${length} units`);
  }

  // Replaces units [from, to) with insert and recolours what that changes.
  // Returns { from, to }: the units of the new text whose colours may have
  // changed; the colours of the others are those they had before (moved
  // with the text).
  edit(from, to, insert = '') {
    if (typeof insert !== 'string') throw optionError('the inserted text is a string');
    return this.#run((x) => {
      this.#range(from, to, x.kv_doc_length(this.#handle));
      checkSize(insert.length);
      putUnits(x, insert);
      if (x.kv_doc_edit(this.#handle, from, to) !== 0)
        throw new RangeError(`kelvara: the text's UTF-8 would be more than the ${MAX_SCRIPT_BYTES} bytes taken`);
      return { from: x.kv_doc_changed_from(this.#handle), to: x.kv_doc_changed_to(this.#handle) };
    });
  }

  // The category of each unit of [from, to) (default: the whole text), an
  // index into CATEGORIES or CATEGORY_NONE.
  categories(from = 0, to = undefined) {
    return this.#run((x) => {
      const length = x.kv_doc_length(this.#handle);
      const end = to ?? length;
      this.#range(from, end, length);
      const p = x.kv_alloc(end - from);
      try {
        x.kv_doc_categories(this.#handle, from, end, p);
        return new Uint8Array(x.memory.buffer, p, end - from).slice();
      } finally {
        x.kv_free(p);
      }
    });
  }

  // The colours of [from, to) as runs, pairs of words as display() gives
  // them: a run's end (a unit offset of the text) and its index into
  // formats (0 where no category paints, else the category's number + 1).
  spans(from = 0, to = undefined) {
    const cats = this.categories(from, to);
    const runs = [];
    for (let k = 0; k < cats.length; k++) {
      if (k + 1 === cats.length || cats[k + 1] !== cats[k]) runs.push(from + k + 1, cats[k] === CATEGORY_NONE ? 0 : cats[k] + 1);
    }
    return Uint32Array.from(runs);
  }

  // The formats that spans() indexes: the default first, then each
  // category's, as display() describes its formats.
  get formats() {
    if (!this.#formats) {
      this.#formats = this.#run((x) => formatsAt(x, x.kv_category_formats(), CATEGORIES.length + 1));
    }
    return this.#formats;
  }

  // Lets the document's memory in the module go; the document is then of
  // no use.
  close() {
    if (!this.#handle) return;
    const h = this.#handle;
    this.#handle = 0;
    this.#call((x) => {
      if (x === this.#x) x.kv_doc_close(h);
    });
  }
}
