// Semantic tokens against the renderer's colours, character by character.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { execFileSync } = require('node:child_process');
const c = require('./client');

const GOLDEN = path.join(__dirname, '..', 'render', 'golden');
// The engine's text colour of each category, by the legend's type names.
const CATEGORY_COLOUR = {
  macro: '0000FC', variable: 'FF0000', window: 'FF00FF', method: '00FC00', label: '00FFFF', eventKeyword: 'FC7F00',
  event: '9C009C', parameter: '7F0000', comment: '009300', string: 'ABD3AD', keyword: '000078',
  dialogKeyword: 'FC7F00', menuKeyword: 'FC7F00', aliasKeyword: 'FC7F00', class: '9C009C', namespace: '9C009C',
  function: '9C009C', rawKeyword: 'FC7F00', ctcpKeyword: 'FC7F00',
};

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-lsp-tokens-'));
test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

async function fullTokens(server, uri) {
  return server.conn.sendRequest(c.proto.SemanticTokensRequest.type, { textDocument: { uri } });
}

// The first character where two colourings differ, as a message, or null.
function firstDifference(want, got) {
  for (let l = 0; l < Math.max(want.length, got.length); l++) {
    const a = want[l] || [], b = got[l] || [];
    for (let k = 0; k < Math.max(a.length, b.length); k++)
      if (a[k] !== b[k]) return `line ${l} character ${k}: renderer ${a[k]}, server ${b[k]}`;
  }
  return null;
}

// Tokens given in UTF-8 columns, moved to UTF-16 columns of the same text.
function utf8ToUtf16(text, data) {
  const lines = text.split(/\r\n|\r|\n/);
  const out = [];
  let line = 0, start8 = 0, prev16 = 0;
  for (let k = 0; k < data.length; k += 5) {
    if (data[k] !== 0) { line += data[k]; start8 = 0; prev16 = 0; }
    start8 += data[k + 1];
    const bytes = Buffer.from(lines[line], 'utf8');
    const s16 = bytes.subarray(0, start8).toString('utf8').length;
    const e16 = bytes.subarray(0, start8 + data[k + 2]).toString('utf8').length;
    out.push(data[k], data[k] !== 0 ? s16 : s16 - prev16, e16 - s16, data[k + 3], data[k + 4]);
    prev16 = s16;
  }
  return out;
}

test('semantic tokens colour every character as the renderer does', async (t) => {
  const files = [
    ...fs.readdirSync(GOLDEN).filter((f) => f.endsWith('.mrc')).map((f) => path.join(GOLDEN, f)),
    ...c.generate(path.join(tmp, 'gen'), 10, 2300),
  ];
  for (const encodings of [undefined, ['utf-8', 'utf-16']]) {
    const server = await c.startServer({ encodings });
    assert.strictEqual(server.init.capabilities.positionEncoding, encodings ? 'utf-8' : 'utf-16');
    for (const file of files) {
      await t.test(`${path.basename(file)} ${encodings ? 'utf-8' : 'utf-16'}`, async () => {
        const want = c.renderedColours(file);
        const uri = pathToFileURL(file).href;
        c.open(server, uri, want.text);
        let { data } = await fullTokens(server, uri);
        if (encodings) data = utf8ToUtf16(want.text, data);
        const got = c.tokenColours(want.text, data, server.legend, CATEGORY_COLOUR);
        assert.strictEqual(firstDifference(want.lines, got), null);
        // Most editors give the text without its byte-order mark.
        if (want.text.startsWith('\uFEFF')) {
          const bare = want.text.slice(1);
          c.open(server, `${uri}-without-mark`, bare);
          let bareData = (await fullTokens(server, `${uri}-without-mark`)).data;
          if (encodings) bareData = utf8ToUtf16(bare, bareData);
          const wantBare = [want.lines[0].slice(1), ...want.lines.slice(1)];
          assert.strictEqual(firstDifference(wantBare, c.tokenColours(bare, bareData, server.legend, CATEGORY_COLOUR)), null);
        }
      });
    }
    assert.strictEqual(await server.close(), 0);
  }
});

