// The web viewer in Chromium: the single-file page opened from disk, the
// static folder served, against the native renderer's html page.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { launch, shownColours } from './browser.mjs';
import { generated, golden, nativeOutput, runNative } from './support.mjs';

const DIST = new URL('../dist/', import.meta.url);
const PAGE = new URL('kelvara.html', DIST).href;
const work = mkdtempSync(join(tmpdir(), 'kelvara-page-'));

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser.close();
});

async function openPage(url = PAGE) {
  const page = await browser.context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// The native html page of a script, opened in the browser.
async function nativePage(bytes) {
  const path = join(work, `native-${Math.random().toString(36).slice(2)}.html`);
  writeFileSync(path, nativeOutput(['-f', 'html'], bytes));
  const page = await browser.context.newPage();
  await page.goto(pathToFileURL(path).href);
  return page;
}

const LINES = 25;

// The first lines of the editor, character by character, shown as the
// native page shows them.
async function assertColoursAsNative(viewer, bytes) {
  const shown = await shownColours(viewer, '.cm-content', '.cm-line', LINES);
  const native = await nativePage(bytes);
  const want = await shownColours(native, 'pre', null, LINES);
  await native.close();
  assert.deepEqual(shown.text, want.text);
  assert.deepEqual(shown.styles, want.styles);
  // The script's first lines hold many categories, so that the comparison
  // means something.
  const colours = new Set(want.styles.flat().map((s) => s.split(' on ')[0]));
  assert.ok(colours.size >= 6, `only ${colours.size} colours in the compared lines`);
}

const script = Buffer.concat([golden('utf8.mrc'), generated(['--profile', 'real', '--seed', '5', '--size', '8K'])]);

describe('the single-file page opened from disk', () => {
  test('a script through the file input has the native page colours', async () => {
    const page = await openPage();
    await page.setInputFiles('#file', { name: 'greet.mrc', mimeType: 'text/plain', buffer: script });
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'greet.mrc');
    await assertColoursAsNative(page, script);
    await page.close();
  });

  test('a script through #z= has the native page colours', async () => {
    const page = await openPage(`${PAGE}#z=${base64url(deflateRawSync(script))}`);
    await assertColoursAsNative(page, script);
    await page.close();
  });

  test('typing re-colours the line', async () => {
    const page = await openPage();
    await page.click('.cm-content');
    await page.keyboard.type('alia');
    const colourOf = (text) =>
      page.evaluate((t) => {
        const line = document.querySelector('.cm-line');
        for (const n of line.querySelectorAll('*')) if (n.textContent === t) return getComputedStyle(n).color;
        return getComputedStyle(line).color;
      }, text);
    const plain = await colourOf('alia');
    await page.keyboard.type('s greet echo hi');
    const keyword = await colourOf('alias');
    assert.notEqual(keyword, plain);
    const want = await nativePage(Buffer.from('alias greet echo hi'));
    const native = await shownColours(want, 'pre', null, 1);
    await want.close();
    assert.deepEqual((await shownColours(page, '.cm-content', '.cm-line', 1)).styles, native.styles);
    await page.close();
  });

  // Lines first .. first + count - 1 of the editor, once drawn: the editor
  // draws only the lines near its view.
  async function editorLines(page, first, count) {
    await page.evaluate((n) => {
      const v = window.kelvaraView;
      v.scrollDOM.scrollTop = v.lineBlockAt(v.state.doc.line(n).from).top;
    }, first);
    await page.waitForFunction(
      ([a, b]) => {
        const v = window.kelvaraView;
        const drawn = [...document.querySelectorAll('.cm-line')].map((el) => v.state.doc.lineAt(v.posAtDOM(el)).number);
        return drawn.includes(a) && drawn.includes(b);
      },
      [first, first + count - 1],
    );
    return shownColours(page, '.cm-content', '.cm-line', count, first);
  }

  test('after edits that change colours far below them, every line is as a fresh colouring shows it', async () => {
    // A brace at the top moves the block depth of the whole script below.
    const far = generated(['--profile', 'real', '--seed', '5', '--size', '8K']);
    const FIRST = 150;
    const COUNT = 30;
    const page = await openPage();
    await page.setInputFiles('#file', { name: 'far.mrc', mimeType: 'text/plain', buffer: far });
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'far.mrc');
    // The native page of the editor's text as it stands.
    const fresh = async () => {
      const text = await page.evaluate(() => window.kelvaraView.state.doc.toString());
      const native = await nativePage(Buffer.from(text));
      const want = await shownColours(native, 'pre', null, COUNT, FIRST);
      await native.close();
      return want;
    };
    const before = await fresh();
    assert.deepEqual(await editorLines(page, FIRST, COUNT), before);
    const top = async () => {
      await page.click('.cm-content');
      await page.keyboard.press('Control+Home');
    };
    for (const [edit, keys, farChanged] of [
      ['a closing brace typed at the top', async () => (await top(), await page.keyboard.type('}\n')), true],
      ['that brace undone', () => page.keyboard.press('Control+z'), false],
      ['the first line, which opens a block, deleted', async () => (await top(), await page.keyboard.press('Shift+ArrowDown'), await page.keyboard.press('Delete')), true],
      ['an opening brace typed at the end of the first line', async () => (await top(), await page.keyboard.press('End'), await page.keyboard.type(' {')), true],
    ]) {
      await keys();
      const want = await fresh();
      assert.deepEqual(await editorLines(page, FIRST, COUNT), want, edit);
      if (farChanged) assert.notDeepEqual(want.styles, before.styles, `${edit}: the lines compared keep their colours`);
    }
    await page.close();
  });

  test('a keystroke redraws only the lines whose colours it changed', async () => {
    const page = await openPage();
    await page.setInputFiles('#file', { name: 'greet.mrc', mimeType: 'text/plain', buffer: script });
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'greet.mrc');
    await page.click('.cm-content');
    // The end of the first line, a comment: a letter there changes no other
    // line's colours.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('End');
    // The editor's lines that a change of the text's DOM falls in, by
    // number (the editor's own sizing of its content aside).
    await page.evaluate(() => {
      const v = window.kelvaraView;
      window.touched = new Set();
      new MutationObserver((records) => {
        for (const r of records) {
          const node = r.target.nodeType === Node.ELEMENT_NODE ? r.target : r.target.parentElement;
          const line = node.closest('.cm-line');
          if (line) window.touched.add(v.state.doc.lineAt(v.posAtDOM(line)).number);
          else window.touched.add('outside the lines');
        }
      }).observe(v.contentDOM, { childList: true, subtree: true, characterData: true, attributeFilter: ['class'] });
    });
    await page.keyboard.type('x');
    await page.waitForFunction(() => window.touched.size > 0);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await page.evaluate(() => [...window.touched]), [1]);
    await page.close();
  });

  test('copy link makes a link that opens the same script', async () => {
    const page = await openPage();
    await page.setInputFiles('#file', { name: 'a.mrc', mimeType: 'text/plain', buffer: golden('cp1252.mrc') });
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'a.mrc');
    await page.click('#copy-link');
    await page.waitForFunction(() => location.hash.startsWith('#z='));
    const link = await page.evaluate(() => location.href);
    assert.equal(link, await page.inputValue('#link'));
    // The link holds the file's bytes as they were, not UTF-8 made of them.
    const code = new URL(link).hash.slice(3);
    assert.match(code, /^[A-Za-z0-9_-]+$/);
    assert.ok(inflateRawSync(Buffer.from(code, 'base64url')).equals(golden('cp1252.mrc')));
    const again = await openPage(link);
    assert.deepEqual(
      await shownColours(again, '.cm-content', '.cm-line', LINES),
      await shownColours(page, '.cm-content', '.cm-line', LINES),
    );
    await again.close();
    await page.close();
  });

  test('downloads are the native documents', async () => {
    const page = await openPage();
    await page.setInputFiles('#file', { name: 'greet.mrc', mimeType: 'text/plain', buffer: script });
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'greet.mrc');
    for (const [button, args] of [
      ['#save-html', ['-f', 'html', '--title', 'greet.mrc']],
      ['#save-rtf', ['-f', 'rtf']],
      ['#save-irc', ['-f', 'irc']],
    ]) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      const path = join(work, download.suggestedFilename());
      await download.saveAs(path);
      assert.ok(readFileSync(path).equals(nativeOutput(args, script)), button);
    }
    await page.close();
  });

  test('copy as HTML and as text put the native fragment and the text on the clipboard', async () => {
    const page = await openPage();
    await page.setInputFiles('#file', { name: 'greet.mrc', mimeType: 'text/plain', buffer: golden('utf8.mrc') });
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'greet.mrc');
    // What the page's copy handler put on the clipboard, read as the event
    // reaches the window.
    await page.evaluate(() => {
      window.copied = [];
      window.addEventListener('copy', (e) =>
        window.copied.push({ html: e.clipboardData.getData('text/html'), text: e.clipboardData.getData('text/plain') }),
      );
    });
    await page.click('#copy-html');
    await page.click('#copy-text');
    const [html, text] = await page.evaluate(() => window.copied);
    assert.equal(html.html, nativeOutput(['-f', 'html', '--fragment'], golden('utf8.mrc')).toString());
    const shown = await page.evaluate(() => window.kelvaraView.state.doc.toString());
    assert.equal(html.text, shown);
    assert.deepEqual(text, { html: '', text: shown });
    await page.close();
  });

  test('a file dropped on the page is opened', async () => {
    const page = await openPage();
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'dropped.mrc'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [...golden('lines.mrc')]);
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'dropped.mrc');
    const native = await nativePage(golden('lines.mrc'));
    const want = await shownColours(native, 'pre', null, LINES);
    await native.close();
    assert.deepEqual(await shownColours(page, '.cm-content', '.cm-line', LINES), want);
    await page.close();
  });

  test('a file whose read ends after a newer script was opened is not shown over it', async () => {
    const page = await openPage();
    // Files' reads held until the test lets them end.
    await page.evaluate(() => {
      const read = File.prototype.arrayBuffer;
      window.heldReads = [];
      File.prototype.arrayBuffer = function () {
        return new Promise((resolve) =>
          window.heldReads.push(() => {
            const bytes = read.call(this);
            resolve(bytes);
            return bytes;
          }),
        );
      };
    });
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'slow.mrc'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [...golden('lines.mrc')]);
    await page.waitForFunction(() => window.heldReads.length === 1);
    await page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData('text/plain', t);
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    }, 'alias greet echo hi');
    // The dropped file's read ends; the page has done with it once the
    // promises that wait on it have run.
    await page.evaluate(async () => {
      await window.heldReads[0]();
      await new Promise((r) => setTimeout(r));
    });
    assert.equal(await page.textContent('#name'), 'pasted.mrc');
    assert.equal(await page.evaluate(() => window.kelvaraView.state.doc.toString()), 'alias greet echo hi');
    await page.close();
  });

  test('text pasted outside the editor is opened as a script', async () => {
    const page = await openPage();
    await page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData('text/plain', t);
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    }, 'alias greet echo hi');
    await page.waitForFunction(() => document.querySelector('#name').textContent === 'pasted.mrc');
    const native = await nativePage(Buffer.from('alias greet echo hi'));
    const want = await shownColours(native, 'pre', null, 1);
    await native.close();
    assert.deepEqual(await shownColours(page, '.cm-content', '.cm-line', 1), want);
    await page.close();
  });

  test('find and go to line', async () => {
    const page = await openPage(`${PAGE}#z=${base64url(deflateRawSync(script))}`);
    await page.click('.cm-content');
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.cm-search input[name=search]');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+g');
    const input = page.locator('.cm-panel input').first();
    await input.fill('40');
    await input.press('Enter');
    const line = await page.evaluate(() => {
      const { state } = window.kelvaraView;
      return state.doc.lineAt(state.selection.main.head).number;
    });
    assert.equal(line, 40);
    await page.close();
  });

  test('bad input gets a message that says what is wrong', async () => {
    const page = await openPage();
    // The message an action brings, once shown: the page reads files and
    // links asynchronously, so the message comes some time after the
    // action.
    const messageAfter = async (action) => {
      await page.evaluate(() => (document.querySelector('#message').hidden = true));
      await action();
      await page.waitForFunction(() => !document.querySelector('#message').hidden);
      return page.textContent('#message');
    };
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]);
    assert.match(
      await messageAfter(() => page.setInputFiles('#file', { name: 'logo.png', mimeType: 'image/png', buffer: png })),
      /logo\.png is not a text file/,
    );
    const huge = join(work, 'huge.mrc');
    writeFileSync(huge, Buffer.alloc(33 << 20, 0x61));
    assert.match(
      await messageAfter(() => page.setInputFiles('#file', huge)),
      /huge\.mrc is 33\.0 MiB: the page opens scripts of up to 32\.0 MiB/,
    );
    for (const [fragment, why] of [
      ['#z=not*base64', /not base64url/],
      [`#z=${base64url(Buffer.from('plain text, not deflated'))}`, /not DEFLATE data/],
      [`#z=${base64url(deflateRawSync(script)).slice(0, 40)}`, /cut short/],
    ]) {
      assert.match(await messageAfter(() => page.evaluate((f) => (location.hash = f), fragment)), why, fragment);
    }
    await page.close();
  });

  test('the dark page keeps the script colours on its own background', async () => {
    const page = await openPage(`${PAGE}#z=${base64url(deflateRawSync(Buffer.from('alias greet echo hi')))}`);
    const light = await shownColours(page, '.cm-content', '.cm-line', 1);
    await page.click('#theme');
    const dark = await shownColours(page, '.cm-content', '.cm-line', 1);
    const [lightKeyword] = light.styles[0];
    const [darkKeyword] = dark.styles[0];
    assert.equal(darkKeyword.split(' on ')[0], lightKeyword.split(' on ')[0], 'the table colour stays');
    assert.notEqual(darkKeyword.split(' on ')[1], lightKeyword.split(' on ')[1], 'the theme background');
    await page.close();
  });

  test('on a dark system the page starts in the dark colours, unless the reader chose others', async () => {
    const url = `${PAGE}#z=${base64url(deflateRawSync(Buffer.from('alias greet { if ($1) echo %x }')))}`;
    const shownIn = async (scheme, stored) => {
      const page = await browser.context.newPage();
      await page.emulateMedia({ colorScheme: scheme });
      await page.goto(url);
      await page.waitForSelector('body[data-ready="true"]');
      if (stored !== undefined) {
        await page.evaluate((v) => (v === null ? localStorage.removeItem('kelvara-colours') : localStorage.setItem('kelvara-colours', v)), stored);
        await page.reload();
        await page.waitForSelector('body[data-ready="true"]');
      }
      const shown = { menu: await page.inputValue('#colours'), colours: await shownColours(page, '.cm-content', '.cm-line', 1) };
      await page.close();
      return shown;
    };
    const engine = await shownIn('light', null);
    assert.equal(engine.menu, 'light');
    const dark = await shownIn('dark', null);
    assert.equal(dark.menu, 'dark');
    const chosen = await shownIn('light', 'dark');
    assert.deepEqual(dark.colours, chosen.colours, "the renderer's dark theme");
    assert.notDeepEqual(dark.colours, engine.colours);
    // A choice of the reader's wins, the engine's colours too; a stored
    // value that names no theme (a key of every object among them) is no
    // choice.
    for (const [stored, menu] of [['light', 'light'], ['high-contrast', 'high-contrast'], ['constructor', 'dark'], ['__proto__', 'dark']])
      assert.equal((await shownIn('dark', stored)).menu, menu, stored);
    // Starting dark chose nothing: the system's light look comes back.
    assert.equal((await shownIn('light', null)).menu, 'light');
  });

  test("the colour themes are kelvara-render's", async () => {
    const page = await openPage(`${PAGE}#z=${base64url(deflateRawSync(Buffer.from('alias greet { if ($1) echo %x }')))}`);
    const rgb = (hex) => `rgb(${[1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16)).join(', ')})`;
    const engine = await shownColours(page, '.cm-content', '.cm-line', 1);
    for (const theme of ['dark', 'high-contrast', 'light']) {
      await page.selectOption('#colours', theme);
      const shown = await shownColours(page, '.cm-content', '.cm-line', 1);
      const css = runNative(['--no-config', '--print-css', `--theme=${theme}`]).stdout.toString();
      const rule = (name) => css.match(new RegExp(`^\\.kv-${name}\\{color:(#\\w+)(;font-weight:bold)?`, 'm'));
      const [, text, back] = css.match(/^pre\.kv-pre\{color:(#\w+);background:(#\w+)\}/m);
      // The colour, background and weight of the first character of a word.
      const at = (word) => shown.styles[0][shown.text[0].indexOf(word)];
      for (const [ch, name] of [['alias', 'alias'], ['greet', 'alias-name'], ['if', 'keyword'], ['$1', 'ident'], ['%x', 'var']]) {
        const [, colour, bold] = rule(name);
        if (theme === 'light') {
          assert.equal(at(ch), engine.styles[0][engine.text[0].indexOf(ch)], `${theme} ${name}`);
        } else {
          assert.equal(at(ch), `${rgb(colour)} on ${rgb(back)} ${bold ? '700' : '400'} normal`, `${theme} ${name}`);
        }
      }
      if (theme !== 'light') assert.equal(at('{'), `${rgb(text)} on ${rgb(back)} 400 normal`, `${theme} text`);
    }
    await page.close();
  });

  test('a stored colour choice that is not a theme leaves the engine colours', async () => {
    // Names that a plain object holds by its prototype among them.
    for (const [stored, shown] of [
      ['constructor', 'light'],
      ['toString', 'light'],
      ['__proto__', 'light'],
      ['hasOwnProperty', 'light'],
      ['sepia', 'light'],
      ['high-contrast', 'high-contrast'],
    ]) {
      const page = await browser.context.newPage();
      await page.addInitScript((v) => localStorage.setItem('kelvara-colours', v), stored);
      await page.goto(PAGE);
      await page.waitForSelector('body[data-ready="true"]', { timeout: 10000 });
      assert.equal(await page.inputValue('#colours'), shown, stored);
      await page.evaluate(() => localStorage.removeItem('kelvara-colours'));
      await page.close();
    }
  });

  test('the page makes no network request', () => {
    // Every request of the tests above: the page itself, and what it made
    // of its own data.
    const outside = browser.requests.filter((u) => !/^(file|data|blob):/.test(u));
    assert.deepEqual(outside, []);
  });
});

test('the static folder, served, shows the same colours', async () => {
  const site = new URL('site/', DIST);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = createServer((req, res) => {
    const name = req.url === '/' ? 'index.html' : req.url.slice(1).split(/[?#]/)[0];
    try {
      const body = readFileSync(new URL(name, site));
      res.writeHead(200, { 'content-type': types[name.slice(name.lastIndexOf('.'))] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  try {
    const page = await openPage(`http://127.0.0.1:${server.address().port}/#z=${base64url(deflateRawSync(script))}`);
    await assertColoursAsNative(page, script);
    await page.close();
  } finally {
    server.close();
  }
});
