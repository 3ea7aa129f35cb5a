// Lifecycle: exit status, requests before initialize and after shutdown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connect, initParams, join, startServer, startSession, stopSession, tempDir, writeFileSync } from './helpers.mjs';

test('exit status: 0 after shutdown, 1 without, and the same on end of input', async () => {
  const cases = [
    { name: 'shutdown then exit', shutdown: true, end: 'exit', code: 0 },
    { name: 'exit without shutdown', shutdown: false, end: 'exit', code: 1 },
    { name: 'end of input after shutdown', shutdown: true, end: 'eof', code: 0 },
    { name: 'end of input without shutdown', shutdown: false, end: 'eof', code: 1 },
  ];
  await Promise.all(cases.map(async (c) => {
    const session = await startSession();
    if (c.shutdown) assert.equal(await session.conn.sendRequest('shutdown'), null);
    if (c.end === 'exit') await session.conn.sendNotification('exit');
    else session.server.child.stdin.end();
    const { code, signal } = await session.server.exited;
    session.conn.dispose();
    assert.deepEqual({ code, signal }, { code: c.code, signal: null }, c.name);
  }));
});

test('before initialize: requests get -32002, notifications are dropped', async () => {
  const server = startServer();
  const { conn, logs } = connect(server);
  await assert.rejects(conn.sendRequest('textDocument/hover', {
    textDocument: { uri: 'untitled:a' }, position: { line: 0, character: 0 },
  }), (e) => e.code === -32002);
  await assert.rejects(conn.sendRequest('shutdown'), (e) => e.code === -32002);
  await conn.sendNotification('initialized', {}); // dropped: no "ready"
  await conn.sendRequest('initialize', initParams());
  assert.deepEqual(await conn.sendRequest('workspace/symbol', { query: '' }), []);
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.ok(!logs().some((l) => l.message === 'vesk-lsp ready'), 'initialized before initialize was dropped');
  await conn.sendRequest('shutdown');
  await conn.sendNotification('exit');
  assert.equal((await server.exited).code, 0);
  conn.dispose();
});

test('after shutdown every request gets -32600', async () => {
  const session = await startSession();
  await session.conn.sendRequest('shutdown');
  for (const [method, params] of [['workspace/symbol', { query: '' }], ['shutdown', null], ['no/such', {}]]) {
    await assert.rejects(session.conn.sendRequest(method, params), (e) => e.code === -32600, method);
  }
  await session.conn.sendNotification('exit');
  assert.equal((await session.server.exited).code, 0);
  session.conn.dispose();
});

test('document notifications and requests on documents the server cannot answer', async () => {
  const session = await startSession();
  const { conn } = session;
  const doc = { uri: 'untitled:scratch', languageId: 'vesk', version: 1, text: 'module scratch\n' };
  await conn.sendNotification('textDocument/didOpen', { textDocument: doc });
  await conn.sendNotification('textDocument/didChange', {
    textDocument: { uri: doc.uri, version: 2 },
    contentChanges: [{ range: { start: { line: 0, character: 7 }, end: { line: 0, character: 14 } }, text: 'other' }],
  });
  await conn.sendNotification('textDocument/didChange', { textDocument: { uri: doc.uri, version: 3 }, contentChanges: [] });
  await conn.sendNotification('textDocument/didSave', { textDocument: { uri: doc.uri } });
  await conn.sendNotification('workspace/didChangeWatchedFiles', { changes: [] });

  // A document that is neither open nor on disk: nothing to say about it.
  const unknown = { uri: 'file:///nonexistent/dir/x.vesk' };
  const at = { textDocument: unknown, position: { line: 0, character: 0 } };
  const answers = {
    'textDocument/hover': [at, null],
    'textDocument/definition': [at, null],
    'textDocument/references': [{ ...at, context: { includeDeclaration: true } }, null],
    'textDocument/documentLink': [{ textDocument: unknown }, null],
    'textDocument/documentSymbol': [{ textDocument: unknown }, null],
    'workspace/symbol': [{ query: 'anything' }, []],
    'textDocument/prepareRename': [at, null],
    'textDocument/rename': [{ ...at, newName: 'n' }, null],
    'textDocument/completion': [at, null],
    'textDocument/semanticTokens/full': [{ textDocument: unknown }, null],
    'textDocument/semanticTokens/full/delta': [{ textDocument: unknown, previousResultId: '0' }, null],
  };
  for (const [method, [params, expected]] of Object.entries(answers)) {
    assert.deepEqual(await conn.sendRequest(method, params), expected, method);
  }
  await conn.sendNotification('textDocument/didClose', { textDocument: { uri: doc.uri } });
  assert.equal((await stopSession(session)).code, 0);
});

// The first analysis of a large project takes many seconds (longer still
// under the sanitizers); `exit` sent while it runs must still end the
// process promptly, with the status `shutdown` earned. In the later cases
// requests wait on that analysis in more handlers than the pool's first
// workers (in the last, more than it ever starts), and a change notification
// is read after them: the reader must not be stuck behind them, or it would
// never read `exit`.
test('exit is honoured while an analysis is running', async (t) => {
  const root = tempDir('vesk-exit-');
  try {
    for (let f = 0; f < 60; f += 1) {
      const parts = [`module big.m${f}\n`];
      for (let i = 0; i < 3000; i += 1) {
        parts.push(`struct S${i} { a: int32; b: Optional<string>; c: S${(i + 1) % 3000}; }\n`
          + `const C${i}: int32 = ${i} + ${i} * 2;\n`);
      }
      writeFileSync(join(root.dir, `m${f}.vesk`), parts.join(''));
    }
    const uri = `${root.uri}/m0.vesk`;
    const cases = [
      { name: 'exit during the first analysis', requests: 0 },
      { name: 'exit after requests and a change queued behind it', requests: 8 },
      { name: 'exit after more requests than the pool has workers and a change', requests: 70 },
    ];
    for (const c of cases) {
      const session = await startSession({ init: { rootUri: root.uri }, initialized: false });
      const { conn, server } = session;
      await conn.sendNotification('initialized', {});  // starts the first full analysis
      for (let i = 0; i < c.requests; i += 1) {
        conn.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line: 0, character: 0 } })
          .catch(() => {});
      }
      if (c.requests > 0) {
        await conn.sendNotification('textDocument/didChange', {
          textDocument: { uri, version: 2 }, contentChanges: [{ text: 'module big.m0\n' }],
        });
      }
      await new Promise((resolve) => setTimeout(resolve, 300));  // let it get going
      conn.sendRequest('shutdown').catch(() => {});
      const sent = Date.now();
      await conn.sendNotification('exit');
      // A hang guard only: whether the process waited for the analysis is
      // told by the log check below, not by the clock.
      let timer;
      const guard = new Promise((resolve) => { timer = setTimeout(() => resolve('still running'), 30000); });
      const outcome = await Promise.race([server.exited, guard]);
      clearTimeout(timer);
      t.diagnostic(`${c.name}: the process ended ${Date.now() - sent} ms after exit`);
      conn.dispose();
      assert.deepEqual(outcome, { code: 0, signal: null }, c.name);
      // Its summary line follows the first analysis: not there, so it was
      // still running when the process ended.
      assert.ok(!session.logs().some((l) => l.message.startsWith('vesk-lsp: project scan found')),
        `${c.name}: the analysis had ended before exit came`);
    }
  } finally {
    root.cleanup();
  }
});
