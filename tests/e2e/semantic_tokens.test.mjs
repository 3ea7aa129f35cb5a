// Semantic tokens through the real client: full lists across files, deltas
// after edits, the trace line, and documents that have no list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openFixture } from './fixture.mjs';
import { waitFor } from './helpers.mjs';

const TYPES = ['namespace', 'type', 'struct', 'enum', 'enumMember', 'function', 'variable', 'parameter', 'property',
  'interface', 'class', 'event'];
const MODIFIERS = ['declaration', 'readonly', 'defaultLibrary'];

// The five-number groups as absolute tokens: { line, character, length, kind }
// where kind is "type" or "type.modifier.modifier".
function decode(data) {
  const out = [];
  let line = 0;
  let character = 0;
  for (let i = 0; i < data.length; i += 5) {
    const [dLine, dStart, length, type, modifiers] = data.slice(i, i + 5);
    character = dLine === 0 ? character + dStart : dStart;
    line += dLine;
    const names = MODIFIERS.filter((_, bit) => modifiers & (1 << bit));
    out.push({ line, character, length, kind: [TYPES[type], ...names].join('.') });
  }
  return out;
}

function applyEdits(data, edits) {
  const out = [...data];
  for (const edit of edits) out.splice(edit.start, edit.deleteCount, ...(edit.data ?? []));
  return out;
}

const full = (f, uri) => f.session.conn.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
const delta = (f, uri, previousResultId) =>
  f.session.conn.sendRequest('textDocument/semanticTokens/full/delta', { textDocument: { uri }, previousResultId });

// Every marked range names the class its token must get; every token is marked.
const IMPORTS = `//- /shop/common.vesk
module shop.common
const LIMIT: int32 = 3;
struct Money {
    amount: int64;
}
//- /shop/orders.vesk
$0module shop.orders
import shop.common (Money, LIMIT)
import shop.common as [[namespace.declaration:common]]

struct [[struct.declaration:Order]] {
    [[property.declaration:total]]: [[struct:Money]];
    [[property.declaration:other]]: [[namespace:common]].[[struct:Money]];
}
const [[variable.declaration.readonly:TWICE]]: int32 = [[variable.readonly:LIMIT]] + [[variable.readonly:LIMIT]];
function [[function.declaration:count]]([[parameter.declaration:xs]]: int32[]) -> int32 = [[function.defaultLibrary:length]]([[parameter:xs]]);
`;

test('a full list classifies names declared here and names imported from other files', async () => {
  const f = await openFixture(IMPORTS);
  try {
    const tokens = await full(f, f.cursor.uri);
    assert.equal(tokens.resultId, '0');
    const expected = f.ranges.filter((r) => r.uri === f.cursor.uri).map((r) => ({
      line: r.range.start.line,
      character: r.range.start.character,
      length: r.range.end.character - r.range.start.character,
      kind: r.name,
    }));
    assert.deepEqual(decode(tokens.data), expected);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('deltas after edits rebuild the list a fresh full request gives, and the trace counts identifiers', async () => {
  const f = await openFixture('module shop.a\n$0struct Order {\n    total: int64;\n}\n', {
    open: true,
    env: { VESK_LSP_TRACE: '1' },
  });
  try {
    const uri = f.cursor.uri;
    const first = await full(f, uri);
    let held = first.data;
    let id = first.resultId;
    const edits = [
      // A field inserted in the middle, a declaration appended, a name
      // renamed, and a break in the syntax that the next edit repairs.
      { range: { start: { line: 2, character: 17 }, end: { line: 2, character: 17 } }, text: '\n    count: int32;' },
      { range: { start: { line: 5, character: 0 }, end: { line: 5, character: 0 } }, text: 'const LIMIT: int32 = 1;\nfunction f(x: Order) -> int32 = LIMIT;\n' },
      { range: { start: { line: 1, character: 7 }, end: { line: 1, character: 12 } }, text: 'Ordér' },
      { range: { start: { line: 3, character: 0 }, end: { line: 3, character: 0 } }, text: 'struct {{ ' },
      { range: { start: { line: 3, character: 0 }, end: { line: 3, character: 10 } }, text: '' },
    ];
    let version = 2;
    for (const change of edits) {
      await f.session.conn.sendNotification('textDocument/didChange', {
        textDocument: { uri, version: version++ },
        contentChanges: [change],
      });
      const answer = await delta(f, uri, id);
      assert.ok(Array.isArray(answer.edits), `a delta, not a full list, after ${JSON.stringify(change)}`);
      assert.ok(answer.edits.length <= 1);
      held = applyEdits(held, answer.edits);
      const fresh = await full(f, uri);
      assert.deepEqual(held, fresh.data, `after ${JSON.stringify(change)}`);
      assert.equal(Number(fresh.resultId), Number(answer.resultId) + 1);
      id = fresh.resultId;
    }
    // A delta against an id the server no longer holds answers a full list.
    const stale = await delta(f, uri, first.resultId);
    assert.deepEqual(stale.data, held);

    await waitFor(() => f.session.logs().some((l) => l.message.includes('semanticTokens/full/delta: ')), 'delta trace');
    const line = f.session.logs().map((l) => l.message).find((m) => m.includes('semanticTokens/full/delta: '));
    // module shop.a, struct Order, field total, field count: 5 identifiers.
    assert.match(line, /^vesk-lsp trace \| semanticTokens\/full\/delta: \d+ ms total \(resolve \d+ ms, classify \d+ ms\) \u2014 5 identifier tokens, 0 of them resolved through type inference$/);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});

test('documents outside the analysis have no list; the next request is served', async () => {
  const f = await openFixture('//- /.veskignore\nscratch/\n//- /scratch/x.vesk\nmodule x\nstruct A { b: int32; }\n//- /main.vesk\n$0module m\n');
  try {
    const excluded = f.uriOf('/scratch/x.vesk');
    assert.equal(await full(f, excluded), null);
    assert.equal(await delta(f, excluded, '0'), null);
    assert.equal(await full(f, 'file:///nowhere/at/all.vesk'), null);
    const served = await full(f, f.cursor.uri);
    assert.equal(served.resultId, '0', 'no id was spent on the documents without a list');
    assert.deepEqual(served.data, []);
  } finally {
    assert.equal((await f.stop()).code, 0);
  }
});
