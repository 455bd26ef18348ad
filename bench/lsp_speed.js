// kelvara-lsp's speed on real-shaped scripts, through the protocol client
// library (installed in tests/lsp by `npm ci --prefix tests/lsp`):
//   node bench/lsp_speed.js KELVARA_LSP KELVARA_GEN [ROUNDS]
// Prints, for the largest script of a generated folder of 400 real-shaped
// scripts: the round trip of semantic tokens full, of full/delta after a
// one-character edit (the edit's notification included), the time to index
// the folder for workspace symbols, and the server's peak memory against
// the bytes of its open documents. Medians and the spread of ROUNDS
// (default 25) round trips, and the server's CPU time per request.
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const { spawn, execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const modules = path.join(__dirname, '..', 'tests', 'lsp', 'node_modules');
const rpc = require(path.join(modules, 'vscode-jsonrpc', 'node'));
const proto = require(path.join(modules, 'vscode-languageserver-protocol'));

const [lspBin, genBin, roundsArg] = process.argv.slice(2);
if (!lspBin || !genBin) {
  console.error('usage: node bench/lsp_speed.js KELVARA_LSP KELVARA_GEN [ROUNDS]');
  process.exit(2);
}
const rounds = +(roundsArg || 25);

const now = () => Number(process.hrtime.bigint()) / 1e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;
const kib = (line) => +line.split(/\s+/)[1];

// The CPU time the process has used, in ms (clock ticks of 10 ms): on a
// loaded machine a round trip waits for a core, CPU time does not.
function cpuMs(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (+fields[11] + +fields[12]) * 10;
}

function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n');
  const get = (name) => kib(status.find((l) => l.startsWith(name)));
  return { rss: get('VmRSS:'), peak: get('VmHWM:') };
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-lsp-bench-'));
  try {
    execFileSync(genBin, ['--profile', 'real', '--dir', dir, '--count', '400', '--seed', '1']);
    const files = fs.readdirSync(dir).map((f) => path.join(dir, f));
    const largest = files.reduce((a, b) => (fs.statSync(a).size >= fs.statSync(b).size ? a : b));
    const folderBytes = files.reduce((n, f) => n + fs.statSync(f).size, 0);

    const proc = spawn(lspBin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    const conn = proto.createProtocolConnection(new rpc.StreamMessageReader(proc.stdout),
      new rpc.StreamMessageWriter(proc.stdin));
    conn.listen();
    const base = memory(proc.pid);
    await conn.sendRequest(proto.InitializeRequest.type,
      { processId: process.pid, rootUri: pathToFileURL(dir).href, capabilities: {}, workspaceFolders: null });
    // The folder is indexed on `initialized`; the next request is answered after it.
    let t = now();
    conn.sendNotification(proto.InitializedNotification.type, {});
    // A query that matches little: the time is the index's, not a long answer's.
    const found = await conn.sendRequest(proto.WorkspaceSymbolRequest.type, { query: 'on 1:' });
    const indexMs = now() - t;

    const bytes = fs.readFileSync(largest);
    let text;
    try { text = new TextDecoder('utf-8', { fatal: true }).decode(bytes); } catch { text = bytes.toString('latin1'); }
    const uri = pathToFileURL(largest).href;
    conn.sendNotification(proto.DidOpenTextDocumentNotification.type,
      { textDocument: { uri, languageId: 'mrc', version: 1, text } });

    const full = [];
    let result;
    let cpu = cpuMs(proc.pid);
    for (let k = 0; k < rounds; k++) {
      t = now();
      result = await conn.sendRequest(proto.SemanticTokensRequest.type, { textDocument: { uri } });
      full.push(now() - t);
    }
    const fullCpu = (cpuMs(proc.pid) - cpu) / rounds;
    cpu = cpuMs(proc.pid);
    const delta = [];
    const line = Math.floor(text.split('\n').length / 2);
    for (let k = 0; k < rounds; k++) {
      t = now();
      const change = k % 2 === 0
        ? { range: { start: { line, character: 0 }, end: { line, character: 0 } }, text: 'x' }
        : { range: { start: { line, character: 0 }, end: { line, character: 1 } }, text: '' };
      conn.sendNotification(proto.DidChangeTextDocumentNotification.type,
        { textDocument: { uri, version: k + 2 }, contentChanges: [change] });
      result = await conn.sendRequest(proto.SemanticTokensDeltaRequest.type,
        { textDocument: { uri }, previousResultId: result.resultId });
      delta.push(now() - t);
    }
    const deltaCpu = (cpuMs(proc.pid) - cpu) / rounds;
    const mem = memory(proc.pid);
    await conn.sendRequest(proto.ShutdownRequest.type);
    conn.sendNotification(proto.ExitNotification.type);

    const openBytes = Buffer.byteLength(text, 'utf8');
    const limitKib = (20 * openBytes) / 1024 + 30 * 1024;
    console.log(`script: ${path.basename(largest)}, ${(bytes.length / 1024).toFixed(0)} KiB, ${result.edits ? 'delta' : 'full'} answers`);
    console.log(`semantic tokens full:          median ${median(full).toFixed(1)} ms (${spread(full)}) over ${rounds}, ` +
      `server CPU ${fullCpu.toFixed(1)} ms each`);
    console.log(`one-character edit + delta:    median ${median(delta).toFixed(1)} ms (${spread(delta)}) over ${rounds}, ` +
      `server CPU ${deltaCpu.toFixed(1)} ms each`);
    console.log(`workspace of ${files.length} scripts (${(folderBytes / 1048576).toFixed(1)} MiB) indexed: ${indexMs.toFixed(0)} ms (${found.length} symbols match "on 1:")`);
    console.log(`memory: peak ${(mem.peak / 1024).toFixed(1)} MiB (at start ${(base.rss / 1024).toFixed(1)} MiB); ` +
      `limit 20 B per open byte + 30 MiB = ${(limitKib / 1024).toFixed(1)} MiB`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
})();
