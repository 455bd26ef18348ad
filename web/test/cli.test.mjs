// bin/kelvara-render.mjs beside the native kelvara-render: the same
// output for the same arguments, the same refusals.
import assert from 'node:assert/strict';
import { mkdtempSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { golden, runCli, runNative } from './support.mjs';

const dir = mkdtempSync(join(tmpdir(), 'kelvara-cli-'));
const script = join(dir, 'greet.mrc');
writeFileSync(script, golden('utf8.mrc'));
const theme = join(dir, 'warm.theme');
writeFileSync(theme, 'base = high-contrast\r\nkeyword = #FA0 bold\r\n');
const badTheme = join(dir, 'bad.theme');
writeFileSync(badTheme, 'keyword = orange\n');

test('a file, standard input and the environment give the native output', () => {
  const cases = [
    // A page's default title is the file's name, or "standard input".
    { args: ['-f', 'html', script] },
    { args: ['--format=html', '-'], input: golden('utf8.mrc') },
    { args: ['-f', 'html', '--fragment', '--classes', '--css-prefix=x', script] },
    { args: [script] },
    { args: ['-nf', 'rtf', script] },
    // The colour depth comes from COLORTERM unless given.
    { args: ['-f', 'ansi', script], env: { COLORTERM: 'truecolor' } },
    { args: ['-f', 'ansi', script], env: { COLORTERM: '' } },
    { args: ['-f', 'ansi', '--colors=16', script], env: { COLORTERM: '24bit' } },
    { args: ['-f', 'irc', '-b', 'white'], input: golden('cp1252.mrc') },
    { args: ['--print-css', '--css-prefix', 'p-'] },
    { args: ['-f', 'latex', '-n', '--tab-width', '3', script] },
    { args: ['-f', 'latex', '--wrap=never', script] },
    { args: ['--print-css', '-f', 'latex', '--wrap', 'never'] },
    { args: ['-f', 'bbcode', '--fragment', '-r', '2:', script] },
    { args: ['-f', 'html', '-n', '--line-start=0', '-r', '1', '-r', '3:+1', script] },
    { args: ['-H', '1:+1', '-f', 'ansi', '--colors', '16', '--theme', 'dark', script] },
    { args: ['-f', 'html', '--theme', theme, script] },
    { args: ['--print-css', '-f', 'latex', '--theme', theme] },
    { args: ['--print-css', '--theme=dark', '-H', '2'] },
  ];
  for (const { args, input = '', env = {} } of cases) {
    const want = runNative(args, input, env);
    const got = runCli(args, input, env);
    assert.equal(want.status, 0, want.stderr);
    assert.equal(got.status, 0, `${args.join(' ')}: ${got.stderr}`);
    assert.ok(got.stdout.equals(want.stdout), `${args.join(' ')}: the outputs differ`);
  }
});

test("refusals of users' strings say what the native ones say", () => {
  // A theme file of a gibibyte that holds no block: refused by its size,
  // unread.
  const huge = join(dir, 'huge.theme');
  writeFileSync(huge, '');
  truncateSync(huge, 2 ** 30);
  const cases = [
    [['-f', 'html', '-n', '--css-prefix=x"><img src=x onerror=alert(1)>', script], 1],
    [['-f', 'html', '--css-prefix', 'format title colors', script], 1],
    [['-f', 'html', '--css-prefix=1a', script], 1],
    [['--print-css', '--css-prefix=a.b'], 1],
    [['-f', 'ansi', '--colors=constructor', script], 1],
    [['-f', 'ansi', '--colors=toString', script], 1],
    [['-f', 'ansi', '--colors=__proto__', script], 1],
    [['-f', 'html', '--theme', huge, script], 2],
    [['-f', 'html', '--theme', 'sepia', script], 1],
  ];
  for (const [args, status] of cases) {
    const want = runNative(args);
    const got = runCli(args);
    assert.equal(want.status, status, `native ${args.join(' ')}`);
    assert.equal(got.status, status, `${args.join(' ')}: ${got.stderr}`);
    assert.equal(got.stderr, want.stderr, args.join(' '));
    assert.equal(got.stdout.length, 0);
  }
});

test('usage errors and unreadable input end as the native ones do', () => {
  const cases = [
    [['-f', 'pdf', script], 1],
    [['--colors', '8', script], 1],
    [['-b', 'black', script], 1],
    [['-f', 'ansi', '--fragment', script], 1],
    [['-f', 'rtf', '--title', 't', script], 1],
    [['--print-css', script], 1],
    [['--no-such-option', script], 1],
    [[join(dir, 'missing.mrc')], 2],
    [['-f', 'rtf', '--fragment', script], 1],
    [['-r', '1', script], 1],
    [['-f', 'irc', '-H', '1', script], 1],
    [['-f', 'html', '-r', '0:3', script], 1],
    [['-f', 'html', '--tab-width', '65', script], 1],
    [['-f', 'html', '--line-start', 'x', script], 1],
    [['--theme', 'sepia', script], 1],
    [['--theme', badTheme, script], 2],
    [['--theme', join(dir, 'missing.theme'), script], 2],
    [['--print-css', '-f', 'rtf'], 1],
    [['-f', 'latex', '--wrap=sometimes', script], 1],
  ];
  for (const [args, status] of cases) {
    assert.equal(runNative(args).status, status, `native ${args.join(' ')}`);
    const got = runCli(args);
    assert.equal(got.status, status, `${args.join(' ')}: ${got.stderr}`);
    assert.match(got.stderr, /^kelvara-render: \S/, args.join(' '));
    assert.equal(got.stdout.length, 0);
  }
});

test("--help lists the options the command takes, each with the renderer's help unless its default differs here", () => {
  // Each option's lines of a --help, by its long form.
  const entries = (help) =>
    new Map(
      [...help.matchAll(/^(?: {2}-\w, | {6})--([\w-]+)[^\n]*(?:\n {26}[^\n]*)*/gm)].map((m) => [m[1], m[0]]),
    );
  const native = entries(runNative(['--help']).stdout.toString());
  const got = runCli(['--help']);
  assert.equal(got.status, 0);
  const ours = entries(got.stdout.toString());
  // The options that one script on standard output has no use for.
  const left = ['output', 'output-dir', 'jobs', 'include', 'follow-links', 'list-themes', 'paging', 'trace', 'encoding', 'no-config'];
  assert.deepEqual([...ours.keys()], [...native.keys()].filter((name) => !left.includes(name)));
  for (const [name, lines] of ours) {
    if (name === 'format' || name === 'line-start') assert.notEqual(lines, native.get(name), name);
    else assert.equal(lines, native.get(name), name);
    assert.ok(lines.split('\n').every((line) => line.length <= 79), `${name}: a line past 79 columns`);
  }
});
