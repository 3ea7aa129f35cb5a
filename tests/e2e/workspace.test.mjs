// The project as the server sees it: disk files under the roots, .veskignore,
// open and unsaved buffers, and the diagnostics pushed for them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, unlinkSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join, startSession, stopSession, tempDir, waitFor, writeFileSync } from './helpers.mjs';

const CLEAN = 'module p.clean\n\nstruct Point { x: int32; y: int32; }\n';
const BROKEN = 'module p.broken\n\nstruct Line { p: Point; q: Nowhere; }\n';

// A temp workspace holding `files` (relative path -> text).
function workspace(files, prefix) {
  const root = tempDir(prefix);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(root.dir, path, '..'), { recursive: true });
    writeFileSync(join(root.dir, path), text);
  }
  root.uriOf = (path) => pathToFileURL(join(root.dir, path)).href;
  return root;
}

const publishes = (session) => session.notifications
  .filter((n) => n.method === 'textDocument/publishDiagnostics')
  .map((n) => n.params);
const refreshTraces = (session) => session.logs().filter((l) => l.message.startsWith('vesk-lsp trace | refresh: '));
const scanned = (session) => waitFor(
  () => session.logs().some((l) => l.message.startsWith('vesk-lsp: project scan found')), 'scan summary');

// Opens a session on `root` with tracing on and waits for the first refresh.
async function open(root) {
  const session = await startSession({
    env: { VESK_LSP_TRACE: '1' },
    init: { workspaceFolders: [{ uri: root.uri, name: 'ws' }] },
  });
  await scanned(session);
  return session;
}

// Waits until `count` more refresh trace lines than `before` have arrived.
const refreshed = (session, before, count = 1) =>
  waitFor(() => refreshTraces(session).length >= before + count, 'refresh');

function change(session, uri, version, text) {
  return session.conn.sendNotification('textDocument/didChange', {
    textDocument: { uri, version }, contentChanges: [{ text }],
  });
}

