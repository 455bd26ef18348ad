#!/usr/bin/env node
// kelvara-render in JavaScript: the native renderer's options that apply to
// one script, its output on standard output, so that scripts and tests can
// set the two side by side.
import { readFileSync, statSync, writeSync } from 'node:fs';
import { basename } from 'node:path';
import { parseArgs } from 'node:util';
import { MAX_LINE_START, MAX_THEME_BYTES, createKelvara } from '../src/kelvara.mjs';

const USAGE = 'usage: kelvara-render.mjs [OPTION]... [FILE]\n';
const kelvara = await createKelvara();
const themes = kelvara.themes;

// The renderer's options that this command takes, in its --help's order,
// with what differs here: the help of the two whose defaults differ (no
// -o, and the module's 32-bit numbers), and the options that may be given
// again.
const OWN = {
  format: { help: 'output kind: KINDS (default: ansi on a terminal, runs otherwise)' },
  'line-numbers': {},
  'line-range': { multiple: true },
  'highlight-line': { multiple: true },
  'line-start': { help: `number the script's first line N (default: 1; at most ${MAX_LINE_START} here)` },
  'tab-width': {},
  wrap: {},
  background: {},
  colors: {},
  theme: {},
  'css-prefix': {},
  'print-css': {},
  classes: {},
  fragment: {},
  title: {},
  help: {},
  version: {},
};
const taken = kelvara.renderOptions.filter((o) => Object.hasOwn(OWN, o.name));

const HELP = `${USAGE}Colours an mIRC script with the engine in WebAssembly and writes its
colours to standard output, as kelvara-render does.
With no FILE, or when FILE is -, reads standard input.

Options:
${taken.map((o) => kelvara.optionHelp(o.name, OWN[o.name].help ?? null)).join('')}
Exit status: 0 done, 1 usage error, 2 input or output error.
`;

const EXIT_USAGE = 1;
const EXIT_IO = 2;

function fail(message, code) {
  process.stderr.write(`kelvara-render: ${message}\n`);
  process.exit(code);
}

const optionSpec = Object.fromEntries(
  taken.map((o) => [
    o.name,
    {
      type: o.value ? 'string' : 'boolean',
      ...(o.short && { short: o.short }),
      ...(OWN[o.name].multiple && { multiple: true }),
    },
  ]),
);

// The package's names of the options, as the command line spells them.
const FLAGS = {
  format: '--format',
  lineNumbers: '--line-numbers',
  lineRange: '--line-range',
  highlightLine: '--highlight-line',
  lineStart: '--line-start',
  tabWidth: '--tab-width',
  background: '--background',
  colors: '--colors',
  cssPrefix: '--css-prefix',
  classes: '--classes',
  fragment: '--fragment',
  title: '--title',
};
// The package's option names as the flags they come from, in the words
// before the value quoted (a value's own words stay as given).
const asFlags = (message) => {
  const text = message.replace(/^kelvara: /, '');
  const quote = text.indexOf("'");
  const words = quote < 0 ? text : text.slice(0, quote);
  const named = words.replace(/\b([a-zA-Z]+)\b/g, (word) => (Object.hasOwn(FLAGS, word) ? FLAGS[word] : word));
  return named + text.slice(words.length);
};

let parsed;
try {
  parsed = parseArgs({ options: optionSpec, allowPositionals: true, strict: true });
} catch (e) {
  fail(`${e.message}\n${USAGE}Try 'kelvara-render.mjs --help' for more.`, EXIT_USAGE);
}
const { values: v, positionals } = parsed;
if (v.help) {
  process.stdout.write(HELP);
  process.exit(0);
}
if (v.version) {
  const pkg = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
  process.stdout.write(`kelvara-render.mjs ${pkg.version}\nLicense: MIT\n`);
  process.exit(0);
}
if (positionals.length > 1) fail('one FILE at most', EXIT_USAGE);
if (v['print-css'] && positionals.length) fail('--print-css takes no input', EXIT_USAGE);
const file = positionals[0] ?? '-';
const fromStdin = file === '-';

