// kelvara-lsp on one large real-shaped document, as an editor opens it:
//   node bench/lsp_large.js KELVARA_LSP KELVARA_GEN [MEGABYTES] [ROUNDS]
// Generates a script of MEGABYTES (10^6 bytes, default 60) with kelvara-gen, then, in a
// fresh server each round (default 3), opens it (didOpen, diagnostics
// included) and asks for its semantic tokens, then for its symbols. Prints
// the time from the open to the tokens' answer, to the symbols' answer, and
// the server's peak memory (VmHWM) per byte of the document: each round's
// figures, then their median.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');

const [lspBin, genBin, mbArg, roundsArg] = process.argv.slice(2);
if (!lspBin || !genBin) {
  console.error('usage: node bench/lsp_large.js KELVARA_LSP KELVARA_GEN [MEGABYTES] [ROUNDS]');
  process.exit(2);
}
const megabytes = +(mbArg || 60);
const rounds = +(roundsArg || 3);

const frame = (obj) => {
  const body = Buffer.from(JSON.stringify(obj), 'utf8');
  return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
};
const now = () => Number(process.hrtime.bigint()) / 1e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// One server: send(obj), answer(id) resolves with the answer to request id
// (other messages are passed over), peakKiB() reads its VmHWM.
function server() {
  const proc = spawn(lspBin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let chunks = [];
  let size = 0;
  const waiting = new Map();
  let bodyLeft = -1;
  // Chunks are joined only once a whole header or body is in: a whole
  // document's tokens come in thousands of chunks.
  proc.stdout.on('data', (d) => {
    chunks.push(d);
    size += d.length;
    for (;;) {
      if (bodyLeft < 0) {
        const buf = Buffer.concat(chunks);
        const end = buf.indexOf('\r\n\r\n');
        if (end < 0) { chunks = [buf]; return; }
        bodyLeft = +/Content-Length: (\d+)/.exec(buf.subarray(0, end).toString())[1];
        chunks = [buf.subarray(end + 4)];
        size = chunks[0].length;
      }
      if (size < bodyLeft) return;
      const buf = Buffer.concat(chunks);
      const head = buf.subarray(0, Math.min(bodyLeft, 4096)).toString();
      const length = bodyLeft;
      chunks = [buf.subarray(bodyLeft)];
      size = chunks[0].length;
      bodyLeft = -1;
      const m = /"id":("?\w+"?)/.exec(head);
      if (m && waiting.has(JSON.parse(m[1]))) waiting.get(JSON.parse(m[1]))(length);
    }
  });
  return {
    proc,
    send: (obj) => proc.stdin.write(frame(obj)),
    answer: (id) => new Promise((resolve) => waiting.set(id, resolve)),
    peakKiB: () => +/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${proc.pid}/status`, 'utf8'))[1],
  };
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-lsp-large-'));
  try {
    const file = path.join(dir, 'large.mrc');
    execFileSync(genBin, ['--profile', 'real', '--seed', '1', '--size', `${Math.round(megabytes * 1e6)}`, '--out', file]);
    const bytes = fs.readFileSync(file);
    let text;
    try { text = new TextDecoder('utf-8', { fatal: true }).decode(bytes); } catch { text = bytes.toString('latin1'); }
    const docBytes = Buffer.byteLength(text, 'utf8');
    const uri = 'file:///large.mrc';
    const tokensMs = [], symbolsMs = [], perByte = [];
    for (let round = 0; round < rounds; round++) {
      const s = server();
      s.send({ jsonrpc: '2.0', id: 0, method: 'initialize', params: { processId: null, rootUri: null, capabilities: {} } });
      await s.answer(0);
      s.send({ jsonrpc: '2.0', method: 'initialized', params: {} });
      const t = now();
      s.send({ jsonrpc: '2.0', method: 'textDocument/didOpen',
        params: { textDocument: { uri, languageId: 'mrc', version: 1, text } } });
      s.send({ jsonrpc: '2.0', id: 1, method: 'textDocument/semanticTokens/full', params: { textDocument: { uri } } });
      const tokenBytes = await s.answer(1);
      tokensMs.push(now() - t);
      s.send({ jsonrpc: '2.0', id: 2, method: 'textDocument/documentSymbol', params: { textDocument: { uri } } });
      await s.answer(2);
      symbolsMs.push(now() - t);
      perByte.push(s.peakKiB() * 1024 / docBytes);
      console.log(`round ${round + 1}: tokens ${(tokensMs[round] / 1000).toFixed(2)} s (${(tokenBytes / 1e6).toFixed(1)} MB), ` +
        `symbols ${(symbolsMs[round] / 1000).toFixed(2)} s, peak ${(s.peakKiB() / 1024).toFixed(0)} MiB = ` +
        `${perByte[round].toFixed(1)} bytes per byte`);
      s.proc.kill();
      await new Promise((resolve) => s.proc.on('exit', resolve));
    }
    console.log(`document: ${(docBytes / 1e6).toFixed(1)} MB; median: open to tokens ${(median(tokensMs) / 1000).toFixed(2)} s, ` +
      `to symbols ${(median(symbolsMs) / 1000).toFixed(2)} s, peak ${median(perByte).toFixed(1)} bytes per byte`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
})();
