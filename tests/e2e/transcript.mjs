// A scripted editor session against the server, printed as an editor would
// see it: what is sent, what comes back, and every log line on the way.
//
//   node tests/e2e/transcript.mjs <vesk-lsp binary> <workspace dir>
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { resolve, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import * as rpc from 'vscode-jsonrpc/node';
import {
  CompletionRequest, DefinitionRequest, DocumentSymbolRequest, HoverRequest, InitializeRequest, ReferencesRequest,
  SemanticTokensRequest, ShutdownRequest,
} from 'vscode-languageserver-protocol';

const [binary, workspaceArg] = process.argv.slice(2);
if (!binary || !workspaceArg) {
  console.error('usage: node tests/e2e/transcript.mjs <vesk-lsp binary> <workspace dir>');
  process.exit(2);
}

const MESSAGE_TYPES = { 1: 'Error', 2: 'Warning', 3: 'Info', 4: 'Log' };
// JSON for reading: values that fit on a line stay on one line.
function show(value, indent = '    ') {
  const flat = JSON.stringify(value);
  if (flat === undefined) return 'undefined';
  if (flat.length <= 80 || value === null || typeof value !== 'object') return flat;
  const inner = `${indent}  `;
  if (Array.isArray(value)) return `[\n${value.map((v) => inner + show(v, inner)).join(',\n')}\n${indent}]`;
  const fields = Object.entries(value).map(([k, v]) => `${inner}${JSON.stringify(k)}: ${show(v, inner)}`);
  return `{\n${fields.join(',\n')}\n${indent}}`;
}

// Every `.vesk` file under `dir`, in a sorted walk (hidden folders skipped).
function veskFiles(dir, out = []) {
  let entries;
  try {
    entries = readdirSync(dir).sort();
  } catch {
    return out;
  }
  for (const name of entries) {
    if (name.startsWith('.') || name === 'node_modules') continue;
    const path = join(dir, name);
    let info;
    try { info = statSync(path); } catch { continue; }
    if (info.isFile() && name.endsWith('.vesk')) out.push(path);
    else if (info.isDirectory()) veskFiles(path, out);
  }
  return out;
}

// The document the session works in: the first file that imports names from
// another file (so definition and references cross files), else the first.
function pickDocument(files) {
  return files.find((path) => /^import\s[^\n]*\(/m.test(readFileSync(path, 'utf8'))) ?? files[0] ?? null;
}

// Lines that hold code: not comments, not the module line, not imports.
function codeLines(text) {
  return text.split('\n').map((line, index) => ({ line, index }))
    .filter(({ line }) => !/^\s*(\/\/|module\s|import\s)/.test(line));
}

// A position inside the first use, past the imports, of a name the document
// imports; without imports, of a struct it declares. Found by searching the
// text, so the example may change without touching this script.
function namedUse(text) {
  const imported = /^import\s[^\n(]*\(([^)]*)\)/m.exec(text);
  const declared = [...text.matchAll(/^\s*(?:\w+\s+)*struct\s+([A-Za-z_]\w*)/gm)].map((m) => m[1]);
  const all = imported ? imported[1].split(',').map((n) => n.trim()).filter(Boolean) : declared;
  // Type names first: their uses read best in a hover.
  const names = all.some((n) => /^[A-Z]/.test(n)) ? all.filter((n) => /^[A-Z]/.test(n)) : all;
  for (const { line, index } of codeLines(text)) {
    for (const name of names) {
      const use = new RegExp(`(?<![\\w.])${name}(?!\\w)`).exec(line);
      if (use && !new RegExp(`\\b(struct|enum|variant|newtype|type|function|const)\\s+${name}\\b`).test(line)) {
        return { name, position: { line: index, character: use.index + 1 } };
      }
    }
  }
  return null;
}

// The position right after the dot of the first `value.field` in code, for a
// completion of the members of a value.
function afterDot(text) {
  for (const { line, index } of codeLines(text)) {
    const access = /(?<![\w.])([a-z_]\w*)\.([a-z_]\w*)/.exec(line);
    if (access) return { expression: access[0], position: { line: index, character: access.index + access[1].length + 1 } };
  }
  return null;
}

// A position on the first word after the first keyword, or the origin.
function interestingPosition(text) {
  const lines = text.split('\n');
  for (let line = 0; line < lines.length; line++) {
    const match = /^\s*\w+\s+([A-Za-z_]\w*)/.exec(lines[line]);
    if (match) return { line, character: match.index + match[0].length - match[1].length };
  }
  return { line: 0, character: 0 };
}

const relative = (uri) => (uri.startsWith(workspaceUri) ? uri.slice(workspaceUri.length + 1) : uri);
const where = (location) => `${relative(location.uri)}:${location.range.start.line + 1}:${location.range.start.character + 1}`;

const workspace = resolve(workspaceArg);
const haveWorkspace = existsSync(workspace) && statSync(workspace).isDirectory();
const workspaceUri = pathToFileURL(workspace).href;
const file = haveWorkspace ? pickDocument(veskFiles(workspace)) : null;
const document = file
  ? { uri: pathToFileURL(file).href, text: readFileSync(file, 'utf8') }
  : { uri: 'untitled:Untitled-1', text: 'module scratch\n\nstruct Point {\n  x: int32\n  y: int32\n}\n' };

console.log(`# vesk-lsp transcript: ${binary}`);
console.log(`# workspace: ${haveWorkspace ? workspace : `${workspace} (missing: no workspace folder)`}`);
console.log(`# document: ${file ?? 'in-memory untitled document (no .vesk file in the workspace)'}`);

const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
const conn = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
conn.onNotification((method, params) => {
  if (method === 'window/logMessage') {
    console.log(`<- window/logMessage [${MESSAGE_TYPES[params.type] ?? params.type}] ${params.message}`);
  } else if (method === 'textDocument/publishDiagnostics') {
    console.log(`<- publishDiagnostics ${params.uri}: ${params.diagnostics.length} diagnostic(s)`);
    for (const d of params.diagnostics) {
      console.log(`     ${d.range.start.line + 1}:${d.range.start.character + 1} [${d.code}] ${d.message}`);
    }
  } else {
    console.log(`<- ${method} ${show(params)}`);
  }
});
conn.listen();

async function request(type, params, label = '') {
  console.log(`-> ${type.method}${label ? ` ${label}` : ''}`);
  const result = await conn.sendRequest(type, params);
  console.log(`<- ${type.method} result: ${show(result)}`);
  return result;
}

const notify = async (method, params, label = '') => {
  console.log(`-> ${method}${label ? ` ${label}` : ''}`);
  await conn.sendNotification(method, params);
};
const settle = () => new Promise((done) => setTimeout(done, 300));

const folders = haveWorkspace ? [{ uri: pathToFileURL(workspace).href, name: 'workspace' }] : [];
const initResult = await request(InitializeRequest.type, { processId: process.pid, rootUri: null, workspaceFolders: folders, capabilities: {} },
  folders.length ? `(workspace folder ${folders[0].uri})` : '(no workspace folder)');
await notify('initialized', {});
await settle();

await notify('textDocument/didOpen', { textDocument: { uri: document.uri, languageId: 'vesk', version: 1, text: document.text } },
  `${document.uri} (${document.text.split('\n').length} lines)`);
await settle();

const textDocument = { uri: document.uri };
const lineText = (position) => document.text.split('\n')[position.line];
const at = (position) => `at ${position.line + 1}:${position.character + 1}`;
const use = namedUse(document.text) ?? { name: null, position: interestingPosition(document.text) };
const useLabel = `${at(use.position)}${use.name ? ` (the use of ${use.name} in \`${lineText(use.position).trim()}\`)` : ''}`;

await request(HoverRequest.type, { textDocument, position: use.position }, useLabel);
const definition = await request(DefinitionRequest.type, { textDocument, position: use.position }, useLabel);
for (const target of [definition ?? []].flat()) console.log(`     defined at ${where(target)}`);
const references = await request(ReferencesRequest.type,
  { textDocument, position: use.position, context: { includeDeclaration: true } }, `${useLabel}, declaration included`);
for (const ref of references ?? []) console.log(`     ${where(ref)}`);

// Completions are long lists: the labels are enough to read.
const showCompletion = async (position, label) => {
  console.log(`-> ${CompletionRequest.method} ${label}`);
  const result = await conn.sendRequest(CompletionRequest.type, { textDocument, position });
  const items = Array.isArray(result) ? result : result?.items ?? [];
  const labels = items.map((item) => item.label);
  console.log(`<- ${CompletionRequest.method} result: ${items.length} item(s)${labels.length ? `: ${labels.slice(0, 20).join(', ')}` : ''}${labels.length > 20 ? ', ...' : ''}`);
};
const dot = afterDot(document.text);
if (dot) await showCompletion(dot.position, `${at(dot.position)} (after the dot of \`${dot.expression}\`)`);
await showCompletion(use.position, useLabel);

console.log(`-> ${DocumentSymbolRequest.method}`);
const symbols = await conn.sendRequest(DocumentSymbolRequest.type, { textDocument });
console.log(`<- ${DocumentSymbolRequest.method} result: ${symbols?.length ?? 'null'} symbol(s)`);
for (const s of symbols ?? []) {
  console.log(`     ${s.name}${s.containerName ? ` in ${s.containerName}` : ''} (kind ${s.kind}) at ${where(s.location)}`);
}

// A short query, as typed into the editor's symbol search.
const query = (use.name ?? symbols?.[0]?.name ?? 'ord').slice(0, 3).toLowerCase();
console.log(`-> workspace/symbol ${JSON.stringify(query)}`);
const found = await conn.sendRequest('workspace/symbol', { query });
console.log(`<- workspace/symbol result: ${found?.length ?? 'null'} symbol(s)`);
for (const s of (found ?? []).slice(0, 15)) console.log(`     ${s.name}${s.containerName ? ` in ${s.containerName}` : ''} (kind ${s.kind}) at ${where(s.location)}`);
if ((found?.length ?? 0) > 15) console.log(`     ... ${found.length - 15} more`);

// Tokens decoded against the legend: line, column, the text and its type.
console.log(`-> ${SemanticTokensRequest.method}`);
const tokens = await conn.sendRequest(SemanticTokensRequest.type, { textDocument });
const legend = initResult?.capabilities?.semanticTokensProvider?.legend ?? { tokenTypes: [], tokenModifiers: [] };
const data = tokens?.data ?? [];
console.log(`<- ${SemanticTokensRequest.method} result: resultId ${JSON.stringify(tokens?.resultId)}, ${data.length / 5} token(s)`);
const lines = document.text.split('\n');
for (let i = 0, line = 0, character = 0; i + 4 < data.length && i < 5 * 25; i += 5) {
  line += data[i];
  character = data[i] === 0 ? character + data[i + 1] : data[i + 1];
  const modifiers = legend.tokenModifiers.filter((_, bit) => data[i + 4] & (1 << bit));
  const text = (lines[line] ?? '').slice(character, character + data[i + 2]);
  console.log(`     ${line + 1}:${character + 1} \`${text}\` ${legend.tokenTypes[data[i + 3]] ?? data[i + 3]}${modifiers.length ? ` [${modifiers.join(', ')}]` : ''}`);
}
if (data.length > 5 * 25) console.log(`     ... ${data.length / 5 - 25} more`);
await request(ShutdownRequest.type, undefined);
await notify('exit', undefined);
const { code, signal } = await exited;
conn.dispose();
console.log(`# server exited with status ${code}${signal ? ` (signal ${signal})` : ''}`);
process.exit(code === 0 ? 0 : 1);
