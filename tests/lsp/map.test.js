// The map of a script: symbols, definitions, folds and diagnostics on small
// fixtures.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const c = require('./client');

const WORKSPACE = path.join(__dirname, 'fixtures', 'workspace');
const MAIN = pathToFileURL(path.join(WORKSPACE, 'main.mrc')).href;
const OTHER = pathToFileURL(path.join(WORKSPACE, 'other.MRC')).href;
const DISK = pathToFileURL(path.join(WORKSPACE, 'sub', 'disk.mrc')).href;
const mainText = fs.readFileSync(path.join(WORKSPACE, 'main.mrc'), 'utf8');

const range = (l0, c0, l1, c1) => ({ start: { line: l0, character: c0 }, end: { line: l1, character: c1 } });
const doc = (uri) => ({ textDocument: { uri } });

async function workspaceServer(options = {}) {
  const server = await c.startServer({ rootUri: pathToFileURL(WORKSPACE).href, ...options });
  c.open(server, MAIN, mainText);
  return server;
}

test('document symbols: definitions with their switches, events, groups holding what is inside them', async () => {
  const server = await workspaceServer();
  const symbols = await server.conn.sendRequest(c.proto.DocumentSymbolRequest.type, doc(MAIN));
  const K = c.proto.SymbolKind;
  const shape = (s) => ({ name: s.name, detail: s.detail, kind: s.kind, range: s.range,
    selectionRange: s.selectionRange, ...(s.children ? { children: s.children.map(shape) } : {}) });
  assert.deepStrictEqual(JSON.parse(JSON.stringify(symbols.map(shape))), [
    { name: 'greet', detail: '-l', kind: K.Function, range: range(2, 0, 6, 1), selectionRange: range(2, 9, 2, 14) },
    { name: '#away', detail: 'group', kind: K.Module, range: range(7, 0, 12, 9), selectionRange: range(7, 0, 7, 5),
      children: [
        { name: 'on 1:TEXT', detail: '!away*:#', kind: K.Event, range: range(8, 0, 10, 1), selectionRange: range(8, 0, 8, 19) },
        { name: 'raw 301', detail: '*', kind: K.Event, range: range(11, 0, 11, 28), selectionRange: range(11, 0, 11, 28) },
      ] },
    { name: 'ctcp *:VERSION', detail: '*', kind: K.Event, range: range(13, 0, 13, 52), selectionRange: range(13, 0, 13, 17) },
    { name: 'menu channel,nicklist', detail: undefined, kind: K.Object, range: range(14, 0, 16, 1),
      selectionRange: range(14, 0, 14, 21), children: [
        { name: 'Greet', detail: 'greet $1', kind: K.Method, range: range(15, 0, 15, 16), selectionRange: range(15, 2, 15, 7) },
      ] },
    { name: 'setup', detail: '-m', kind: K.Class, range: range(17, 0, 19, 1), selectionRange: range(17, 10, 17, 15) },
    // "alias hidden" on line 21 is inside a /* */ comment.
    { name: 'Set_Away', kind: K.Function, range: range(23, 0, 23, 77), selectionRange: range(23, 6, 23, 14) },
  ].map((s) => JSON.parse(JSON.stringify(s))));
  await server.close();
});

test('document symbols: menu items under their menu, submenus holding the items with one dot more', async () => {
  const server = await c.startServer();
  const uri = 'file:///menus.mrc';
  c.open(server, uri, [
    'menu nicklist,channel {',
    '  Info:whois $1',
    '  -',
    '  Modes',
    '  .Op:mode # +o $1',
    '  .Voice',
    '  ..Give:mode # +v $1',
    '  ..Take:{',
    '    mode # -v $1',
    '  }',
    '  $iif($me isop #,Kick):kick # $1',
    '}',
    'menu status { Quit:quit }',
    '',
  ].join('\r\n'));
  const symbols = await server.conn.sendRequest(c.proto.DocumentSymbolRequest.type, doc(uri));
  const K = c.proto.SymbolKind;
  const shape = (s) => [s.name, s.kind, s.detail || '', s.range.start.line, s.range.end.line, s.range.end.character,
    s.selectionRange.start.character, s.selectionRange.end.character, ...(s.children ? [s.children.map(shape)] : [])];
  assert.deepStrictEqual(symbols.map(shape), [
    ['menu nicklist,channel', K.Object, '', 0, 11, 1, 0, 21, [
      ['Info', K.Method, 'whois $1', 1, 1, 15, 2, 6],
      ['Modes', K.Object, '', 3, 9, 3, 2, 7, [
        ['Op', K.Method, 'mode # +o $1', 4, 4, 18, 3, 5],
        ['Voice', K.Object, '', 5, 9, 3, 3, 8, [
          ['Give', K.Method, 'mode # +v $1', 6, 6, 21, 4, 8],
          ['Take', K.Method, '', 7, 9, 3, 4, 8],
        ]],
      ]],
      ['$iif($me isop #,Kick)', K.Method, 'kick # $1', 10, 10, 33, 2, 23],
    ]],
    // Items on the header's own line are not looked for.
    ['menu status', K.Object, '', 12, 12, 25, 0, 11],
  ]);
  await server.close();
});

