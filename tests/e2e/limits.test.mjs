// Files with a great many diagnostics: a binary file read as text and
// thousands of errors on one long line. The server publishes a bounded list
// with exact positions and keeps answering; `check` prints every diagnostic.
// The generous timeouts only turn a stall into a failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { BIN, join, startSession, stopSession, tempDir, waitFor, writeFileSync } from './helpers.mjs';

const WAIT_MS = 60_000; // each wait, and `check` is killed past it
const GUARD = { timeout: 3 * WAIT_MS };
const MAX_PUBLISHED = 1000;

function workspace(files) {
  const root = tempDir('vesk-limits-');
  for (const [path, text] of Object.entries(files)) writeFileSync(join(root.dir, path), text);
  root.uriOf = (path) => pathToFileURL(join(root.dir, path)).href;
  return root;
}

function check(dir) {
  return new Promise((done) => {
    const child = spawn(BIN, ['check', '.'], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], timeout: WAIT_MS });
    const chunks = [];
    child.stdout.on('data', (d) => chunks.push(d));
    child.on('exit', (code) => done({ code, lines: Buffer.concat(chunks).toString('utf8').trimEnd().split('\n') }));
  });
}

const publishesOf = (session, uri) => session.notifications
  .filter((n) => n.method === 'textDocument/publishDiagnostics' && n.params.uri === uri)
  .map((n) => n.params.diagnostics);

async function openSession(root) {
  return startSession({ init: { workspaceFolders: [{ uri: root.uri, name: 'ws' }] } });
}

const CLOSING = /^too many diagnostics: 1000 shown, (\d+) more not shown$/;

test('a binary file publishes a bounded list and the server keeps serving', GUARD, async () => {
  // One diagnostic per NUL byte: a hundred times the bound.
  const root = workspace({ 'blob.vesk': '\0'.repeat(100_000), 'ok.vesk': 'module l.ok\n\nconst A: int32 = 1;\n' });
  try {
    const checked = await check(root.dir);
    const total = Number(/^(\d+) errors, 0 warnings in 2 files$/.exec(checked.lines.at(-1))[1]);
    assert.equal(checked.lines.length, total + 1, 'check prints every diagnostic');
    assert.ok(total > 100_000);

    const session = await openSession(root);
    const blob = root.uriOf('blob.vesk');
    const [published] = await waitFor(() => publishesOf(session, blob).length && publishesOf(session, blob),
      'the binary file\'s publish', WAIT_MS);
    assert.equal(published.length, MAX_PUBLISHED + 1);
    const closing = published.at(-1);
    const omitted = Number(CLOSING.exec(closing.message)?.[1]);
    assert.equal(MAX_PUBLISHED + omitted, total);
    assert.equal(closing.code, 'too-many-diagnostics');
    assert.equal(closing.source, 'vesk');
    assert.equal(closing.severity, 1);
    assert.deepEqual(closing.range.start, closing.range.end);
    // Published in report order: the closing one sits where the first one
    // left out starts, after every one shown.
    const last = published[MAX_PUBLISHED - 1].range.start;
    assert.ok(closing.range.start.line > last.line
      || (closing.range.start.line === last.line && closing.range.start.character >= last.character));

    // Still serving: the binary file has no symbols, the other file its one.
    const ok = root.uriOf('ok.vesk');
    assert.deepEqual(await session.conn.sendRequest('workspace/symbol', { query: '' }), [{
      name: 'A', kind: 14, location: { uri: ok, range: { start: { line: 2, character: 6 }, end: { line: 2, character: 7 } } },
    }]);
    // An edit elsewhere refreshes; the binary file's list is unchanged, so
    // it is not sent again.
    await session.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri: ok, languageId: 'vesk', version: 1, text: 'module l.ok\n\nconst A: int32 = ;\n' },
    });
    await waitFor(() => publishesOf(session, ok).length >= 2, 'the edited file\'s publish', WAIT_MS);
    assert.equal(publishesOf(session, blob).length, 1);
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});

test('errors on one long line get exact columns, published and printed', GUARD, async () => {
  // "é" is one UTF-16 unit and one character, "😀" two units and one
  // character: columns after them differ between the server and check.
  const prefix = '/* é😀 */ ';
  // Every constant has its own name of one width, so the line holds only
  // the syntax errors and every unit has the same length.
  const unitOf = (k) => `const x${String(k).padStart(5, '0')}: int32 = ; `;
  const unit = unitOf(0);
  const count = 50_000;
  const line = Array.from({ length: count }, (_, k) => unitOf(k)).join('');
  const root = workspace({ 'line.vesk': `module l.line\n${prefix}${line}\n` });
  const semicolon = unit.indexOf(';');
  const utf16At = (k) => prefix.length + k * unit.length + semicolon; // JS lengths are UTF-16 units
  const charsAt = (k) => [...prefix].length + k * unit.length + semicolon;
  try {
    const checked = await check(root.dir);
    assert.equal(checked.lines.at(-1), `${count} errors, 0 warnings in 1 file`);
    assert.equal(checked.lines.length, count + 1);
    for (const k of [0, 1, 999, 1000, 31_337, count - 1]) {
      assert.equal(checked.lines[k], `line.vesk:2:${charsAt(k) + 1}: error: expected an expression [expected]`);
    }

    const session = await openSession(root);
    const uri = root.uriOf('line.vesk');
    const [published] = await waitFor(() => publishesOf(session, uri).length && publishesOf(session, uri),
      'the long line\'s publish', WAIT_MS);
    assert.equal(published.length, MAX_PUBLISHED + 1);
    published.slice(0, MAX_PUBLISHED).forEach((d, k) => {
      assert.deepEqual(d.range, { start: { line: 1, character: utf16At(k) }, end: { line: 1, character: utf16At(k) + 1 } });
    });
    const closing = published.at(-1);
    assert.equal(closing.message, `too many diagnostics: 1000 shown, ${count - MAX_PUBLISHED} more not shown`);
    assert.equal(closing.severity, 1);
    const first = { line: 1, character: utf16At(MAX_PUBLISHED) };
    assert.deepEqual(closing.range, { start: first, end: first });
    await stopSession(session);
  } finally {
    root.cleanup();
  }
});