test('LF, CR LF and lone CR line ends give the colours of the loaded file', async (t) => {
  const server = await c.startServer();
  const base = fs.readFileSync(path.join(GOLDEN, 'lines.mrc')).toString('latin1').replace(/\r\n|\r|\n/g, '\n');
  const cases = [['lf', '\n'], ['crlf', '\r\n'], ['cr', '\r'], ['mixed', null]];
  let first = null;
  for (const [name, end] of cases) {
    await t.test(name, async () => {
      const lines = base.split('\n');
      const text = end ? lines.join(end) : lines.map((l, k) => l + ['\n', '\r\n', '\r'][k % 3]).join('');
      const file = path.join(tmp, `lines-${name}.mrc`);
      fs.writeFileSync(file, Buffer.from(text, 'latin1'));
      const want = c.renderedColours(file);
      const uri = pathToFileURL(file).href;
      c.open(server, uri, want.text);
      const { data } = await fullTokens(server, uri);
      assert.strictEqual(firstDifference(want.lines, c.tokenColours(want.text, data, server.legend, CATEGORY_COLOUR)), null);
      if (first === null) first = data;
      else assert.deepStrictEqual(data, first, 'the same tokens whatever the line ends');
    });
  }
  await server.close();
});

test('a Windows-1252 file decoded by the editor colours as the file itself', async () => {
  // Bytes that are not UTF-8: the editor shows them as Windows-1252.
  const file = path.join(tmp, 'cp1252-edge.mrc');
  fs.writeFileSync(file, Buffer.from([
    ...Buffer.from('alias caf'), 0xE9, ...Buffer.from(' {\r\n  echo -a '), 0x80, 0x93, 0x9D,
    ...Buffer.from(' $r'), 0xE9, ...Buffer.from('p ; '), 0xFF, ...Buffer.from('\r\n}\r\n'),
  ]));
  const want = c.renderedColours(file);
  assert.ok(want.text.includes('café') && want.text.includes('€“'));
  const server = await c.startServer();
  const uri = pathToFileURL(file).href;
  c.open(server, uri, want.text);
  const { data } = await fullTokens(server, uri);
  assert.strictEqual(firstDifference(want.lines, c.tokenColours(want.text, data, server.legend, CATEGORY_COLOUR)), null);
  await server.close();
});

test('after each incremental edit, the delta applied by the client equals a fresh full result and the renderer', async (t) => {
  const [file] = c.generate(path.join(tmp, 'edit'), 1, 4100);
  let text = c.decodeFile(fs.readFileSync(file)).text;
  const server = await c.startServer();
  const uri = pathToFileURL(path.join(tmp, 'edited.mrc')).href;
  c.open(server, uri, text);
  let { resultId, data } = await fullTokens(server, uri);
  const lineCount = () => text.split(/\r\n|\r|\n/).length;
  // Offsets of a position in text (UTF-16, as JavaScript strings count).
  const offset = (line, ch) => {
    const re = /\r\n|\r|\n/g;
    let at = 0;
    for (let l = 0; l < line; l++) { const m = re.exec(text); if (!m) return text.length; at = m.index + m[0].length; }
    return at + ch;
  };
  const mid = () => Math.floor(lineCount() / 2);
  const edits = [
    ['type a character', () => ({ range: [mid(), 2, mid(), 2], text: 'x' })],
    ['open a brace that stays open', () => ({ range: [1, 0, 1, 0], text: 'alias broken {\r\n' })],
    ['delete across lines', () => ({ range: [mid(), 0, mid() + 3, 0], text: '' })],
    ['insert lines with LF ends', () => ({ range: [3, 0, 3, 0], text: 'on *:TEXT:*:#:{\n  echo -a $1 %x\n}\n' })],
    ['an astral character and a comment', () => ({ range: [2, 0, 2, 0], text: '; 😀 note\r' })],
    ['split a CR LF', () => ({ range: [0, 1_000_000, 0, 1_000_000], text: 'echo' })],
    ['replace the whole text', () => ({ text: 'menu channel {\n  Item:/echo $chan\n}\n' })],
  ];
  let version = 1;
  for (const [name, edit] of edits) {
    await t.test(name, async () => {
      const e = edit();
      if (e.range) {
        const [l0, c0, l1, c1] = e.range;
        const lines = text.split(/\r\n|\r|\n/);
        const clamp = (l, ch) => (l < lines.length ? Math.min(ch, lines[l].length) : 0);
        const from = offset(l0, clamp(l0, c0)), to = offset(l1, clamp(l1, c1));
        text = text.slice(0, from) + e.text + text.slice(to);
        server.conn.sendNotification(c.proto.DidChangeTextDocumentNotification.type, {
          textDocument: { uri, version: ++version },
          contentChanges: [{ range: { start: { line: l0, character: c0 }, end: { line: l1, character: c1 } }, text: e.text }],
        });
      } else {
        text = e.text;
        server.conn.sendNotification(c.proto.DidChangeTextDocumentNotification.type,
          { textDocument: { uri, version: ++version }, contentChanges: [{ text: e.text }] });
      }
      const delta = await server.conn.sendRequest(c.proto.SemanticTokensDeltaRequest.type,
        { textDocument: { uri }, previousResultId: resultId });
      assert.ok(delta.edits, 'a delta to the previous result');
      data = c.applyEdits(data, delta.edits);
      resultId = delta.resultId;
      const fresh = await fullTokens(server, uri);
      assert.deepStrictEqual(data, fresh.data);
      resultId = fresh.resultId;
      const edited = path.join(tmp, 'edited.mrc');
      fs.writeFileSync(edited, Buffer.from(text, 'utf8'));
      const want = c.renderedColours(edited);
      assert.strictEqual(want.text, text);
      assert.strictEqual(firstDifference(want.lines, c.tokenColours(text, data, server.legend, CATEGORY_COLOUR)), null);
    });
  }
  await server.close();
});