test('a non-exhaustive match is published as a warning, the other faults as errors', async () => {
  const text = 'module p.m\n\nenum Color uint8 { Red = 0; Green = 1; }\n\n'
    + 'function f(c: Color) -> int32 = match (c) { Color.Red => 0; "red" => 1; };\n';
  const root = workspace({ 'm.vesk': text });
  try {
    const session = await open(root);
    const published = publishes(session).find((p) => p.uri === root.uriOf('m.vesk'));
    const shown = published.diagnostics.map((d) => [d.severity, d.code, d.range.start]);
    assert.deepEqual(shown, [
      [2, 'non-exhaustive-match', { line: 4, character: 39 }],
      [1, 'incompatible-pattern', { line: 4, character: 60 }],
    ]);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('the first refresh publishes every project file, empty lists included', async () => {
  const root = workspace({ 'clean.vesk': CLEAN, 'nested/broken.vesk': BROKEN, 'notes.txt': 'not vesk' });
  try {
    const session = await open(root);
    const byUri = new Map(publishes(session).map((p) => [p.uri, p.diagnostics]));
    assert.deepEqual([...byUri.keys()].sort(), [root.uriOf('clean.vesk'), root.uriOf('nested/broken.vesk')].sort());
    assert.deepEqual(byUri.get(root.uriOf('clean.vesk')), []);
    const broken = byUri.get(root.uriOf('nested/broken.vesk'));
    assert.ok(broken.length >= 1);
    for (const d of broken) {
      assert.equal(d.source, 'vesk');
      assert.equal(typeof d.code, 'string');
      assert.equal(d.severity, 1);
    }
    assert.ok(broken.some((d) => d.code === 'unresolved-reference' && d.message.includes('`Nowhere`')));
    assert.match(session.logs().at(-1).message, /^vesk-lsp: project scan found 2 \.vesk file\(s\)$/);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('an edit publishes its error, the undo clears it, other files stay quiet', async () => {
  const root = workspace({ 'a.vesk': CLEAN, 'b.vesk': BROKEN });
  try {
    const session = await open(root);
    const a = root.uriOf('a.vesk');
    await session.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri: a, languageId: 'vesk', version: 1, text: CLEAN },
    });
    let before = refreshTraces(session).length;
    await refreshed(session, before);
    const start = publishes(session).length;

    before = refreshTraces(session).length;
    await change(session, a, 2, `${CLEAN}const BAD: int32 = missing_name;\n`);
    await refreshed(session, before);
    before = refreshTraces(session).length;
    await change(session, a, 3, CLEAN);
    await refreshed(session, before);

    const later = publishes(session).slice(start);
    assert.deepEqual(later.map((p) => p.uri), [a, a], 'only the edited file is published, twice');
    assert.ok(later[0].diagnostics.some((d) => d.message.includes('missing_name')));
    assert.deepEqual(later[1].diagnostics, []);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('a burst of changes yields one refresh', async () => {
  const root = workspace({ 'a.vesk': CLEAN });
  try {
    const session = await open(root);
    const a = root.uriOf('a.vesk');
    const before = refreshTraces(session).length;
    for (let version = 2; version < 7; version++) {
      change(session, a, version, `${CLEAN}// edit ${version}\n`);
    }
    await refreshed(session, before);
    await new Promise((done) => setTimeout(done, 500)); // room for any stray refresh
    const traces = refreshTraces(session).slice(before);
    assert.equal(traces.length, 1, traces.map((t) => t.message).join('\n'));
    assert.match(traces[0].message, / 1 project resolve\(s\), 0 publish\(es\) carrying 0 diagnostics$/);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('a deleted file gets one empty publish after didChangeWatchedFiles', async () => {
  const root = workspace({ 'a.vesk': CLEAN, 'gone.vesk': BROKEN });
  try {
    const session = await open(root);
    const gone = root.uriOf('gone.vesk');
    const start = publishes(session).length;
    unlinkSync(join(root.dir, 'gone.vesk'));
    for (let round = 0; round < 2; round++) {
      const before = refreshTraces(session).length;
      await session.conn.sendNotification('workspace/didChangeWatchedFiles', { changes: [{ uri: gone, type: 3 }] });
      await refreshed(session, before);
    }
    assert.deepEqual(publishes(session).slice(start), [{ uri: gone, diagnostics: [] }]);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('.veskignore keeps files out, and an excluded open file explains why on hover', async () => {
  const root = workspace({
    '.veskignore': '# generated\ngen/\n',
    'main.vesk': CLEAN,
    'gen/out.vesk': BROKEN,
  });
  try {
    const session = await open(root);
    const excluded = root.uriOf('gen/out.vesk');
    assert.deepEqual(publishes(session).map((p) => p.uri), [root.uriOf('main.vesk')]);
    assert.match(session.logs().at(-1).message, /^vesk-lsp: project scan found 1 \.vesk file\(s\), excluded 1 path\(s\) by \.veskignore$/);

    const before = refreshTraces(session).length;
    await session.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri: excluded, languageId: 'vesk', version: 1, text: BROKEN },
    });
    await refreshed(session, before);
    assert.ok(!publishes(session).some((p) => p.uri === excluded), 'the open excluded file is not analysed');

    const hover = await session.conn.sendRequest('textDocument/hover', {
      textDocument: { uri: excluded }, position: { line: 2, character: 10 },
    });
    assert.deepEqual(hover, {
      contents: {
        kind: 'markdown',
        value: `This file is excluded from the Vesk project by a \`.veskignore\` rule in \`${root.dir}\`.\n\n`
          + 'Cross-file analysis, diagnostics, and navigation are unavailable here. Remove the matching pattern '
          + '(or open the file outside this workspace) to analyze it.',
      },
    });
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('an unsaved buffer is analysed with the project and cleared when closed', async () => {
  const root = workspace({ 'point.vesk': CLEAN });
  try {
    const session = await open(root);
    const uri = 'untitled:Untitled-1';
    const text = 'module scratch.pad\n\nimport p.clean (Point)\n\nstruct Seg { a: Point; b: Missing; }\n';
    let before = refreshTraces(session).length;
    await session.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'vesk', version: 1, text },
    });
    await refreshed(session, before);
    const mine = publishes(session).filter((p) => p.uri === uri);
    assert.equal(mine.length, 1);
    assert.deepEqual(mine[0].diagnostics.map((d) => d.message), ['could not resolve reference `Missing`'],
      'Point resolves through the project, Missing does not');

    before = refreshTraces(session).length;
    await session.conn.sendNotification('textDocument/didClose', { textDocument: { uri } });
    await refreshed(session, before);
    assert.deepEqual(publishes(session).filter((p) => p.uri === uri).at(-1), { uri, diagnostics: [] });
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('a file opened under a path with spaces and accents is one document, not two', async () => {
  const root = workspace({ 'my dir/café.vesk': CLEAN }, 'vesk lsp é-');
  try {
    const session = await open(root);
    const uri = root.uriOf('my dir/café.vesk');
    assert.deepEqual(publishes(session), [{ uri, diagnostics: [] }], 'the disk URI is the client\'s form');
    const before = refreshTraces(session).length;
    await session.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'vesk', version: 1, text: CLEAN },
    });
    await refreshed(session, before);
    // Were the buffer a second document, both would declare p.clean.
    assert.deepEqual(publishes(session).length, 1);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('an edit elsewhere in the package moves a duplicate unique annotation report to the file that now repeats it', async () => {
  // b and c use the annotation declared in a; neither imports the other, so
  // an edit of b leaves c's own analysis as it was, but not its report.
  const use = (module, arg) => `module shop.${module}\nimport base.tags (wire)\n@wire(${arg}) struct S {}\n`;
  const root = workspace({
    'a.vesk': 'module base.tags\nannotation wire(id: uint16) | Struct Unique |\n',
    'b.vesk': use('b', '16'),
    'c.vesk': use('c', '0x10'),
  });
  try {
    const session = await open(root);
    const b = root.uriOf('b.vesk');
    const c = root.uriOf('c.vesk');
    const lastFor = (uri) => publishes(session).filter((p) => p.uri === uri).at(-1).diagnostics;
    assert.deepEqual(lastFor(b), []);
    assert.deepEqual(lastFor(c).map((d) => d.code), ['duplicate-unique-annotation']);
    assert.match(lastFor(c)[0].message, /already used in `.*b\.vesk`$/);

    await session.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri: b, languageId: 'vesk', version: 1, text: use('b', '16') },
    });
    let before = refreshTraces(session).length;
    await refreshed(session, before);
    before = refreshTraces(session).length;
    const start = publishes(session).length;
    await change(session, b, 2, use('b', '17'));
    await refreshed(session, before);
    const later = publishes(session).slice(start);
    assert.deepEqual(later.map((p) => p.uri), [c], 'only the file whose report went away is published');
    assert.deepEqual(later[0].diagnostics, []);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});
