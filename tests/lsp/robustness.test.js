// Protocol abuses, as raw bytes: the answer to each, and the server's state
// after it (shown by a probe request, answered or refused as that state
// should).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawn, spawnSync } = require('node:child_process');

const LSP = process.env.KELVARA_LSP;
const frame = (obj) => {
  const body = Buffer.isBuffer(obj) ? obj : Buffer.from(typeof obj === 'string' ? obj : JSON.stringify(obj), 'utf8');
  return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
};
const request = (id, method, params = {}) => frame({ jsonrpc: '2.0', id, method, params });
const notify = (method, params = {}) => frame({ jsonrpc: '2.0', method, params });
const INIT = request(0, 'initialize', { processId: null, rootUri: null, capabilities: {} });
const PROBE_ID = 'probe';
const PROBE = request(PROBE_ID, 'workspace/symbol', { query: '' });

// A server on raw pipes: send(bytes), until(pred) resolves with the
// messages read up to the first one pred accepts, exit resolves with the
// exit code.
// With limitKiB, the server runs under that limit of its address space
// (ulimit -v).
function rawServer(args = [], limitKiB = 0) {
  const proc = limitKiB
    ? spawn('bash', ['-c', `ulimit -v ${limitKiB} && exec "$0" "$@"`, LSP, ...args], { stdio: ['pipe', 'pipe', 'ignore'] })
    : spawn(LSP, args, { stdio: ['pipe', 'pipe', 'ignore'] });
  proc.stdin.on('error', () => {});
  let buf = Buffer.alloc(0);
  const messages = [];
  let wake = null;
  proc.stdout.on('data', (d) => {
    buf = Buffer.concat([buf, d]);
    for (;;) {
      const end = buf.indexOf('\r\n\r\n');
      if (end < 0) break;
      const m = /Content-Length: (\d+)/.exec(buf.subarray(0, end).toString());
      const len = +m[1];
      if (buf.length < end + 4 + len) break;
      messages.push(JSON.parse(buf.subarray(end + 4, end + 4 + len).toString()));
      buf = buf.subarray(end + 4 + len);
    }
    if (wake) wake();
  });
  const exit = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  return {
    proc, exit,
    send: (bytes) => proc.stdin.write(bytes),
    async until(pred) {
      for (;;) {
        const k = messages.findIndex(pred);
        if (k >= 0) return messages.splice(0, k + 1);
        await Promise.race([new Promise((resolve) => { wake = resolve; }), exit.then(() => { throw new Error('the server ended'); })]);
      }
    },
  };
}

const codeOf = (m) => (m.error ? m.error.code : m.result !== undefined ? 'result' : m.method);
const BIG = 'alias big {\r\n' + '  echo -a $me %x @w | if (1) { halt }\r\n'.repeat(60000) + '}\r\n';

// Each row: the state the server is put in first, the bytes sent, the
// answers they get (error codes, 'result', or notification methods), what
// the probe gets afterwards, and the server's arguments.
const rows = [
  ['a request before initialize', 'fresh', [request(1, 'textDocument/documentSymbol', {})], [-32002], -32002],
  ['a notification before initialize is dropped', 'fresh',
    [notify('textDocument/didOpen', { textDocument: { uri: 'file:///x.mrc', version: 1, text: 'alias x {' } })], [], -32002],
  ['an unknown method', 'ready', [request(1, 'textDocument/hover', {})], [-32601], 'result'],
  ['an unknown notification is ignored', 'ready', [notify('$/setTrace', { value: 'off' }), notify('nonsense')], [], 'result'],
  ['malformed JSON', 'ready', [frame('{"jsonrpc":"2.0","id":1,')], [-32700], 'result'],
  ['JSON that is not UTF-8', 'ready', [frame(Buffer.from('{"a":"\xff\xfe"}', 'latin1'))], [-32700], 'result'],
  ['a message that is not an object', 'ready', [frame('[1,2]')], [-32600], 'result'],
  ['an id that is neither number nor string', 'ready', [frame({ jsonrpc: '2.0', id: { x: 1 }, method: 'shutdown' })], [-32600], 'result'],
  ['no method', 'ready', [frame({ jsonrpc: '2.0', id: 5 })], [-32600], 'result'],
  ['params of the wrong shape', 'ready', [request(1, 'textDocument/documentSymbol', { textDocument: 3 })], [-32602], 'result'],
  ['a document that is not open', 'ready', [request(1, 'textDocument/semanticTokens/full', { textDocument: { uri: 'file:///none' } })], [-32602], 'result'],
  ['a second initialize', 'ready', [request(1, 'initialize', { capabilities: {} })], [-32600], 'result'],
  ['a header without Content-Length', 'ready', [Buffer.from('Content-Type: x\r\n\r\n')], [-32700], 'result'],
  ['binary garbage before a message', 'ready', [Buffer.from([0, 255, 13, 10, 13, 10, 7])], [-32700], 'result'],
  ['a Content-Length too short', 'ready', [Buffer.from('Content-Length: 5\r\n\r\n{"jsonrpc":"2.0","method":"x"}')], [-32700], 'result'],
  ['a message past the size limit', 'ready', [request(1, 'workspace/symbol', { query: 'x'.repeat(5000) })], [-32600], 'result',
    ['--max-message-bytes', '4096']],
  ['a request cancelled before it is answered', 'ready',
    [notify('textDocument/didOpen', { textDocument: { uri: 'file:///big.mrc', version: 1, text: BIG } }),
      Buffer.concat([request(9, 'textDocument/semanticTokens/full', { textDocument: { uri: 'file:///big.mrc' } }),
        notify('$/cancelRequest', { id: 9 })])],
    ['textDocument/publishDiagnostics', -32800], 'result'],
  ['a cancellation of nothing', 'ready', [notify('$/cancelRequest', { id: 12345 })], [], 'result'],
  ['an open without text leaves no document', 'ready',
    [notify('textDocument/didOpen', { textDocument: { uri: 'file:///t.mrc', version: 1 } }),
      request(1, 'textDocument/definition', { textDocument: { uri: 'file:///t.mrc' }, position: { line: 0, character: 0 } })],
    [-32602], 'result'],
  ['a malformed change after a good one: the document is as far as it got', 'ready',
    [notify('textDocument/didOpen', { textDocument: { uri: 'file:///c.mrc', version: 1, text: 'alias x { }\r\n' } }),
      notify('textDocument/didChange', {
        textDocument: { uri: 'file:///c.mrc', version: 2 },
        contentChanges: [{ range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, text: 'x\r\n'.repeat(40) },
          { range: 'nonsense', text: '' }],
      }),
      request(1, 'textDocument/definition', { textDocument: { uri: 'file:///c.mrc' }, position: { line: 30, character: 0 } })],
    ['textDocument/publishDiagnostics', 'result'], 'result'],
  ['shutdown, then requests are refused', 'ready', [request(1, 'shutdown')], ['result'], -32600],
];

