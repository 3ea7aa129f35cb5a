// Workspace figures through the real client: time from `initialized` to the
// last first publish, and edit-to-publish latency after the debounce.
//
//   node bench/workspace_bench.mjs <vesk-lsp binary> <project dir> [--edits N] [--edit const|unique|body]
//
// --edit const (the default) flips a constant's value in the middle file;
// --edit body flips a digit inside a function body of the middle file;
// --edit unique flips the argument of a unique annotation whose other use
// lies in another file of the package (see below).
//
// Run it from tests/e2e's node_modules (see bench/workspace_bench.sh). The
// server runs with VESK_LSP_TRACE=1: each refresh's trace line gives its
// total, walk+read and resolve times.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { percentile as pct, startServer, veskFiles } from './lsp_client.mjs';

const [binary, projectArg, ...rest] = process.argv.slice(2);
if (!binary || !projectArg) {
  console.error('usage: node bench/workspace_bench.mjs <vesk-lsp binary> <project dir> [--edits N]');
  process.exit(2);
}
const edits = Number(rest[rest.indexOf('--edits') + 1] ?? 0) || 60;
const editKind = rest.includes('--edit') ? rest[rest.indexOf('--edit') + 1] : 'const';
if (!['const', 'unique', 'body'].includes(editKind)) {
  console.error(`unknown --edit ${editKind}: const, unique or body`);
  process.exit(2);
}
const project = resolve(projectArg);

const files = veskFiles(project);
const server = startServer(binary, { trace: true });
const { conn, events, until } = server;
const now = () => performance.now();
const traces = () => events.filter((e) => e.method === 'window/logMessage' && e.params.message.includes('trace | refresh: '));
const parseTrace = (message) => {
  const m = /refresh: (\d+) ms total \(walk\+read (\d+) ms, resolve (\d+) ms\)/.exec(message);
  return { total: Number(m[1]), walk: Number(m[2]), resolve: Number(m[3]) };
};

await server.initialize(project);
const start = now();
await server.initialized();
const firstPublishes = events.filter((e) => e.method === 'textDocument/publishDiagnostics');
const lastFirst = firstPublishes.at(-1).at - start;
const first = parseTrace(traces()[0].params.message);
console.log(`files: ${files.length}, first publishes: ${firstPublishes.length}`);
console.log(`initialized -> last first publish: ${lastFirst.toFixed(1)} ms (server refresh ${first.total} ms: walk+read ${first.walk} ms, resolve ${first.resolve} ms)`);

// One-character edits in the middle file. const: a digit of a trailing
// constant flips between a literal and an unresolved name. unique: the
// module the middle file imports under an alias (gen.m<N-2>, opened with a
// unique annotation and a first use added) and the middle file (a second use
// added) use the annotation with one value; the edit flips the middle file's
// value between that one and another, so the report comes and goes (in
// whichever of the two files comes later). Every edit publishes.
const target = files[Math.floor(files.length / 2)];
const uri = pathToFileURL(target).href;
const targetText = readFileSync(target, 'utf8');
const watched = [uri];
let base;
if (editKind === 'unique') {
  const n = Number(/module gen\.m(\d+)/.exec(targetText)[1]);
  const other = files.find((f) => f.endsWith(`/m${n - 2}.vesk`));
  const otherUri = pathToFileURL(other).href;
  const otherText = `${readFileSync(other, 'utf8')}\nannotation BenchId(id: uint16) | Struct Unique |\n@BenchId(1) struct BenchFirst {}\n`;
  await conn.sendNotification('textDocument/didOpen', { textDocument: { uri: otherUri, languageId: 'vesk', version: 1, text: otherText } });
  await until(() => traces().length >= 2);
  watched.push(otherUri);
  base = `${targetText}\n@m${n - 2}.BenchId(1) struct BenchEdit {}\n`;
} else if (editKind === 'body') {
  base = targetText;
} else {
  base = `${targetText}\nconst BENCH_EDIT: int32 = 1;\n`;
}
const lines = base.split('\n');
// body: the `2.0` of the first function's first `let`, which flips between
// a literal and an unresolved name inside the body.
const editLine = editKind === 'body' ? lines.findIndex((l) => /^\s+let .*2\.0/.test(l)) : lines.length - 2;
const editChar = editKind === 'body' ? lines[editLine].indexOf('2.0') : lines[editLine].indexOf('1');
if (editLine < 0 || editChar < 0) throw new Error(`no place for a ${editKind} edit in ${target}`);
const tracesBeforeOpen = traces().length;
await conn.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'vesk', version: 1, text: base } });
await until(() => traces().length > tracesBeforeOpen);
const publishesOfWatched = () => events.filter((e) => e.method === 'textDocument/publishDiagnostics' && watched.includes(e.params.uri));
const flipped = editKind === 'unique' ? '2' : 'x';
const original = lines[editLine][editChar];

const clampDelay = (ms) => Math.min(200, Math.max(30, ms));
let lastResolve = parseTrace(traces().at(-1).params.message).resolve || first.resolve;
const afterDebounce = [];
const serverTotals = [];
const resolves = [];
const walks = [];
for (let i = 0; i < edits; i++) {
  const before = traces().length;
  const publishesBefore = publishesOfWatched().length;
  const delay = clampDelay(lastResolve);
  const sent = now();
  await conn.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: i + 2 },
    contentChanges: [{ range: { start: { line: editLine, character: editChar }, end: { line: editLine, character: editChar + 1 } }, text: i % 2 === 0 ? flipped : original }],
  });
  await until(() => publishesOfWatched().length > publishesBefore);
  const published = publishesOfWatched().at(-1).at;
  await until(() => traces().length > before);
  const trace = parseTrace(traces().at(-1).params.message);
  afterDebounce.push(published - sent - delay);
  serverTotals.push(trace.total);
  resolves.push(trace.resolve);
  walks.push(trace.walk);
  if (trace.resolve !== 0) lastResolve = trace.resolve;
  await new Promise((done) => setTimeout(done, 20));
}
console.log(`edits: ${edits} one-character edits (${editKind}) in ${target.slice(project.length + 1)}`);
console.log(`didChange -> publish minus debounce delay: median ${pct(afterDebounce, 50).toFixed(1)} ms, p95 ${pct(afterDebounce, 95).toFixed(1)} ms`);
console.log(`server refresh total (trace): median ${pct(serverTotals, 50)} ms, p95 ${pct(serverTotals, 95)} ms; walk+read median ${pct(walks, 50)} ms, p95 ${pct(walks, 95)} ms; resolve median ${pct(resolves, 50)} ms, p95 ${pct(resolves, 95)} ms`);

await server.shutdown();
