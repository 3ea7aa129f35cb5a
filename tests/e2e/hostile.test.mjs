// Input a hostile or broken client may send, written as raw bytes through the
// real binary: each message gets its answer and the next request is served.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RawClient, frame, startServer } from './helpers.mjs';

const symbols = (id) => ({ jsonrpc: '2.0', id, method: 'workspace/symbol', params: { query: '' } });
const MAX_MESSAGE_BYTES = 64 * 1024 * 1024;

async function finish(server, client) {
  client.send({ jsonrpc: '2.0', id: 'bye', method: 'shutdown' }, { jsonrpc: '2.0', method: 'exit' });
  const { code, signal } = await server.exited;
  assert.equal(signal, null, 'the server ended by itself');
  assert.equal(code, 0);
}

// The errors the server sent since message number `since`.
const errorsSince = (client, since) => client.messages.slice(since).filter((m) => m.error);

test('deeply nested JSON is refused with an error and the server keeps serving', async (t) => {
  const server = startServer();
  const client = new RawClient(server);
  const depth = 150000;
  const nested = '['.repeat(depth) + ']'.repeat(depth);

  // Before initialize, as a notification: nothing to answer with but null.
  let start = Date.now();
  client.write(frame(`{"jsonrpc":"2.0","method":"x","params":${nested}}`));
  await client.initialize();
  t.diagnostic(`deep notification, then initialize answered in ${Date.now() - start} ms`);
  const [refused] = errorsSince(client, 0);
  assert.equal(refused?.id, null);
  assert.equal(refused?.error.code, -32600);

  // A request keeps its id, even when the id comes after the deep params.
  start = Date.now();
  const before = client.messages.length;
  client.write(frame(`{"jsonrpc":"2.0","method":"workspace/symbol","params":${nested},"id":"deep"}`));
  client.write(frame(`{"jsonrpc":"2.0","method":"x","params":${'{"a":'.repeat(depth)}1${'}'.repeat(depth)},"id":"objects"}`));
  client.send(symbols(2));
  assert.deepEqual((await client.answer(2)).result, []);
  t.diagnostic(`two deep requests and the next one answered in ${Date.now() - start} ms`);
  const errors = errorsSince(client, before);
  assert.deepEqual(errors.map((m) => [m.id, m.error.code]), [['deep', -32600], ['objects', -32600]]);
  await finish(server, client);
});

test('a Content-Length that is too short loses no later message', async () => {
  const server = startServer();
  const client = new RawClient(server);
  await client.initialize();
  const body = Buffer.from('{"jsonrpc":"2.0","id":"short","method":"x","params":{"a":1}}', 'utf8');
  for (const shortfall of [1, 4, 9, 20]) {
    const before = client.messages.length;
    client.write(Buffer.concat([
      Buffer.from(`Content-Length: ${body.length - shortfall}\r\n\r\n`, 'ascii'),
      body,
    ]));
    client.send(symbols(shortfall));
    assert.deepEqual((await client.answer(shortfall)).result, [], `${shortfall} bytes short: next request`);
    // The cut body is not JSON; the bytes left over are skipped.
    assert.deepEqual(errorsSince(client, before).map((m) => [m.id, m.error.code]), [[null, -32700]]);
  }
  await finish(server, client);
});

test('a message over the size limit is skipped unread and answered with its id', async (t) => {
  const server = startServer();
  const client = new RawClient(server);
  await client.initialize();
  const prefix = '{"jsonrpc":"2.0","id":"huge","method":"textDocument/didOpen","params":{"text":"';
  const suffix = '"}}';
  const length = MAX_MESSAGE_BYTES + 1;
  const huge = Buffer.alloc(length, 'a');
  huge.write(prefix, 0, 'utf8');
  huge.write(suffix, length - suffix.length, 'utf8');
  const start = Date.now();
  client.write(Buffer.concat([Buffer.from(`Content-Length: ${length}\r\n\r\n`, 'ascii'), huge]));
  client.send(symbols(3));
  assert.deepEqual((await client.answer(3)).result, []);
  t.diagnostic(`64 MiB + 1 byte skipped and the next request answered in ${Date.now() - start} ms`);
  const refused = await client.answer('huge');
  assert.equal(refused.error.code, -32600);
  assert.match(refused.error.message, /over the limit/);
  await finish(server, client);
});
