// Semantic token figures through the real client, on an idle server with a
// whole project loaded: full requests on one large open file, and delta
// requests after a one-line edit of it, both right after the edit (the
// request pays for the rebuild) and once the debounced refresh has rebuilt.
//
//   node bench/tokens_bench.mjs <vesk-lsp binary> <project dir> <file in it> [--requests N] [--edits N]
//
// Run it from the repository root after `cd tests/e2e && npm ci` (see
// bench/tokens_bench.sh, which also generates the project). The server runs
// with VESK_LSP_TRACE=1; each token request's trace line gives the server's
// own resolve and classify times.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { percentile as pct, startServer } from './lsp_client.mjs';

const [binary, projectArg, fileArg, ...rest] = process.argv.slice(2);
if (!binary || !projectArg || !fileArg) {
  console.error('usage: node bench/tokens_bench.mjs <vesk-lsp binary> <project dir> <file> [--requests N] [--edits N]');
  process.exit(2);
}
const option = (name, fallback) => (rest.includes(name) ? Number(rest[rest.indexOf(name) + 1]) : fallback);
const requests = option('--requests', 200);
const edits = option('--edits', 60);
const warmup = 20;
const project = resolve(projectArg);
const file = resolve(fileArg);
const uri = pathToFileURL(file).href;
const text = readFileSync(file, 'utf8');

const server = startServer(binary, { trace: true });
const { conn, logs, until, refreshes } = server;
const now = () => performance.now();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const tokenTrace = (label) => {
  const line = logs.filter((m) => m.includes(`trace | ${label}: `)).at(-1);
  const m = /: (\d+) ms total \(resolve (\d+) ms, classify (\d+) ms\) \u2014 (\d+) identifier tokens/.exec(line);
  return { total: Number(m[1]), resolve: Number(m[2]), classify: Number(m[3]), idents: Number(m[4]) };
};
const summary = (values, unit = 'ms') =>
  `median ${pct(values, 50).toFixed(2)} ${unit}, p95 ${pct(values, 95).toFixed(2)} ${unit}, max ${Math.max(...values).toFixed(2)} ${unit}`;

await server.initialize(project);
await server.initialized();
console.log(server.scanLine());
await conn.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'vesk', version: 1, text } });
await until(() => refreshes() >= 2);

// --- full requests on an up-to-date analysis
const full = [];
const fullClassify = [];
let last;
for (let i = 0; i < warmup + requests; i++) {
  const sent = now();
  last = await conn.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  const took = now() - sent;
  if (i >= warmup) {
    full.push(took);
    await until(() => logs.filter((m) => m.includes('trace | semanticTokens/full: ')).length >= i + 1);
    fullClassify.push(tokenTrace('semanticTokens/full').classify);
  }
}
const lines = text.split('\n');
console.log(`file: ${file.slice(project.length + 1)}, ${lines.length} lines, ${last.data.length / 5} tokens, ${tokenTrace('semanticTokens/full').idents} identifiers`);
console.log(`full, ${requests} requests: ${summary(full)}; server classify+encode (whole ms): ${summary(fullClassify)}`);

// --- one-line edits: a field name in the middle of the file grows and shrinks
let editLine = lines.findIndex((l, n) => n >= lines.length / 2 && /^\s+[a-z_]\w*: /.test(l));
const editChar = lines[editLine].indexOf(':');
let version = 2;
let resultId = last.resultId;
const edit = async (i) => {
  await conn.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: version++ },
    contentChanges: [i % 2 === 0
      ? { range: { start: { line: editLine, character: editChar }, end: { line: editLine, character: editChar } }, text: 'x' }
      : { range: { start: { line: editLine, character: editChar }, end: { line: editLine, character: editChar + 1 } }, text: '' }],
  });
};
const deltaRequest = async () => {
  const sent = now();
  const answer = await conn.sendRequest('textDocument/semanticTokens/full/delta', { textDocument: { uri }, previousResultId: resultId });
  const took = now() - sent;
  if (!Array.isArray(answer.edits)) throw new Error('expected a delta, got a full list');
  resultId = answer.resultId;
  return { took, edits: answer.edits };
};

const immediate = [];
const immediateResolve = [];
const immediateClassify = [];
for (let i = 0; i < edits; i++) {
  const refreshed = refreshes();
  await edit(i);
  const { took } = await deltaRequest();
  immediate.push(took);
  await until(() => logs.filter((m) => m.includes('trace | semanticTokens/full/delta: ')).length >= i + 1);
  const trace = tokenTrace('semanticTokens/full/delta');
  immediateResolve.push(trace.resolve);
  immediateClassify.push(trace.classify);
  await until(() => refreshes() > refreshed);  // let the debounced refresh pass: an idle server again
  await sleep(20);
}
console.log(`delta right after a one-line edit (pays for the rebuild), ${edits} edits: ${summary(immediate)}; server resolve ${summary(immediateResolve)}; classify ${summary(immediateClassify)}`);

const settled = [];
let editsSeen = 0;
for (let i = 0; i < edits; i++) {
  const refreshed = refreshes();
  await edit(i);
  await until(() => refreshes() > refreshed);
  await sleep(20);
  const { took, edits: got } = await deltaRequest();
  editsSeen += got.length;
  settled.push(took);
}
console.log(`delta after the debounced refresh rebuilt, ${edits} edits (${editsSeen} with an edit): ${summary(settled)}`);

await server.shutdown();
