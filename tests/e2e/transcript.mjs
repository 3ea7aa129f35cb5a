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
  CompletionRequest, DocumentSymbolRequest, HoverRequest, InitializeRequest, SemanticTokensRequest, ShutdownRequest,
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

// The first `.vesk` file under `dir` (sorted walk, hidden folders skipped).
function firstVeskFile(dir) {
  let entries;
  try {
    entries = readdirSync(dir).sort();
  } catch {
    return null;
  }
  for (const name of entries) {
    const path = join(dir, name);
    let info;
    try { info = statSync(path); } catch { continue; }
    if (info.isFile() && name.endsWith('.vesk') && name !== '.vesk') return path;
  }
  for (const name of entries) {
    if (name.startsWith('.') || name === 'node_modules') continue;
    const path = join(dir, name);
    let info;
    try { info = statSync(path); } catch { continue; }
    if (info.isDirectory()) {
      const found = firstVeskFile(path);
      if (found) return found;
    }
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

const workspace = resolve(workspaceArg);
const haveWorkspace = existsSync(workspace) && statSync(workspace).isDirectory();
const file = haveWorkspace ? firstVeskFile(workspace) : null;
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
await request(InitializeRequest.type, { processId: process.pid, rootUri: null, workspaceFolders: folders, capabilities: {} },
  folders.length ? `(workspace folder ${folders[0].uri})` : '(no workspace folder)');
await notify('initialized', {});
await settle();

await notify('textDocument/didOpen', { textDocument: { uri: document.uri, languageId: 'vesk', version: 1, text: document.text } },
  `${document.uri} (${document.text.split('\n').length} lines)`);
await settle();

const at = interestingPosition(document.text);
const where = `at ${at.line + 1}:${at.character + 1}`;
const textDocument = { uri: document.uri };
await request(HoverRequest.type, { textDocument, position: at }, where);
await request(CompletionRequest.type, { textDocument, position: at }, where);
await request(DocumentSymbolRequest.type, { textDocument });
await request(SemanticTokensRequest.type, { textDocument });
await request(ShutdownRequest.type, undefined);
await notify('exit', undefined);
const { code, signal } = await exited;
conn.dispose();
console.log(`# server exited with status ${code}${signal ? ` (signal ${signal})` : ''}`);
process.exit(code === 0 ? 0 : 1);
