// Hover and completion through the real client.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openFixture } from './fixture.mjs';

const SHOP = `//- /shop/common.vesk
module shop.common

enum Currency uint8 {
    Eur = 0;
    Usd = 1;
}

function convert(amount: int64, target: Currency) -> int64 = amount;
//- /shop/orders.vesk
module shop.orders
import shop.common (Currency, convert)
import shop.common as common

function in_euro(amount: int64) -> int64 = /* «naïve» 😀: positions count UTF-16 units */ conv$0ert(amount, Currency.Eur);
`;

test('hover shows the signature of the declaration under the cursor as Markdown', async () => {
  const f = await openFixture(SHOP);
  try {
    const hover = await f.ask('textDocument/hover');
    assert.equal(hover.contents.kind, 'markdown');
    assert.match(hover.contents.value, /^```vesk\nfunction convert\(amount: int64, target: Currency\) -> int64\n```/);
    assert.equal(hover.range, undefined);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('hover answers null on white space and past the end, and the server keeps serving', async () => {
  const f = await openFixture('module m\n\nconst LIMIT: uint32 = 10;\n$0\n');
  try {
    assert.equal(await f.ask('textDocument/hover'), null);
    assert.equal(await f.ask('textDocument/hover', { position: { line: 99, character: 99 } }), null);
    const unknown = { textDocument: { uri: f.uriOf('/nowhere.vesk') }, position: { line: 0, character: 0 } };
    assert.equal(await f.session.conn.sendRequest('textDocument/hover', unknown), null);
    assert.equal(await f.session.conn.sendRequest('textDocument/completion', unknown), null);
    const hover = await f.ask('textDocument/hover', { position: { line: 2, character: 8 } });
    assert.match(hover.contents.value, /const LIMIT: uint32/);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('hover follows an edit sent just before it, and the disk once the document is closed', async () => {
  const f = await openFixture('module m\n\nconst LIMIT: uint32 = 10;\n', { open: true });
  try {
    const uri = f.uriOf('/main.vesk');
    await f.session.conn.sendNotification('textDocument/didChange', {
      textDocument: { uri, version: 2 },
      contentChanges: [{ text: 'module m\n\nconst LIMIT: int8 = 10;\n' }],
    });
    const at = { textDocument: { uri }, position: { line: 2, character: 8 } };
    assert.match((await f.session.conn.sendRequest('textDocument/hover', at)).contents.value, /const LIMIT: int8/);
    // Closed, the document is the disk's again.
    await f.session.conn.sendNotification('textDocument/didClose', { textDocument: { uri } });
    assert.match((await f.session.conn.sendRequest('textDocument/hover', at)).contents.value, /const LIMIT: uint32/);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('completion after a dot offers the next segment of qualified names', async () => {
  const f = await openFixture(SHOP.replace('conv$0ert(amount, Currency.Eur)', 'convert(amount, common.$0)'));
  try {
    const items = await f.ask('textDocument/completion');
    assert.deepEqual(items.map((i) => [i.label, i.kind]).sort(), [['Currency', 13], ['convert', 3]]);
    for (const item of items) assert.deepEqual(Object.keys(item).sort(), ['kind', 'label']);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('completion elsewhere offers locals first, then the file\'s names, never keywords or built-ins', async () => {
  const f = await openFixture(SHOP.replace('conv$0ert(amount, Currency.Eur)', '$0convert(amount, Currency.Eur)'));
  try {
    const items = await f.ask('textDocument/completion');
    assert.deepEqual(items[0], { label: 'amount', kind: 6 });
    const labels = items.map((i) => i.label);
    for (const name of ['Currency', 'convert', 'common', 'in_euro']) assert.ok(labels.includes(name), name);
    for (const name of ['let', 'match', 'length']) assert.ok(!labels.includes(name), name);
    assert.equal(new Set(labels).size, labels.length);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('completion after a struct value and a dot offers its fields, inherited ones included', async () => {
  const f = await openFixture(`module shop

abstract struct Base {
    id: uint64;
}

struct Order extends Base {
    total: int64;
}

function total_of(order: Order) -> int64 = order.$0;
`);
  try {
    assert.deepEqual(await f.ask('textDocument/completion'), [{ label: 'total', kind: 5 }, { label: 'id', kind: 5 }]);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});
