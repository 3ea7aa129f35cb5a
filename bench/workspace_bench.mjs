// Workspace figures through the real client: time from `initialized` to the
// last first publish, and edit-to-publish latency after the debounce.
//
//   node bench/workspace_bench.mjs <vesk-lsp binary> <project dir> [--edits N]
//
// Run it from tests/e2e's node_modules (see bench/workspace_bench.sh). The
// server runs with VESK_LSP_TRACE=1: each refresh's trace line gives its
// total, walk+read and resolve times.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(join(process.cwd(), 'tests/e2e/package.json'));
const rpc = require('vscode-jsonrpc/node');

const [binary, projectArg, ...rest] = process.argv.slice(2);
if (!binary || !projectArg) {
  console.error('usage: node bench/workspace_bench.mjs <vesk-lsp binary> <project dir> [--edits N]');
  process.exit(2);
}
const edits = Number(rest[rest.indexOf('--edits') + 1] ?? 0) || 60;
const project = resolve(projectArg);

function veskFiles(dir, out = []) {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) veskFiles(path, out);
    else if (name.endsWith('.vesk')) out.push(path);
  }
  return out;
}

const files = veskFiles(project);
const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, VESK_LSP_TRACE: '1' } });
const conn = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
const now = () => performance.now();
const events = []; // { at, method, params }
const waiters = [];
conn.onNotification((method, params) => {
  events.push({ at: now(), method, params });
  for (const w of [...waiters]) if (w.test()) { waiters.splice(waiters.indexOf(w), 1); w.done(); }
});
conn.listen();
const until = (test) => new Promise((done) => { if (test()) done(); else waiters.push({ test, done }); });
const traces = () => events.filter((e) => e.method === 'window/logMessage' && e.params.message.includes('trace | refresh: '));
const parseTrace = (message) => {
  const m = /refresh: (\d+) ms total \(walk\+read (\d+) ms, resolve (\d+) ms\)/.exec(message);
  return { total: Number(m[1]), walk: Number(m[2]), resolve: Number(m[3]) };
};

await conn.sendRequest('initialize', {
  processId: process.pid, rootUri: null, capabilities: {},
  workspaceFolders: [{ uri: pathToFileURL(project).href, name: 'bench' }],
});
const start = now();
await conn.sendNotification('initialized', {});
await until(() => events.some((e) => e.method === 'window/logMessage' && e.params.message.startsWith('vesk-lsp: project scan found')));
const firstPublishes = events.filter((e) => e.method === 'textDocument/publishDiagnostics');
const lastFirst = firstPublishes.at(-1).at - start;
const first = parseTrace(traces()[0].params.message);
console.log(`files: ${files.length}, first publishes: ${firstPublishes.length}`);
console.log(`initialized -> last first publish: ${lastFirst.toFixed(1)} ms (server refresh ${first.total} ms: walk+read ${first.walk} ms, resolve ${first.resolve} ms)`);

// One-character edits in the middle file: a digit of a trailing constant
// flips between a literal and an unresolved name, so every edit publishes.
const target = files[Math.floor(files.length / 2)];
const uri = pathToFileURL(target).href;
const base = `${readFileSync(target, 'utf8')}\nconst BENCH_EDIT: int32 = 1;\n`;
const lines = base.split('\n');
const editLine = lines.length - 2;
const editChar = lines[editLine].indexOf('1');
await conn.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'vesk', version: 1, text: base } });
await until(() => traces().length >= 2);

const clampDelay = (ms) => Math.min(200, Math.max(30, ms));
let lastResolve = parseTrace(traces().at(-1).params.message).resolve || first.resolve;
const afterDebounce = [];
const serverTotals = [];
const resolves = [];
const walks = [];
for (let i = 0; i < edits; i++) {
  const before = traces().length;
  const publishesBefore = events.filter((e) => e.method === 'textDocument/publishDiagnostics' && e.params.uri === uri).length;
  const delay = clampDelay(lastResolve);
  const sent = now();
  await conn.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: i + 2 },
    contentChanges: [{ range: { start: { line: editLine, character: editChar }, end: { line: editLine, character: editChar + 1 } }, text: i % 2 === 0 ? 'x' : '1' }],
  });
  await until(() => events.filter((e) => e.method === 'textDocument/publishDiagnostics' && e.params.uri === uri).length > publishesBefore);
  const published = events.filter((e) => e.method === 'textDocument/publishDiagnostics' && e.params.uri === uri).at(-1).at;
  await until(() => traces().length > before);
  const trace = parseTrace(traces().at(-1).params.message);
  afterDebounce.push(published - sent - delay);
  serverTotals.push(trace.total);
  resolves.push(trace.resolve);
  walks.push(trace.walk);
  if (trace.resolve !== 0) lastResolve = trace.resolve;
  await new Promise((done) => setTimeout(done, 20));
}
const pct = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
console.log(`edits: ${edits} one-character edits in ${target.slice(project.length + 1)}`);
console.log(`didChange -> publish minus debounce delay: median ${pct(afterDebounce, 50).toFixed(1)} ms, p95 ${pct(afterDebounce, 95).toFixed(1)} ms`);
console.log(`server refresh total (trace): median ${pct(serverTotals, 50)} ms, p95 ${pct(serverTotals, 95)} ms; walk+read median ${pct(walks, 50)} ms, p95 ${pct(walks, 95)} ms; resolve median ${pct(resolves, 50)} ms, p95 ${pct(resolves, 95)} ms`);

await conn.sendRequest('shutdown');
await conn.sendNotification('exit');
await new Promise((done) => child.on('exit', done));
conn.dispose();
