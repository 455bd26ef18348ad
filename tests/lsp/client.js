// Starts kelvara-lsp and talks to it through the reference client library;
// reads the renderer's colours of a script for comparison.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const rpc = require('vscode-jsonrpc/node');
const proto = require('vscode-languageserver-protocol');

const LSP = process.env.KELVARA_LSP;
const RENDER = process.env.KELVARA_RENDER;
const GEN = process.env.KELVARA_GEN;
const DEFAULT_COLOUR = '000000';
if (!LSP || !RENDER || !GEN) throw new Error('KELVARA_LSP, KELVARA_RENDER and KELVARA_GEN name the programs');

// A started server: conn (a protocol connection), the legend, the last
// diagnostics of each URI, and close() which shuts it down and gives its
// exit code.
async function startServer({ encodings, initializationOptions, rootUri = null, args = [] } = {}) {
  const proc = spawn(LSP, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  const conn = proto.createProtocolConnection(new rpc.StreamMessageReader(proc.stdout),
    new rpc.StreamMessageWriter(proc.stdin));
  const diagnostics = new Map();
  const waiters = [];
  conn.onNotification(proto.PublishDiagnosticsNotification.type, (p) => {
    diagnostics.set(p.uri, p);
    for (const w of waiters.splice(0)) w();
  });
  conn.listen();
  const capabilities = {};
  if (encodings) capabilities.general = { positionEncodings: encodings };
  const init = await conn.sendRequest(proto.InitializeRequest.type,
    { processId: process.pid, rootUri, capabilities, initializationOptions, workspaceFolders: null });
  conn.sendNotification(proto.InitializedNotification.type, {});
  return {
    conn, proc, init, diagnostics, exited,
    legend: init.capabilities.semanticTokensProvider.legend,
    // Resolves once diagnostics for uri at version have come.
    async diagnosticsOf(uri, version) {
      while (!(diagnostics.has(uri) && diagnostics.get(uri).version === version))
        await new Promise((resolve) => waiters.push(resolve));
      return diagnostics.get(uri).diagnostics;
    },
    async close() {
      await conn.sendRequest(proto.ShutdownRequest.type);
      conn.sendNotification(proto.ExitNotification.type);
      const code = await exited;
      conn.dispose();
      return code;
    },
  };
}

function open(server, uri, text, version = 1) {
  server.conn.sendNotification(proto.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'mrc', version, text } });
}

// Windows-1252's characters for 0x80-0x9F (the five it leaves undefined
// stand for the control characters of the same value); written out because
// Node's decoder of that name may be built without the table.
const CP1252_HIGH = [
  0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
  0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178,
];
const cp1252 = (b) => String.fromCharCode(b >= 0x80 && b < 0xA0 ? CP1252_HIGH[b - 0x80] : b);

// A file's text as an editor decodes it: UTF-8 when it is valid UTF-8, else
// Windows-1252; a byte-order mark is kept as a character. With each
// character's byte length in the file.
function decodeFile(bytes) {
  try {
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
    const widths = [];
    for (const ch of text) {
      const cp = ch.codePointAt(0);
      widths.push(cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4);
    }
    return { text, widths, utf8: true };
  } catch {
    const text = Array.from(bytes, cp1252).join('');
    return { text, widths: Array.from(text, () => 1), utf8: false };
  }
}

// The renderer's text colour of every character of the file at path that is
// not a line end (the text as decodeFile gives it), as [line][UTF-16 index] (line ends as the protocol counts
// them: LF, CR LF, CR).
function renderedColours(file) {
  const bytes = fs.readFileSync(file);
  const runs = execFileSync(RENDER, ['--format', 'runs', file], { maxBuffer: 1 << 30 }).toString()
    .trim().split('\n').filter((l) => l).map((l) => l.split(' '));
  const colourAt = (pos) => {  // runs are in order: a binary search
    let lo = 0, hi = runs.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (pos < +runs[mid][0]) hi = mid - 1;
      else if (pos >= +runs[mid][1]) lo = mid + 1;
      else return runs[mid][2];
    }
    return DEFAULT_COLOUR;  // past the shown text (after a NUL)
  };
  const { text, widths, utf8 } = decodeFile(bytes);
  const lines = [[]];
  let pos = 0;  // in the loaded text, where every line end is CR LF
  let k = 0;    // character index in text
  let u = 0;    // UTF-16 index in text
  // The loader leaves a leading byte-order mark out: no colour of its own.
  if (utf8 && text.charCodeAt(0) === 0xFEFF) {
    lines[0].push(DEFAULT_COLOUR);
    k = u = 1;
  }
  while (u < text.length) {
    const ch = text.codePointAt(u);
    const len = ch > 0xFFFF ? 2 : 1;
    if (ch === 0x0D || ch === 0x0A) {
      const crlf = ch === 0x0D && text.charCodeAt(u + 1) === 0x0A;
      lines.push([]);
      pos += 2;
      k += crlf ? 2 : 1;
      u += crlf ? 2 : 1;
      continue;
    }
    const c = colourAt(pos);
    const line = lines[lines.length - 1];
    for (let m = 0; m < len; m++) line.push(c);
    pos += widths[k];
    k++;
    u += len;
  }
  return { text, lines };
}

// The text colour each semantic token gives, as [line][UTF-16 index], from
// the tokens' data, the legend and the engine's colour of each category;
// default text is the default colour. Throws when two tokens of one type
// touch (a run of one category split in two) or overlap.
function tokenColours(text, data, legend, categoryColour) {
  const lineTexts = text.split(/\r\n|\r|\n/);
  const lines = lineTexts.map((t) => Array(t.length).fill(DEFAULT_COLOUR));
  let line = 0, start = 0, prevEnd = -1, prevType = -1;
  for (let k = 0; k < data.length; k += 5) {
    if (data[k] !== 0) { line += data[k]; start = 0; prevEnd = -1; prevType = -1; }
    start += data[k + 1];
    const type = legend.tokenTypes[data[k + 3]];
    if (start < prevEnd) throw new Error(`tokens overlap on line ${line}`);
    if (start === prevEnd && data[k + 3] === prevType) throw new Error(`a run is split on line ${line} at ${start}`);
    for (let c = start; c < start + data[k + 2]; c++) {
      if (c >= lines[line].length) throw new Error(`a token passes the end of line ${line}`);
      lines[line][c] = categoryColour[type];
    }
    prevEnd = start + data[k + 2];
    prevType = data[k + 3];
  }
  return lines;
}
// Applies semantic token edits to data, as a client does.
function applyEdits(data, edits) {
  const out = data.slice();
  for (const e of [...edits].sort((a, b) => b.start - a.start)) out.splice(e.start, e.deleteCount, ...(e.data || []));
  return out;
}

function generate(dir, count, seed) {
  fs.mkdirSync(dir, { recursive: true });
  execFileSync(GEN, ['--profile', 'real', '--dir', dir, '--count', String(count), '--seed', String(seed)]);
  return fs.readdirSync(dir).filter((f) => f.endsWith('.mrc')).sort().map((f) => path.join(dir, f));
}

module.exports = { startServer, open, decodeFile, renderedColours, tokenColours, applyEdits, generate, proto, rpc,
  DEFAULT_COLOUR };