test('protocol abuses: the answer and the state after each', async (t) => {
  for (const [name, state, sends, answers, probe, args = []] of rows) {
    await t.test(name, { timeout: 60000 }, async () => {
      const s = rawServer(args);
      if (state === 'ready') {
        s.send(INIT);
        await s.until((m) => m.id === 0);
      }
      for (const bytes of sends) s.send(bytes);
      s.send(PROBE);
      const got = await s.until((m) => m.id === PROBE_ID);
      const probeAnswer = got.pop();
      assert.deepStrictEqual(got.map(codeOf), answers);
      for (const m of got) if (m.error && m.error.code !== -32800 && m.error.code !== -32002) assert.ok(m.error.message);
      assert.strictEqual(codeOf(probeAnswer), probe);
      s.proc.kill();
      await s.exit;
    });
  }
});

test('the end of the server: exit codes and the end of its input', async (t) => {
  const ends = [
    ['shutdown then exit', [INIT, request(1, 'shutdown'), notify('exit')], false, 0],
    ['exit without shutdown', [INIT, notify('exit')], false, 1],
    ['exit before initialize', [notify('exit')], false, 1],
    ['the input closed after shutdown', [INIT, request(1, 'shutdown')], true, 0],
    ['the input closed without shutdown', [INIT], true, 1],
    ['the input closed inside a message', [INIT, Buffer.from('Content-Length: 100000\r\n\r\n{"jsonrpc"')], true, 1],
  ];
  for (const [name, sends, close, code] of ends) {
    await t.test(name, { timeout: 60000 }, async () => {
      const s = rawServer();
      for (const bytes of sends) s.send(bytes);
      if (close) s.proc.stdin.end();
      assert.strictEqual(await s.exit, code);
    });
  }
});

// Memory that runs out: a document too large for what is left gets an
// error (the open is refused as a message that memory ran out for, or its
// requests answered "memory exhausted" or "not open"), and the server goes
// on serving the other documents, at every limit. A build whose sanitizers
// reserve their shadow memory cannot start under a limit: skipped there.
test('memory running out: an error for the large document, the others still served', async (t) => {
  const start = spawnSync('bash', ['-c', 'ulimit -v 400000 && exec "$0" --version', LSP]);
  if (start.status !== 0) {
    t.skip('the server cannot start under a memory limit (a sanitizer build)');
    return;
  }
  const line = '  echo -a $me %x @w | if (1) { halt } | var %y = $calc(1 + 2)\r\n';
  const large = 'alias large {\r\n' + line.repeat(Math.floor(60e6 / line.length)) + '}\r\n';
  const small = 'alias small { echo -a hi }\r\n';
  const tokens = (id, uri) => request(id, 'textDocument/semanticTokens/full', { textDocument: { uri } });
  for (const limitKiB of [150000, 250000, 700000, 1300000]) {
    await t.test(`under ${limitKiB} KiB`, { timeout: 300000 }, async () => {
      const s = rawServer([], limitKiB);
      s.send(INIT);
      await s.until((m) => m.id === 0);
      s.send(notify('textDocument/didOpen', { textDocument: { uri: 'file:///small.mrc', version: 1, text: small } }));
      s.send(notify('textDocument/didOpen', { textDocument: { uri: 'file:///large.mrc', version: 1, text: large } }));
      // Requests whose answers are short when they succeed.
      s.send(request('large', 'textDocument/foldingRange', { textDocument: { uri: 'file:///large.mrc' } }));
      s.send(request('symbols', 'textDocument/documentSymbol', { textDocument: { uri: 'file:///large.mrc' } }));
      s.send(tokens('small', 'file:///small.mrc'));
      const got = await s.until((m) => m.id === 'small');
      for (const id of ['large', 'symbols']) {
        const answer = got.find((m) => m.id === id);
        assert.ok(answer, `an answer to ${id}`);
        if (answer.error) assert.ok([-32603, -32602].includes(answer.error.code), JSON.stringify(answer.error));
      }
      for (const m of got) if (m.error && m.id === null) assert.strictEqual(m.error.code, -32603);
      assert.deepStrictEqual(got.pop().result.data.length > 0, true);
      s.send(request('end', 'shutdown'));
      await s.until((m) => m.id === 'end');
      s.send(notify('exit'));
      assert.strictEqual(await s.exit, 0);
    });
  }
});
