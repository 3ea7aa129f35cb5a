// Go to definition, references, prepare-rename and rename through the real
// client, across files, with the marked ranges as the expected answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openFixture } from './fixture.mjs';

const SHOP = `//- /shop/common.vesk
module shop.common

struct [[decl:Money]] {
    cents: int64;
}

struct Pair { a: [[Money]]; }
//- /shop/orders.vesk
module shop.orders
import shop.common ([[Money]])

struct Order {
    total: [[Mo$0ney]];
    refund: Optional<[[Money]]>;
}
`;

const locations = (f, name) => f.ranges.filter((r) => r.name === name).map((r) => ({ uri: r.uri, range: r.range }));

async function withFixture(source, body, options) {
  const f = await openFixture(source, options);
  try {
    await body(f);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
}

test('definition jumps from a use to the declaring name in another file', () =>
  withFixture(SHOP, async (f) => {
    assert.deepEqual(await f.ask('textDocument/definition'), locations(f, 'decl')[0]);
  }));

test('references list each file in order, the declaration last when asked', () =>
  withFixture(SHOP, async (f) => {
    const refs = locations(f, '');
    assert.deepEqual(await f.ask('textDocument/references', { context: { includeDeclaration: true } }),
      [...refs, ...locations(f, 'decl')]);
    assert.deepEqual(await f.ask('textDocument/references', { context: { includeDeclaration: false } }), refs);
  }));

test('prepare-rename gives the name under the cursor, nothing on a keyword or a built-in', () =>
  withFixture(`module shop
struct Order {}
stru$0ct Line { o: Order; }
function f(xs: int32[]) -> int32 = length(xs);
`, async (f) => {
    assert.equal(await f.ask('textDocument/prepareRename'), null);
    const at = (line, character) => f.session.conn.sendRequest('textDocument/prepareRename',
      { textDocument: { uri: f.cursor.uri }, position: { line, character } });
    assert.deepEqual(await at(2, 19), { start: { line: 2, character: 17 }, end: { line: 2, character: 22 } });
    assert.equal(await at(3, 37), null);
  }, { open: true }));

test('rename edits every reference and the declaration, grouped by file', () =>
  withFixture(SHOP, async (f) => {
    const edit = await f.ask('textDocument/rename', { newName: 'Cash' });
    const expected = {};
    for (const r of [...locations(f, 'decl'), ...locations(f, '')].sort((a, b) =>
      a.uri.localeCompare(b.uri) || a.range.start.line - b.range.start.line
        || a.range.start.character - b.range.start.character)) {
      (expected[r.uri] ??= []).push({ range: r.range, newText: 'Cash' });
    }
    assert.deepEqual(edit, { changes: expected });
  }));

test('a rename to a keyword or a non-identifier is refused with the reason, and the next request is served', () =>
  withFixture(SHOP, async (f) => {
    for (const [newName, reason] of [
      ['struct', '`struct` is a keyword and cannot be used as a name'],
      ['two words', '`two words` is not a valid identifier'],
      ['', '`` is not a valid identifier'],
    ]) {
      await assert.rejects(f.ask('textDocument/rename', { newName }), (error) => {
        assert.equal(error.code, -32602);
        assert.equal(error.message, reason);
        return true;
      });
    }
    assert.deepEqual(await f.ask('textDocument/definition'), locations(f, 'decl')[0]);
  }));

test('bad positions and unknown documents answer null or nothing', () =>
  withFixture('module shop\n// Or$0der\nstruct Order {}\n', async (f) => {
    assert.equal(await f.ask('textDocument/definition'), null);
    assert.deepEqual(await f.ask('textDocument/references', { context: { includeDeclaration: true } }), []);
    assert.equal(await f.ask('textDocument/prepareRename'), null);
    assert.equal(await f.ask('textDocument/rename', { newName: 'Other' }), null);
    const far = { textDocument: { uri: f.cursor.uri }, position: { line: 99, character: 99 } };
    assert.equal(await f.session.conn.sendRequest('textDocument/definition', far), null);
    const unknown = { textDocument: { uri: 'file:///nowhere/x.vesk' }, position: { line: 0, character: 0 } };
    assert.equal(await f.session.conn.sendRequest('textDocument/definition', unknown), null);
    assert.equal(await f.session.conn.sendRequest('textDocument/rename', { ...unknown, newName: 'X' }), null);
  }));
