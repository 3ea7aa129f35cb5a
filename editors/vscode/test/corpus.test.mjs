// Every .vesk file of examples/ and tests/data, tokenized by the grammar and
// compared with the lexer's own tokens (from vesk-lex-dump, built with the
// tests): each character of a keyword, literal, comment, operator or invalid
// character must carry the grammar's scope for that kind of token.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { test } from 'node:test';

import { repoDir, scopeMap, tokenizeText } from './textmate.mjs';

const lexDump = process.env.VESK_LEX_DUMP ?? join(repoDir, 'build', 'asan', 'tests', 'editors', 'vesk-lex-dump');

function veskFiles(dir) {
  const found = [];
  const pending = [dir];
  while (pending.length > 0) {
    const current = pending.pop();
    for (const entry of readdirSync(current, { withFileTypes: true })) {
      const path = join(current, entry.name);
      if (entry.isDirectory()) pending.push(path);
      else if (entry.isFile() && entry.name.endsWith('.vesk')) found.push(path);
    }
  }
  return found.sort();
}

// "file PATH" then "KIND START END" lines, into a map of path to tokens.
function lexerTokens(paths) {
  const output = execFileSync(lexDump, paths, { encoding: 'utf8', maxBuffer: 1 << 30 });
  const byFile = new Map();
  let current;
  for (const line of output.split('\n')) {
    if (line.startsWith('file ')) byFile.set(line.slice(5), (current = []));
    else if (line) {
      const [kind, start, end] = line.split(' ');
      current.push({ kind, start: Number(start), end: Number(end) });
    }
  }
  return byFile;
}

// Which scopes a lexer token kind must carry.
const KEYWORD = /^(keyword|storage|constant\.language|support)\./;
function expectedFamily(kind) {
  if (kind.endsWith('Kw') || kind === 'IntType' || kind === 'UintType') return ['keyword', (s) => KEYWORD.test(s)];
  if (kind === 'Integer' || kind === 'Float') return ['number', (s) => s.startsWith('constant.numeric.')];
  if (kind === 'String') return ['string', (s) => s.startsWith('string.')];
  if (kind === 'LineComment' || kind === 'BlockComment') return ['comment', (s) => s.startsWith('comment.')];
  if (kind === 'LexError') return ['invalid', (s) => s.startsWith('invalid.')];
  if (kind === 'Whitespace' || kind === 'Ident') return null;
  // Punctuation and operators (a lone _ is a discard, "@" and "?" may open
  // an annotation or a contextual parameter).
  return ['operator', (s) => /^(keyword\.operator|punctuation|variable\.language|meta\.annotation|variable\.parameter)/.test(s)];
}

// Byte offset of each character start -> [line, UTF-16 column], with the
// editor's line breaks (CRLF, CR, LF); line breaks map to null.
function positionsOfBytes(text) {
  const positions = new Map();
  let line = 0;
  let column = 0;
  let byte = 0;
  for (let i = 0; i < text.length; ) {
    const code = text.codePointAt(i);
    const units = code > 0xffff ? 2 : 1;
    const bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code > 0xffff ? 4 : 3;
    if (code === 0x0d || code === 0x0a) {
      positions.set(byte, null);
      const crlf = code === 0x0d && text[i + 1] === '\n';
      if (crlf) positions.set(byte + 1, null);
      byte += crlf ? 2 : 1;
      i += crlf ? 2 : 1;
      line += 1;
      column = 0;
      continue;
    }
    positions.set(byte, [line, column]);
    byte += bytes;
    i += units;
    column += units;
  }
  return positions;
}

test('every keyword, literal, comment and operator of the project files is scoped', { timeout: 120_000 }, async (t) => {
  assert.ok(existsSync(lexDump), `${lexDump} is missing: build it (cmake --build build/asan --target vesk-lex-dump) or set VESK_LEX_DUMP`);
  const files = [...veskFiles(join(repoDir, 'examples')), ...veskFiles(join(repoDir, 'tests', 'data'))];
  assert.ok(files.length > 10, `only ${files.length} .vesk files found`);
  const lexed = lexerTokens(files);
  const problems = [];
  let compared = 0;
  let notUtf8 = 0;
  for (const file of files) {
    const bytes = readFileSync(file);
    let text;
    try {
      text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
    } catch {
      // The editor would show replacement characters; the lexer sees bytes.
      // Such files only need to tokenize (see the hostile input tests).
      notUtf8 += 1;
      await tokenizeText(bytes.toString('utf8'));
      continue;
    }
    const { lines, tokens } = await tokenizeText(text);
    const scopesAt = scopeMap(lines, tokens);
    const positions = positionsOfBytes(text);
    for (const token of lexed.get(file)) {
      const family = expectedFamily(token.kind);
      if (!family) continue;
      const [what, accepts] = family;
      for (let byte = token.start; byte < token.end; ++byte) {
        const position = positions.get(byte);
        if (!position) continue;  // inside a character, or a line break
        const [line, column] = position;
        compared += 1;
        const scopes = scopesAt[line][column] ?? [];
        if (!scopes.some(accepts)) {
          problems.push(`${relative(repoDir, file)}:${line + 1}:${column + 1}: ${token.kind} is not scoped as ${what}: [${scopes.join(' ')}]`);
          break;
        }
      }
    }
  }
  t.diagnostic(`${files.length} files, ${compared} characters compared, ${notUtf8} not UTF-8`);
  assert.deepEqual(problems.slice(0, 30), []);
});
