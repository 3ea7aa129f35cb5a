// Document and workspace symbols through the real client.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openFixture } from './fixture.mjs';

// Every marked range is a symbol's name, in outline order; its name is the
// SymbolKind number, with the container after a dot ("22.Colour").
function expectedSymbols(f, path) {
  return f.ranges
    .filter((r) => r.uri === f.uriOf(path))
    .map((r) => {
      const [kind, container] = r.name.split('.');
      const symbol = { name: null, kind: Number(kind), location: { uri: r.uri, range: r.range } };
      if (container) symbol.containerName = container;
      return symbol;
    });
}

// The names are read from the fixture text at each range.
function withNames(f, path, symbols) {
  const text = f.fixture.files.find((file) => file.path === path).text;
  const lines = text.split('\n');
  return symbols.map((s) => {
    const { start, end } = s.location.range;
    return { ...s, name: lines[start.line].slice(start.character, end.character) };
  });
}

const OUTLINE = `//- /shop/common.vesk
module shop.common
struct [[23:Money]] { amount: int64; }
//- /shop/orders.vesk
module shop.orders
import shop.common (Money)
/// Grüße, 注文 and 🎉 before names: columns count UTF-16 units.
const [[14:GR]]ÜSSE: string = "Grüße 🎉"; const [[14:LIMIT]]: int32 = 3;
enum [[10:Colour]] uint8 { [[22.Colour:Red]] = 1; /* ü */ [[22.Colour:Green]] = 2; }
function [[12:total]](m: Money) -> int64 { let local = m.amount; local; }
variant [[10:Status]] { [[9.Status:Placed]]; [[9.Status:Paid]](int64); }
component [[5:Customer]];
component [[5:Shop]];
connection [[24:web]] from Customer to Shop;
local protocol [[11:CustomerSide]] in Customer { send Money to Shop on web; }
$0
`;

test('document symbols: a flat outline with containers, without imports or locals', async () => {
  const f = await openFixture(OUTLINE, { open: true });
  try {
    const got = await f.session.conn.sendRequest('textDocument/documentSymbol', { textDocument: { uri: f.cursor.uri } });
    assert.deepEqual(got, withNames(f, '/shop/orders.vesk', expectedSymbols(f, '/shop/orders.vesk')));
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('document symbols of documents outside the analysis are null', async () => {
  const f = await openFixture(`//- /.veskignore
scratch/
//- /scratch/draft.vesk
module draft
struct Hidden { a: int32; }
//- /main.vesk
module main$0
`);
  try {
    const ask = (uri) => f.session.conn.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
    await f.session.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri: f.uriOf('/scratch/draft.vesk'), languageId: 'vesk', version: 1, text: 'module draft\nstruct Hidden {}\n' },
    });
    assert.equal(await ask(f.uriOf('/scratch/draft.vesk')), null, 'excluded by .veskignore');
    assert.equal(await ask(f.uriOf('/nowhere.vesk')), null, 'unknown document');
    assert.deepEqual(await ask(f.uriOf('/main.vesk')), [], 'a file without declarations');
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

const PROJECT = `//- /a.vesk
module a
struct [[23:Order]] { id: uint64; }
function [[12:record]](x: int32) -> int32 = x;
const [[14:dot]]: int32 = 1;
//- /b.vesk
module b$0
import a (Order)
/// é
struct [[23:Receipt]] { order: Order; }
`;

test('workspace symbols: a subsequence of the lower-cased name, in program order, whatever the query case', async () => {
  const f = await openFixture(PROJECT);
  try {
    const query = (q) => f.session.conn.sendRequest('workspace/symbol', { query: q });
    const all = [...withNames(f, '/a.vesk', expectedSymbols(f, '/a.vesk')), ...withNames(f, '/b.vesk', expectedSymbols(f, '/b.vesk'))];
    const named = (...names) => all.filter((s) => names.includes(s.name));
    assert.deepEqual(await query(''), all, 'the empty query lists every symbol');
    assert.deepEqual(await query('ord'), named('Order', 'record'), 'o, r, d in order; dot does not match');
    assert.deepEqual(await query('ORD'), named('Order', 'record'));
    assert.deepEqual(await query('rct'), named('Receipt'));
    assert.deepEqual(await query('é'), [], 'non-ASCII text in a comment is not a name');
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('workspace symbols follow an edit of an open document', async () => {
  const f = await openFixture(PROJECT, { open: true });
  try {
    await f.session.conn.sendNotification('textDocument/didChange', {
      textDocument: { uri: f.uriOf('/b.vesk'), version: 2 },
      contentChanges: [{ text: 'module b\nstruct Kontor { a: int32; }\n' }],
    });
    const got = await f.session.conn.sendRequest('workspace/symbol', { query: '\u212Ao' });
    assert.deepEqual(got, [{
      name: 'Kontor',
      kind: 23,
      location: { uri: f.uriOf('/b.vesk'), range: { start: { line: 1, character: 7 }, end: { line: 1, character: 13 } } },
    }]);
    assert.deepEqual((await f.session.conn.sendRequest('workspace/symbol', { query: 'rcpt' })), [], 'the old name is gone');
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});
