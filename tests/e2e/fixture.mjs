// Feature fixtures end to end: a project written as one text with a cursor
// and marked ranges, laid out in a temp workspace, served by the real binary
// and asked through the real client. The format is the one the C++ feature
// tests read (tests/lsp/features/fixture.h):
//
//   //- /path.vesk   starts a file (without any header the text is /main.vesk)
//   $0               the cursor
//   [[ ... ]]        a marked range; [[name:...]] a named one (the name is
//                    letters, digits, _ / . - followed by a ':' that is not
//                    followed by ':' or white space)
import { mkdirSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join, startSession, stopSession, tempDir, waitFor, writeFileSync } from './helpers.mjs';

const NAME = /^[A-Za-z0-9_./-]+:(?![:\s])/;

// { files: [{ path, text }], cursor: { path, offset } | null,
//   ranges: [{ path, start, end, name }] }; offsets are UTF-16 indices of
// the stripped text.
export function parseFixture(source) {
  const parts = [];
  if (!source.startsWith('//- ')) {
    parts.push({ path: '/main.vesk', body: source });
  } else {
    for (const line of source.split(/(?<=\n)/)) {
      if (line.startsWith('//- ')) parts.push({ path: line.slice(4).trim(), body: '' });
      else parts.at(-1).body += line;
    }
  }
  const files = [];
  const ranges = [];
  let cursor = null;
  for (const { path, body } of parts) {
    let text = '';
    const open = [];
    for (let i = 0; i < body.length;) {
      if (body.startsWith('$0', i)) {
        if (cursor) throw new Error('two cursors in the fixture');
        cursor = { path, offset: text.length };
        i += 2;
      } else if (body.startsWith('[[', i)) {
        i += 2;
        const name = NAME.exec(body.slice(i));
        const range = { path, start: text.length, end: text.length, name: name ? name[0].slice(0, -1) : '' };
        if (name) i += name[0].length;
        open.push(range);
        ranges.push(range);
      } else if (body.startsWith(']]', i) && open.length > 0) {
        open.pop().end = text.length;
        i += 2;
      } else {
        text += body[i];
        i += 1;
      }
    }
    if (open.length > 0) throw new Error(`a range in ${path} is not closed`);
    files.push({ path, text });
  }
  return { files, cursor, ranges };
}

// The LSP position (line, UTF-16 character) of a UTF-16 index into `text`.
export function positionAt(text, offset) {
  const before = text.slice(0, offset);
  const line = before.split('\n').length - 1;
  return { line, character: offset - (before.lastIndexOf('\n') + 1) };
}

// Lays the fixture out in a temp workspace, starts a session on it and
// waits for its first scan. `open` also opens every file in the editor.
// Gives { session, fixture, uriOf(path), cursor: { uri, position },
// ranges: [{ uri, range, name }], ask(method, params), stop() }, where `ask`
// sends the request with the cursor's document and position filled in.
export async function openFixture(source, { open = false, env = {} } = {}) {
  const fixture = parseFixture(source);
  const root = tempDir('vesk-lsp-fixture-');
  const uriOf = (path) => pathToFileURL(join(root.dir, path)).href;
  for (const file of fixture.files) {
    mkdirSync(join(root.dir, file.path, '..'), { recursive: true });
    writeFileSync(join(root.dir, file.path), file.text);
  }
  const session = await startSession({ env, init: { workspaceFolders: [{ uri: root.uri, name: 'fixture' }] } });
  await waitFor(() => session.logs().some((l) => l.message.startsWith('vesk-lsp: project scan found')), 'scan summary');
  if (open) {
    for (const file of fixture.files) {
      await session.conn.sendNotification('textDocument/didOpen', {
        textDocument: { uri: uriOf(file.path), languageId: 'vesk', version: 1, text: file.text },
      });
    }
  }
  const textOf = (path) => fixture.files.find((f) => f.path === path).text;
  const cursor = fixture.cursor
    && { uri: uriOf(fixture.cursor.path), position: positionAt(textOf(fixture.cursor.path), fixture.cursor.offset) };
  const ranges = fixture.ranges.map((r) => ({
    uri: uriOf(r.path),
    name: r.name,
    range: { start: positionAt(textOf(r.path), r.start), end: positionAt(textOf(r.path), r.end) },
  }));
  const ask = (method, params = {}) => {
    if (!cursor) throw new Error('the fixture has no cursor ($0)');
    return session.conn.sendRequest(method, { textDocument: { uri: cursor.uri }, position: cursor.position, ...params });
  };
  const stop = async () => {
    const status = await stopSession(session);
    root.cleanup();
    return status;
  };
  return { session, fixture, uriOf, cursor, ranges, ask, stop };
}
