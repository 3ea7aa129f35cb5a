// Loads the Vesk grammar with the libraries VS Code itself tokenizes with,
// and tokenizes whole texts the way the editor does: line by line, with the
// rule stack carried from one line to the next.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

export const extensionDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const repoDir = join(extensionDir, '..', '..');
export const grammarPath = join(extensionDir, 'syntaxes', 'vesk.tmLanguage.json');

let grammarPromise;

export function loadGrammar() {
  grammarPromise ??= (async () => {
    const wasm = readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
    const registry = new textmate.Registry({
      onigLib: Promise.resolve({
        createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
        createOnigString: (text) => new oniguruma.OnigString(text),
      }),
      loadGrammar: async (scopeName) =>
        scopeName === 'source.vesk'
          ? textmate.parseRawGrammar(readFileSync(grammarPath, 'utf8'), grammarPath)
          : null,
    });
    return registry.loadGrammar('source.vesk');
  })();
  return grammarPromise;
}

// The editor's line breaks: CRLF, CR and LF each end a line.
export function splitLines(text) {
  return text.split(/\r\n|\r|\n/);
}

// Tokens of every line: { line, start, end, scopes } with UTF-16 columns.
// A single line over VS Code's own limit is still tokenized in full (no
// time limit is passed), so a slow rule shows as a slow test.
export async function tokenizeText(text) {
  const grammar = await loadGrammar();
  const lines = splitLines(text);
  const result = [];
  let stack = textmate.INITIAL;
  lines.forEach((content, line) => {
    const tokenized = grammar.tokenizeLine(content, stack);
    for (const token of tokenized.tokens) {
      result.push({ line, start: token.startIndex, end: Math.min(token.endIndex, content.length), scopes: token.scopes });
    }
    stack = tokenized.ruleStack;
  });
  return { lines, tokens: result };
}

// The scopes at each column of each line: scopesAt[line][column].
export function scopeMap(lines, tokens) {
  const map = lines.map((content) => new Array(content.length).fill(null));
  for (const token of tokens) {
    for (let column = token.start; column < token.end; ++column) map[token.line][column] = token.scopes;
  }
  return map;
}