// As a reader at a terminal wants it: the text in colours, on the
// terminal's own background unless -b says otherwise.
const toTerminal = !v.format && !v['print-css'] && process.stdout.isTTY;
const format = v.format ?? (v['print-css'] || !toTerminal ? (v['print-css'] ? 'html' : 'runs') : 'ansi');
const colors = v.colors !== undefined ? kelvara.colorDepth(v.colors) : kelvara.colorsForColorterm(process.env.COLORTERM);
if (!colors) fail(`--colors is 24bit, 256 or 16, not '${v.colors}'`, EXIT_USAGE);

const wraps = new Map([
  ['auto', true],
  ['never', false],
]);
const wrap = v.wrap === undefined ? undefined : wraps.get(v.wrap);
if (v.wrap !== undefined && wrap === undefined) fail(`--wrap is auto or never, not '${v.wrap}'`, EXIT_USAGE);

// A count from 0 to most, in decimal digits alone.
function count(name, most, text) {
  if (text === undefined) return undefined;
  const n = /^[0-9]+$/.test(text) ? Number(text) : NaN;
  if (!(n <= most)) fail(`--${name} needs a number from 0 to ${most}, not '${text}'`, EXIT_USAGE);
  return n;
}

// A theme by name, or a theme file named by its path (a name with a / or
// a . in it), read whole unless its size is more than a theme may be.
function theme(name) {
  if (name === undefined || themes.includes(name)) return name;
  const refused = kelvara.themeNameError(name);
  if (refused !== null) fail(refused, EXIT_USAGE);
  try {
    const { size } = statSync(name);
    if (size > MAX_THEME_BYTES)
      fail(`${name}: the theme file is ${size} bytes, more than the ${MAX_THEME_BYTES} (1 MiB) a theme may be`, EXIT_IO);
    return { text: readFileSync(name) };
  } catch (e) {
    fail(`${name}: ${e.message}`, EXIT_IO);
  }
}

const options = {
  format,
  lineNumbers: !!v['line-numbers'],
  lineRange: v['line-range'],
  highlightLine: v['highlight-line'],
  lineStart: count('line-start', MAX_LINE_START, v['line-start']),
  tabWidth: count('tab-width', 64, v['tab-width']),
  wrap,
  background: v.background ?? (toTerminal ? 'none' : undefined),
  colors,
  theme: theme(v.theme),
  fragment: !!v.fragment,
  classes: !!v.classes,
  cssPrefix: v['css-prefix'] ?? '',
  title: v.title ?? (format === 'html' && !fromStdin ? basename(file) : undefined),
};

const render = (bytes) =>
  v['print-css'] ? Buffer.from(kelvara.styleSheet(options)) : kelvara.renderBytes(bytes, options);

// The options are checked first, on an empty script, before the input is
// read: a usage error, or a theme file that cannot be read.
try {
  render('');
} catch (e) {
  if (!(e instanceof TypeError)) throw e;
  const theme = e.message.match(/^kelvara: theme: (.*)/s);
  if (theme) fail(`${v.theme}: ${theme[1]}`, typeof options.theme === 'object' ? EXIT_IO : EXIT_USAGE);
  fail(asFlags(e.message), EXIT_USAGE);
}

let out;
if (v['print-css']) {
  out = render('');
} else {
  let bytes;
  try {
    bytes = readFileSync(fromStdin ? 0 : file);
  } catch (e) {
    fail(`${fromStdin ? 'standard input' : file}: ${e.message}`, EXIT_IO);
  }
  try {
    out = render(bytes);
  } catch (e) {
    fail(`${fromStdin ? 'standard input' : file}: ${e.message.replace(/^kelvara: /, '')}`, EXIT_IO);
  }
}
for (let at = 0; at < out.length; ) at += writeSync(1, out, at, out.length - at);
