// Drives code-server's page in Debian's Chromium (headless, through
// playwright-core) as a user would: trusts the folder, opens scripts, and
// checks the extension's work on screen.
//   node check.mjs URL FOLDER OUT_DIR EXTENSION_PACKAGE_JSON
// FOLDER holds greet.mrc and the workspace fixture; OUT_DIR receives the
// screenshots (light.png, dark.png, and failure.png when a check fails);
// the extension's package.json gives the dark theme's colours. Run from a
// copy beside the node_modules that holds playwright-core.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const [url, folder, outDir, extensionPackage] = process.argv.slice(2);
const CHROMIUM = process.env.KELVARA_CHROMIUM ?? '/usr/bin/chromium';
const failures = [];
const fail = (what) => {
  failures.push(what);
  console.error(`vscode: ${what}`);
};

// The RGB pixels of a PNG as Chromium writes screenshots (8 bits, RGB or
// RGBA, not interlaced).
function decodePng(buf) {
  let p = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (p < buf.length) {
    const len = buf.readUInt32BE(p);
    const type = buf.toString('latin1', p + 4, p + 8);
    const data = buf.subarray(p + 8, p + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('screenshot: not an 8-bit, non-interlaced PNG');
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(`screenshot: PNG colour type ${data[9]}`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    p += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; x++) line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    prev = line;
  }
  return { width, height, rgb: out };
}

// The on-screen box of the token `token` (its count-th occurrence) in the
// editor line whose text is `line`, or null while that line is not drawn.
function tokenBox(page, line, token, count = 1) {
  return page.evaluate(
    ({ line, token, count }) => {
      const text = (el) => el.textContent.replace(/\u00a0/g, ' ');
      const editor = document.querySelector('.editor-instance .monaco-editor .view-lines');
      if (!editor) return null;
      for (const row of editor.querySelectorAll('.view-line')) {
        if (text(row) !== line) continue;
        let seen = 0;
        for (const span of row.querySelectorAll('span > span')) {
          if (text(span) === token && ++seen === count) {
            const r = span.getBoundingClientRect();
            return { x: r.x, y: r.y, width: r.width, height: r.height, color: getComputedStyle(span).color };
          }
        }
      }
      return null;
    },
    { line, token, count },
  );
}

const hex = (rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0').toUpperCase()).join('');
const rgbOf = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

// Waits until the token is drawn in `colour` (its style), and counts the
// pixels of exactly that colour in its box on a screenshot: a glyph's
// inside is painted unblended, so a token in that colour has many. Both
// are tried again for a while, as a theme's colours arrive in steps.
async function checkColour(page, what, line, token, colour, count = 1) {
  const want = `rgb(${rgbOf(colour).join(', ')})`;
  let problem = '';
  for (let i = 0; i < 100; i++) {
    if (i) await page.waitForTimeout(200);
    const box = await tokenBox(page, line, token, count);
    if (!box) {
      problem = `"${token}" in "${line}" is not on screen`;
      continue;
    }
    if (box.color !== want) {
      problem = `"${token}" is drawn in ${box.color}, not ${want} (${colour})`;
      continue;
    }
    const shot = decodePng(await page.screenshot({ clip: box }));
    const counts = new Map();
    for (let j = 0; j < shot.rgb.length; j += 3) {
      const c = hex([shot.rgb[j], shot.rgb[j + 1], shot.rgb[j + 2]]);
      counts.set(c, (counts.get(c) ?? 0) + 1);
    }
    const exact = counts.get(colour) ?? 0;
    if (exact >= 10) return;
    const top = [...counts].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([c, n]) => `${c}×${n}`);
    problem = `"${token}" has ${exact} pixels of ${colour} on screen (most: ${top.join(' ')})`;
  }
  fail(`${what}: ${problem}`);
}

// The cursor's position as the status bar shows it, "Ln L, Col C".
async function cursor(page) {
  const item = page.locator('.statusbar-item', { hasText: /^Ln \d+, Col \d+/ }).first();
  return ((await item.textContent({ timeout: 10000 })) ?? '').trim();
}

async function waitFor(what, probe, tries = 100) {
  for (let i = 0; i < tries; i++) {
    const v = await probe();
    if (v) return v;
    await new Promise((r) => setTimeout(r, 100));
  }
  fail(what);
  return null;
}

// Opens a file of the folder through Quick Open (Ctrl+P), as a user does.
async function openFile(page, name) {
  await page.keyboard.press('Control+P');
  await page.keyboard.type(name);
  await page.locator('.quick-input-list .monaco-list-row', { hasText: name }).first().waitFor({ timeout: 20000 });
  await page.keyboard.press('Enter');
  await page.locator('.tab.active', { hasText: name }).waitFor({ timeout: 20000 });
}

const LIGHT = {
  macro: '#0000FC',
  method: '#00FC00',
  label: '#00FFFF',
  keyword: '#000078',
};
const palette = JSON.parse(readFileSync(extensionPackage, 'utf8'))
  .contributes.configurationDefaults['editor.semanticTokenColorCustomizations'];
const darkOf = (type) => {
  const r = Object.entries(palette).find(([k]) => k.startsWith('[*Dark*]'))[1].rules[`${type}:mirc`];
  return typeof r === 'string' ? r : r.foreground;
};

async function checkColours(page, theme, types = ['macro', 'method', 'label', 'keyword']) {
  const of = (type) => (theme === 'light' ? LIGHT[type] : darkOf(type));
  const want = (type) => types.includes(type);
  const echo = '    echo @greetings Grüße 👋 $nick ( $+ %joins $+ )';
  if (want('macro')) await checkColour(page, `${theme}, identifier`, echo, '$nick', of('macro'));
  if (want('method')) await checkColour(page, `${theme}, command`, echo, 'echo', of('method'));
  if (want('label')) await checkColour(page, `${theme}, label`, '  :done', ':done', of('label'));
  if (want('keyword')) await checkColour(page, `${theme}, keyword`, '  if ($nick != $me) {', 'if', of('keyword'));
}

// Picks a colour theme as a user does (Ctrl+K Ctrl+T).
async function pickTheme(page, name) {
  await page.keyboard.press('Control+K');
  await page.keyboard.press('Control+T');
  await page.locator('.quick-input-widget input').waitFor({ timeout: 20000 });
  await page.keyboard.type(name);
  await page.locator('.quick-input-list .monaco-list-row.focused', { hasText: name }).waitFor({ timeout: 20000 });
  await page.keyboard.press('Enter');
}

const profile = mkdtempSync(join(tmpdir(), 'kelvara-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM,
  headless: true,
  viewport: { width: 1280, height: 720 },
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});
const page = context.pages()[0] ?? (await context.newPage());
try {
  await page.goto(`${url}?folder=${encodeURIComponent(folder)}`);
  await page.getByRole('button', { name: 'Yes, I trust the authors' }).click({ timeout: 60000 });

  // The engine's colours in the light theme of the settings, then the dark
  // theme's once the user picks a dark theme, VS Code's default one or one
  // without Dark in its name.
  await openFile(page, 'greet.mrc');
  await checkColours(page, 'light');
  // Brackets are plain text to the engine: drawn as the text around them,
  // not in VS Code's bracket pair colours.
  const aliasLine = 'alias -l count { return %joins }';
  const plain = await tokenBox(page, aliasLine, ' -l ');
  const brace = await tokenBox(page, aliasLine, ' { ');
  if (!plain || !brace || brace.color !== plain.color) {
    fail(`the brace after "alias -l count" is not drawn as plain text (${brace?.color ?? 'a span of its own'})`);
  }
  await page.screenshot({ path: join(outDir, 'light.png') });
  await pickTheme(page, 'Default Dark Modern');
  await checkColours(page, 'dark');
  await page.screenshot({ path: join(outDir, 'dark.png') });
  await pickTheme(page, 'Monokai Dimmed');
  await checkColours(page, 'Monokai Dimmed', ['macro', 'keyword']);

  // The outline of a script lists its aliases (with its events, menus and
  // dialogs), under their names and as functions. Collapsed to its top
  // level, the outline shows every row in its pane.
  await openFile(page, 'main.mrc');
  const header = page.locator('.pane-header', { hasText: /^Outline/i });
  if ((await header.getAttribute('aria-expanded')) !== 'true') await header.click();
  const rows = page.locator('.outline-pane [role=treeitem]');
  await rows.first().waitFor({ timeout: 30000 }).catch(() => {});
  await header.hover();
  await header.getByRole('button', { name: 'Collapse All' }).click();
  const outline = await waitFor('the outline lists no aliases', async () => {
    const labels = await rows.evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
    return labels.includes('Set_Away (function)') ? labels : null;
  });
  console.log(`outline: ${JSON.stringify(outline)}`);
  for (const alias of ['greet (function)', 'Set_Away (function)']) {
    if (outline && !outline.includes(alias)) fail(`the outline has no ${alias}: ${JSON.stringify(outline)}`);
  }

  // Go to definition: GREET (line 24) jumps to alias -l greet (line 3), and
  // from_disk (line 5) to the alias in sub/disk.mrc, another file.
  const line24 = 'alias Set_Away { echo -a $1 is away | GREET $1 | .set_away x | $set_away(y) }';
  for (const [from, lineNo, line, target, file] of [
    ['GREET', 24, line24, 'Ln 3,', 'main.mrc'],
    ['from_disk', 5, '    from_disk $1', 'Ln 1,', 'disk.mrc'],
  ]) {
    await page.keyboard.press('Control+G');
    await page.keyboard.type(String(lineNo));
    await page.keyboard.press('Enter');
    const box = await waitFor(`"${from}" is not on screen`, () => tokenBox(page, line, from));
    if (!box) continue;
    await page.mouse.click(box.x + 2, box.y + box.height / 2);
    await page.keyboard.press('F12');
    const at = await waitFor(`go to definition of ${from}: the cursor stayed`, async () => {
      const tab = (await page.locator('.tab.active').textContent()) ?? '';
      const c = await cursor(page);
      return tab.includes(file) && c.startsWith(target) ? c : null;
    });
    if (at) console.log(`go to definition: ${from} -> ${file} ${at}`);
  }

  // A brace left open is a warning: underlined in the script, counted in
  // the status bar.
  await openFile(page, 'open.mrc');
  await waitFor('no warning is underlined in open.mrc', () => page.locator('.editor-instance .squiggly-warning').count());
  let label = '';
  const problems = await waitFor('the status bar counts no warning', async () => {
    label = (await page.locator('#status\\.problems').getAttribute('aria-label')) ?? '';
    return /\bWarnings: 1\b|\b1 Warning/i.test(label) ? label : null;
  });
  if (!problems) console.log(`status bar: ${label}`);
  if (problems) console.log(`problems: ${problems}`);
} catch (e) {
  fail(`${e.message.split('\n')[0]}`);
} finally {
  if (failures.length) await page.screenshot({ path: join(outDir, 'failure.png') }).catch(() => {});
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failures.length ? 1 : 0);
