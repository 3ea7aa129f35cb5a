// initialize: the announced capabilities and the lifecycle log lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MessageType, initParams, join, startServer, startSession, stopSession, tempDir, waitFor, writeFileSync,
} from './helpers.mjs';

const LEGEND = {
  tokenTypes: ['namespace', 'type', 'struct', 'enum', 'enumMember', 'function', 'variable', 'parameter', 'property',
    'interface', 'class', 'event'],
  tokenModifiers: ['declaration', 'readonly', 'defaultLibrary'],
};

const CAPABILITIES = {
  textDocumentSync: 2,
  hoverProvider: true,
  completionProvider: { triggerCharacters: ['.'] },
  definitionProvider: true,
  referencesProvider: true,
  documentSymbolProvider: true,
  workspaceSymbolProvider: true,
  renameProvider: { prepareProvider: true },
  documentLinkProvider: { resolveProvider: false },
  semanticTokensProvider: { legend: LEGEND, full: { delta: true } },
};

test('initialize answers the capability table and server info', async () => {
  const session = await startSession({ initialized: false });
  const { capabilities, serverInfo } = session.result;
  for (const [field, value] of Object.entries(CAPABILITIES)) {
    assert.deepEqual(capabilities[field], value, `capability ${field}`);
  }
  assert.deepEqual(Object.keys(capabilities).sort(), Object.keys(CAPABILITIES).sort(), 'no other capability');
  assert.deepEqual(serverInfo, { name: 'vesk-lsp', version: '1.1.1' });
  assert.deepEqual(await stopSession(session), { code: 0, signal: null });
});

test('lifecycle log lines with one root and its .veskignore', async () => {
  const root = tempDir();
  writeFileSync(join(root.dir, '.veskignore'), '# comment\nbuild/\n*.tmp.vesk\n/vendor\n');
  try {
    const session = await startSession({ init: { rootUri: root.uri } });
    await waitFor(() => session.logs().some((l) => l.message.startsWith('vesk-lsp: project scan found')), 'scan summary');
    const lines = session.logs().map((l) => l.message);
    assert.deepEqual(lines.slice(0, 3), [
      `vesk-lsp: scanning 1 root(s): ${root.dir}`,
      `vesk-lsp: applying 3 .veskignore pattern(s) from ${root.dir}/.veskignore`,
      'vesk-lsp ready',
    ]);
    assert.match(lines[3], /^vesk-lsp: project scan found \d+ \.vesk file\(s\)(, excluded \d+ path\(s\) by \.veskignore)?$/);
    assert.ok(session.logs().every((l) => l.type === MessageType.Info), 'lifecycle lines are Info');
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('roots: empty workspaceFolders wins over rootUri; non-file folders are skipped', async () => {
  const a = tempDir();
  const cases = [
    { init: { workspaceFolders: [], rootUri: a.uri }, line: 'vesk-lsp: no workspace roots \u2014 only open buffers will be analyzed' },
    {
      init: { workspaceFolders: [{ uri: a.uri, name: 'a' }, { uri: 'vscode-vfs://github/x/y', name: 'remote' }] },
      line: `vesk-lsp: scanning 1 root(s): ${a.dir}`,
    },
  ];
  try {
    for (const c of cases) {
      const session = await startSession({ init: c.init, initialized: false });
      assert.equal(session.logs()[0]?.message, c.line);
      await stopSession(session);
    }
  } finally {
    a.cleanup();
  }
});

test('a second initialize is an error and the session goes on', async () => {
  const session = await startSession();
  await assert.rejects(session.conn.sendRequest('initialize', initParams()), (e) => e.code === -32600);
  assert.deepEqual(await session.conn.sendRequest('workspace/symbol', { query: '' }), []);
  await stopSession(session);
});

test('VESK_LSP_TRACE switches the trace lines', async () => {
  const on = await startSession({ env: { VESK_LSP_TRACE: '1' } });
  await waitFor(() => on.logs().some((l) => l.message.startsWith('vesk-lsp trace | refresh: ')), 'refresh trace');
  const traced = on.logs().filter((l) => l.type === MessageType.Log).map((l) => l.message);
  assert.equal(traced[0],
    'vesk-lsp trace | VESK_LSP_TRACE is on: per-refresh and per-semanticTokens timings will be logged here. Unset it to silence them.');
  assert.match(traced[1], /^vesk-lsp trace \| refresh: \d+ ms total \(walk\+read \d+ ms, resolve \d+ ms\) \u2014 \d+ files \/ \d+ KB read, \d+ entries excluded by \.veskignore, \d+ parsed, \d+ project resolve\(s\), \d+ publish\(es\) carrying \d+ diagnostics$/);
  await on.conn.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri: 'untitled:none' } });
  await waitFor(() => on.logs().some((l) => l.message.includes('semanticTokens/full: ')), 'tokens trace');
  assert.ok(on.logs().some((l) => /^vesk-lsp trace \| semanticTokens\/full: \d+ ms total \(resolve \d+ ms, classify \d+ ms\) \u2014 \d+ identifier tokens, \d+ of them resolved through type inference$/.test(l.message)));
  await stopSession(on);

  const off = await startSession({ env: { VESK_LSP_TRACE: '  False ' } });
  await waitFor(() => off.logs().some((l) => l.message.startsWith('vesk-lsp: project scan found')), 'scan summary');
  await off.conn.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri: 'untitled:none' } });
  assert.ok(off.logs().every((l) => l.type !== MessageType.Log), 'no trace line when off');
  await stopSession(off);
});

test('--version, --help and unknown arguments', async () => {
  const run = async (args) => {
    const server = startServer({ args });
    let stdout = '';
    server.child.stdout.on('data', (d) => { stdout += d; });
    const { code } = await server.exited;
    return { code, stdout, stderr: server.stderr() };
  };
  assert.deepEqual(await run(['--version']), { code: 0, stdout: 'vesk-lsp 1.1.1\n', stderr: '' });
  const help = await run(['--help']);
  assert.equal(help.code, 0);
  assert.match(help.stdout, /^Usage: vesk-lsp/);
  const bad = await run(['--bogus']);
  assert.equal(bad.code, 2);
  assert.equal(bad.stdout, '');
  assert.match(bad.stderr, /unknown argument '--bogus'/);
});