test('a range gives the full result\'s tokens of its lines', async () => {
  const file = path.join(GOLDEN, 'utf8.mrc');
  const { text } = c.decodeFile(fs.readFileSync(file));
  const server = await c.startServer();
  const uri = pathToFileURL(file).href;
  c.open(server, uri, text);
  const { data } = await fullTokens(server, uri);
  // Absolute tokens of the full result, by line.
  const tokens = [];
  let line = 0, start = 0;
  for (let k = 0; k < data.length; k += 5) {
    if (data[k]) { line += data[k]; start = 0; }
    start += data[k + 1];
    tokens.push([line, start, ...data.slice(k + 2, k + 5)]);
  }
  const lastLine = tokens[tokens.length - 1][0];
  for (const [from, to] of [[0, 0], [2, 5], [Math.max(lastLine - 3, 0), lastLine + 10]]) {
    const r = await server.conn.sendRequest(c.proto.SemanticTokensRangeRequest.type,
      { textDocument: { uri }, range: { start: { line: from, character: 0 }, end: { line: to, character: 9999 } } });
    const got = [];
    line = 0; start = 0;
    for (let k = 0; k < r.data.length; k += 5) {
      if (r.data[k]) { line += r.data[k]; start = 0; }
      start += r.data[k + 1];
      got.push([line, start, ...r.data.slice(k + 2, k + 5)]);
    }
    assert.deepStrictEqual(got, tokens.filter((x) => x[0] >= from && x[0] <= to), `lines ${from}-${to}`);
  }
  await server.close();
});

test('a request cancelled while a long script is coloured is answered RequestCancelled, and the server goes on', async () => {
  const file = path.join(tmp, 'long.mrc');
  execFileSync(process.env.KELVARA_GEN, ['--profile', 'real', '--seed', '2600', '--size', '1M', '--out', file]);
  const want = c.renderedColours(file);
  // Without diagnostics an open does not colour: the request does.
  const server = await c.startServer({ initializationOptions: { diagnostics: false } });
  const uri = pathToFileURL(file).href;
  c.open(server, uri, want.text);
  for (const type of [c.proto.SemanticTokensRequest.type, c.proto.DocumentSymbolRequest.type]) {
    const source = new c.rpc.CancellationTokenSource();
    const cancelled = server.conn.sendRequest(type, { textDocument: { uri } }, source.token);
    source.cancel();
    await assert.rejects(cancelled, (e) => e.code === c.proto.LSPErrorCodes.RequestCancelled);
  }
  const { data } = await fullTokens(server, uri);
  assert.strictEqual(firstDifference(want.lines, c.tokenColours(want.text, data, server.legend, CATEGORY_COLOUR)), null);
  assert.strictEqual(await server.close(), 0);
});
