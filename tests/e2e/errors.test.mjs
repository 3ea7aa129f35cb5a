// Malformed input and protocol errors, written as raw bytes: each is answered
// (or reported) and the next request is still served.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RawClient, frame, startServer } from './helpers.mjs';

const symbols = (id) => ({ jsonrpc: '2.0', id, method: 'workspace/symbol', params: { query: '' } });

async function rawSession() {
  const server = startServer();
  const client = new RawClient(server);
  await client.initialize();
  return { server, client };
}

async function finish({ server, client }) {
  client.send({ jsonrpc: '2.0', id: 'bye', method: 'shutdown' }, { jsonrpc: '2.0', method: 'exit' });
  assert.equal((await server.exited).code, 0);
}

test('each malformed message gets its error and the next request still succeeds', async () => {
  const session = await rawSession();
  const cases = [
    { name: 'body is not JSON', bytes: frame('{"jsonrpc": "2.0", "id": 1, '), id: null, code: -32700 },
    { name: 'message is not an object', bytes: frame('[1, 2, 3]'), id: null, code: -32600 },
    { name: 'id of the wrong type', bytes: frame({ jsonrpc: '2.0', id: { no: 1 }, method: 'workspace/symbol', params: { query: '' } }), id: null, code: -32600 },
    { name: 'method not a string', bytes: frame({ jsonrpc: '2.0', id: 'm', method: 5 }), id: 'm', code: -32600 },
    { name: 'params of the wrong shape', bytes: frame({ jsonrpc: '2.0', id: 'p', method: 'textDocument/hover', params: { textDocument: 5 } }), id: 'p', code: -32602 },
    { name: 'position with a negative line', bytes: frame({ jsonrpc: '2.0', id: 'n', method: 'textDocument/hover', params: { textDocument: { uri: 'untitled:a' }, position: { line: -1, character: 0 } } }), id: 'n', code: -32602 },
    { name: 'unknown request', bytes: frame({ jsonrpc: '2.0', id: 'u', method: 'textDocument/signatureHelp', params: {} }), id: 'u', code: -32601 },
  ];
  let next = 100;
  for (const c of cases) {
    const before = session.client.messages.length;
    session.client.write(c.bytes);
    const id = next++;
    session.client.send(symbols(id));
    assert.deepEqual((await session.client.answer(id)).result, [], `${c.name}: next request`);
    const error = session.client.messages.slice(before).find((m) => m.error);
    assert.ok(error, `${c.name}: an error answer`);
    assert.equal(error.id, c.id, `${c.name}: id`);
    assert.equal(error.error.code, c.code, `${c.name}: code`);
  }
  await finish(session);
});

test('unknown notifications, $/ ones included, are ignored', async () => {
  const session = await rawSession();
  const before = session.client.messages.length;
  session.client.send(
    { jsonrpc: '2.0', method: 'custom/notice', params: {} },
    { jsonrpc: '2.0', method: '$/setTrace', params: { value: 'verbose' } },
    { jsonrpc: '2.0', method: '$/progress', params: { token: 1, value: {} } },
    symbols(7),
  );
  await session.client.answer(7);
  const answers = session.client.messages.slice(before).filter((m) => !m.method);
  assert.deepEqual(answers.map((m) => m.id), [7]);
  await finish(session);
});

test('a broken header is reported on stderr and reading resumes at the next header', async () => {
  const session = await rawSession();
  const cases = [
    { name: 'no Content-Length', bytes: 'Content-Type: application/vscode-jsonrpc\r\n\r\n{"jsonrpc":"2.0","id":1,"method":"shutdown"}', report: /without Content-Length/ },
    { name: 'non-numeric Content-Length', bytes: 'Content-Length: lots\r\n\r\n{"jsonrpc":"2.0","id":2,"method":"shutdown"}', report: /non-numeric Content-Length 'lots'/ },
  ];
  let next = 20;
  for (const c of cases) {
    const id = next++;
    session.client.write(Buffer.concat([Buffer.from(c.bytes), frame(symbols(id))]));
    assert.deepEqual((await session.client.answer(id)).result, [], c.name);
    assert.match(session.server.stderr(), c.report, c.name);
  }
  assert.ok(!session.client.messages.some((m) => m.id === 1 || m.id === 2), 'the broken messages were not served');
  await finish(session);
});

test('a cancel read together with its request answers -32800', async () => {
  const session = await rawSession();
  const hover = { jsonrpc: '2.0', id: 9, method: 'textDocument/hover', params: { textDocument: { uri: 'untitled:a' }, position: { line: 0, character: 0 } } };
  // One write, so both messages reach the server in one read.
  session.client.send(hover, { jsonrpc: '2.0', method: '$/cancelRequest', params: { id: 9 } }, symbols(10));
  await session.client.answer(10);
  const answer = await session.client.answer(9);
  assert.equal(answer.error?.code, -32800);
  assert.equal(session.client.messages.filter((m) => m.id === 9).length, 1, 'answered once');
  // Cancelling a request that was already answered changes nothing.
  session.client.send({ jsonrpc: '2.0', method: '$/cancelRequest', params: { id: 10 } }, symbols(11));
  await session.client.answer(11);
  assert.equal(session.client.messages.filter((m) => m.id === 10).length, 1);
  await finish(session);
});

test('end of input in the middle of a body ends the process cleanly', async () => {
  const server = startServer();
  const client = new RawClient(server);
  await client.initialize();
  client.write(Buffer.from('Content-Length: 500\r\n\r\n{"jsonrpc"'));
  server.child.stdin.end();
  const { code, signal } = await server.exited;
  assert.deepEqual({ code, signal }, { code: 1, signal: null });
});
