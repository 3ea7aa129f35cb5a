// Editor features through the real client, on fixture projects.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openFixture, parseFixture } from './fixture.mjs';

test('the fixture format strips markers and keeps their offsets', () => {
  const parsed = parseFixture('//- /a.vesk\nmodule a\n//- /b.vesk\nimport [[/a.vesk:a]]$0 [[x: y]]\n');
  assert.deepEqual(parsed.files, [{ path: '/a.vesk', text: 'module a\n' }, { path: '/b.vesk', text: 'import a x: y\n' }]);
  assert.deepEqual(parsed.cursor, { path: '/b.vesk', offset: 8 });
  assert.deepEqual(parsed.ranges, [
    { path: '/b.vesk', start: 7, end: 8, name: '/a.vesk' },
    { path: '/b.vesk', start: 9, end: 13, name: '' },
  ]);
});

const LINKS = `//- /shop/common.vesk
module shop.common
const LIMIT: int32 = 3;
//- /shop/orders.vesk
module shop.orders
$0import [[/shop/common.vesk:shop.common]] (LIMIT)
import shop.unknown
`;

test('document links point from each import to the file of its module', async () => {
  const f = await openFixture(LINKS);
  try {
    const links = await f.session.conn.sendRequest('textDocument/documentLink', { textDocument: { uri: f.cursor.uri } });
    assert.deepEqual(links, f.ranges.map((r) => ({ range: r.range, target: f.uriOf(r.name) })));
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('a feature answers for the text the editor has, not the disk', async () => {
  const f = await openFixture(LINKS, { open: true });
  try {
    const orders = f.uriOf('/shop/orders.vesk');
    await f.session.conn.sendNotification('textDocument/didChange', {
      textDocument: { uri: orders, version: 2 },
      contentChanges: [{ text: 'module shop.orders\n' }],
    });
    const links = await f.session.conn.sendRequest('textDocument/documentLink', { textDocument: { uri: orders } });
    assert.deepEqual(links, []);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('requests at the cursor answer in their shapes', async () => {
  const f = await openFixture('module shop\n\nstruct Or$0der { total: int64; }\n');
  try {
    // What each request answers today; the value changes as features land,
    // the shape (null, or a list) does not.
    assert.ok(Array.isArray(await f.ask('textDocument/references', { context: { includeDeclaration: true } })));
    assert.ok(Array.isArray(await f.ask('textDocument/completion')));
    const tokens = await f.session.conn.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri: f.cursor.uri } });
    assert.equal(typeof tokens.resultId, 'string');
    assert.ok(Array.isArray(tokens.data));
    const symbols = await f.session.conn.sendRequest('textDocument/documentSymbol', { textDocument: { uri: f.cursor.uri } });
    assert.ok(Array.isArray(symbols));
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});
