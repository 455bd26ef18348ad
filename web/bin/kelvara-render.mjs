#!/usr/bin/env node
// kelvara-render in JavaScript: the native renderer's options that apply to
// one script, its output on standard output, so that scripts and tests can
// set the two side by side.
import { readFileSync, writeSync } from 'node:fs';
import { basename } from 'node:path';
import { parseArgs } from 'node:util';
import { createKelvara } from '../src/kelvara.mjs';

const USAGE = 'usage: kelvara-render.mjs [OPTION]... [FILE]\n';
const HELP = `${USAGE}Colours an mIRC script with the engine in WebAssembly and writes its
colours to standard output, as kelvara-render does.
With no FILE, or when FILE is -, reads standard input.

Options:
  -f, --format=KIND       runs, html, ansi, rtf or irc (default: runs)
  -n, --line-numbers      number the lines (html, ansi, rtf, irc)
  -b, --background=MODE   ansi and irc: white or none
      --colors=DEPTH      ansi: 24bit, 256 or 16 colours (default: 24bit when
                          COLORTERM is truecolor or 24bit, else 256)
      --css-prefix=P      html: put P before every class name
      --print-css         html: write the page's style sheet alone
      --classes           html: a fragment names the style sheet's classes
      --fragment          html: only the <pre> block
      --title=TEXT        html: the page's title (default: the input's file name)
  -h, --help              show this help and exit
  -V, --version           show the version and exit

Exit status: 0 done, 1 usage error, 2 input or output error.
`;

const EXIT_USAGE = 1;
const EXIT_IO = 2;

function fail(message, code) {
  process.stderr.write(`kelvara-render: ${message}\n`);
  process.exit(code);
}

const optionSpec = {
  format: { type: 'string', short: 'f' },
  'line-numbers': { type: 'boolean', short: 'n' },
  background: { type: 'string', short: 'b' },
  colors: { type: 'string' },
  'css-prefix': { type: 'string' },
  'print-css': { type: 'boolean' },
  classes: { type: 'boolean' },
  fragment: { type: 'boolean' },
  title: { type: 'string' },
  help: { type: 'boolean', short: 'h' },
  version: { type: 'boolean', short: 'V' },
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
const format = v.format ?? (v['print-css'] ? 'html' : 'runs');
if (!['runs', 'html', 'ansi', 'rtf', 'irc'].includes(format)) fail(`unknown format '${format}'`, EXIT_USAGE);
if (v.background !== undefined && !['none', 'white'].includes(v.background))
  fail(`--background is none or white, not '${v.background}'`, EXIT_USAGE);
const depths = { '24bit': '24bit', truecolor: '24bit', 256: '256', 16: '16' };
const colorterm = process.env.COLORTERM;
const colors =
  v.colors !== undefined ? depths[v.colors] : colorterm === 'truecolor' || colorterm === '24bit' ? '24bit' : '256';
if (!colors) fail(`--colors is 24bit, 256 or 16, not '${v.colors}'`, EXIT_USAGE);
if (v['print-css']) {
  if (positionals.length) fail('--print-css takes no input', EXIT_USAGE);
  if (format !== 'html') fail('--print-css goes only with --format html', EXIT_USAGE);
} else if (format !== 'html') {
  for (const name of ['fragment', 'classes', 'css-prefix', 'title'])
    if (v[name] !== undefined && v[name] !== '' && v[name] !== false) fail(`--${name} goes only with --format html`, EXIT_USAGE);
}

const file = positionals[0] ?? '-';
const fromStdin = file === '-';
const options = {
  format,
  lineNumbers: !!v['line-numbers'],
  background: v.background,
  colors,
  fragment: !!v.fragment,
  classes: !!v.classes,
  cssPrefix: v['css-prefix'] ?? '',
  title: v.title ?? (format === 'html' && !fromStdin ? basename(file) : undefined),
};

const kelvara = await createKelvara();
let out;
if (v['print-css']) {
  out = kelvara.renderBytes('', { ...options, css: true });
} else {
  let bytes;
  try {
    bytes = readFileSync(fromStdin ? 0 : file);
  } catch (e) {
    fail(`${fromStdin ? 'standard input' : file}: ${e.message}`, EXIT_IO);
  }
  try {
    out = kelvara.renderBytes(bytes, options);
  } catch (e) {
    fail(`${fromStdin ? 'standard input' : file}: ${e.message.replace(/^kelvara: /, '')}`, EXIT_IO);
  }
}
for (let at = 0; at < out.length; ) at += writeSync(1, out, at, out.length - at);