test('definition: from a call to the alias, letter case aside, across open documents and the workspace', async (t) => {
  const server = await workspaceServer();
  const setAway = [{ uri: MAIN, range: range(23, 6, 23, 14) }, { uri: OTHER, range: range(0, 6, 0, 14) }];
  const cases = [
    ['a command word in an event', 9, 4, setAway],
    ['a command word in upper case after a pipe', 23, 39, [{ uri: MAIN, range: range(2, 9, 2, 14) }]],
    ['a command with the . prefix', 23, 50, setAway],
    ['an identifier with arguments', 23, 66, setAway],
    ['a menu item\'s command', 15, 9, [{ uri: MAIN, range: range(2, 9, 2, 14) }]],
    ['an alias in a workspace file that is not open', 4, 6, [{ uri: DISK, range: range(0, 6, 0, 15) }]],
    ['the alias name itself', 2, 10, [{ uri: MAIN, range: range(2, 9, 2, 14) }]],
    ['a command that no alias defines', 23, 19, []],
    ['a variable', 4, 1, []],
  ];
  for (const [name, line, character, want] of cases) {
    await t.test(name, async () => {
      const got = await server.conn.sendRequest(c.proto.DefinitionRequest.type, { ...doc(MAIN), position: { line, character } });
      const key = (l) => `${l.uri} ${l.range.start.line}:${l.range.start.character}-${l.range.end.line}:${l.range.end.character}`;
      assert.deepStrictEqual(got.map(key).sort(), want.map(key).sort());
    });
  }
  await server.close();
});

test('workspace symbols: open documents and the folder\'s scripts, each once, by part of the name', async () => {
  const server = await workspaceServer();
  const got = await server.conn.sendRequest(c.proto.WorkspaceSymbolRequest.type, { query: 'AWAY' });
  assert.deepStrictEqual(got.map((s) => `${s.name} ${s.location.uri} ${s.containerName || ''}`).sort(), [
    `#away ${MAIN} `, `Set_Away ${MAIN} `, `set_away ${OTHER} `,
  ].sort());
  const all = await server.conn.sendRequest(c.proto.WorkspaceSymbolRequest.type, { query: '' });
  assert.ok(all.some((s) => s.name === 'from_disk' && s.location.uri === DISK));
  assert.ok(all.some((s) => s.name === 'raw 301' && s.containerName === '#away'));
  await server.close();
});

test('folding: brace blocks, runs of comment lines and /* */ comments', async () => {
  const server = await workspaceServer();
  const folds = await server.conn.sendRequest(c.proto.FoldingRangeRequest.type, doc(MAIN));
  assert.deepStrictEqual(folds.map((f) => [f.startLine, f.endLine, f.kind || 'block']), [
    [0, 1, 'comment'], [2, 5, 'block'], [3, 4, 'block'], [8, 9, 'block'], [14, 15, 'block'], [17, 18, 'block'],
    [20, 22, 'comment'],
  ]);
  await server.close();
});

test('diagnostics: braces as the engine counts them and unclosed /* comments', async (t) => {
  const cases = [
    ['balanced', 'alias a {\r\n  if (1) { echo }\r\n}\r\n', []],
    ['a brace left open', 'alias a {\r\n  echo\r\n', [[0, 8, 'this { is still open at the end of the script']]],
    ['a } with nothing open', 'alias a { echo }\r\n}\r\n}\r\n', [[1, 0, 'this } closes no open block']]],
    ['a brace in a comment is not counted', 'alias a {\n  ; }\n}\n', []],
    ['an unclosed /* comment', 'alias a { }\r\n/*\r\nnote\r\n', [[1, 0, 'this /* comment is never closed']]],
    ['columns in UTF-16 past an astral character', 'alias 😀x {\r', [[0, 10, 'this { is still open at the end of the script']]],
  ];
  const server = await c.startServer();
  let n = 0;
  for (const [name, text, want] of cases) {
    await t.test(name, async () => {
      const uri = `file:///diag/${++n}.mrc`;
      c.open(server, uri, text, 7);
      const got = await server.diagnosticsOf(uri, 7);
      assert.deepStrictEqual(got.map((d) => [d.range.start.line, d.range.start.character, d.message]), want);
      for (const d of got) assert.strictEqual(d.severity, c.proto.DiagnosticSeverity.Warning);
    });
  }
  await t.test('mended by an edit', async () => {
    const uri = 'file:///diag/1-edit.mrc';
    c.open(server, uri, 'alias a {\n', 1);
    assert.strictEqual((await server.diagnosticsOf(uri, 1)).length, 1);
    server.conn.sendNotification(c.proto.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: 2 }, contentChanges: [{ range: range(1, 0, 1, 0), text: '}\n' }] });
    assert.deepStrictEqual(await server.diagnosticsOf(uri, 2), []);
  });
  await server.close();
});

test('diagnostics switched off by an initialization option', async () => {
  const server = await c.startServer({ initializationOptions: { diagnostics: false } });
  c.open(server, 'file:///off.mrc', 'alias a {\r\n');
  // A request answered after the open: any diagnostics would have come first.
  await server.conn.sendRequest(c.proto.DocumentSymbolRequest.type, doc('file:///off.mrc'));
  assert.strictEqual(server.diagnostics.size, 0);
  await server.close();
});
