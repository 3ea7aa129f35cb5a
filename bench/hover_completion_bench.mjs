// Hover and completion latency through the real client, on an idle server
// holding a whole project: the round trip of each request, from the send to
// the answer, after the first analysis and a warm-up pass.
//
//   node bench/hover_completion_bench.mjs <vesk-lsp binary> <project dir> [--files N]
//
// Positions are taken from N of the project's files (default 40, spread over
// the project): every identifier for hover, the first byte of every
// identifier for general completion, and every "." that follows a name for
// completion after a dot. The client library is installed with the
// end-to-end tests (cd tests/e2e && npm ci).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startServer, veskFiles } from './lsp_client.mjs';

const [binary, projectArg, ...rest] = process.argv.slice(2);
if (!binary || !projectArg) {
  console.error('usage: node bench/hover_completion_bench.mjs <vesk-lsp binary> <project dir> [--files N]');
  process.exit(2);
}
const fileCount = Number(rest[rest.indexOf('--files') + 1] ?? 0) || 40;
const project = resolve(projectArg);

// Code positions only: comments are blanked so no position falls in one.
function positions(text) {
  const code = text.replace(/\/\/[^\n]*/g, (m) => ' '.repeat(m.length));
  const lineStarts = [0];
  for (let i = 0; i < text.length; i++) if (text[i] === '\n') lineStarts.push(i + 1);
  const at = (offset) => {
    let line = 0;
    while (line + 1 < lineStarts.length && lineStarts[line + 1] <= offset) line++;
    return { line, character: offset - lineStarts[line] };
  };
  const idents = [...code.matchAll(/[A-Za-z_][A-Za-z0-9_]*/g)].map((m) => m.index);
  const dots = [...code.matchAll(/[A-Za-z0-9_)\]]\./g)].map((m) => m.index + 2);
  const expr = /= *([A-Za-z_(])/.exec(code);
  return {
    first: expr ? [at(expr.index + expr[0].length)] : [],
    hover: idents.map((o) => at(o + 1)),
    general: idents.map((o) => at(o)),
    dot: dots.map((o) => at(o)),
  };
}

const all = veskFiles(project);
const step = Math.max(1, Math.floor(all.length / fileCount));
const chosen = all.filter((_, i) => i % step === 0).slice(0, fileCount);

const server = startServer(binary, { trace: false });
const { conn } = server;
const started = performance.now();
const lastPublish = () => server.events.findLast((e) => e.method === 'textDocument/publishDiagnostics')?.at ?? started;

await server.initialize(project);
await server.initialized();
// Idle: the first refresh's diagnostics are all out (none for a second).
while (performance.now() - lastPublish() < 1000) await new Promise((done) => setTimeout(done, 100));

const fmt = (us) => (us >= 1000 ? `${(us / 1000).toFixed(2)} ms` : `${us.toFixed(0)} us`);
const kinds = { hover: 'textDocument/hover', general: 'textDocument/completion', dot: 'textDocument/completion' };
const samples = { hover: [], general: [], dot: [] };
// The first request in each file is a hover on the first expression after
// "=": it builds the file's inference (an editor pays that once per file
// per analysis).
const firstInFile = [];
const answered = { hover: 0, general: 0, dot: 0 };
const work = chosen.map((path) => ({ uri: pathToFileURL(path).href, at: positions(readFileSync(path, 'utf8')) }));

async function pass(record) {
  for (const { uri, at } of work) {
    for (const position of record ? [] : at.first) {
      const start = process.hrtime.bigint();
      await conn.sendRequest('textDocument/hover', { textDocument: { uri }, position });
      firstInFile.push(Number(process.hrtime.bigint() - start) / 1000);
    }
    for (const kind of Object.keys(kinds)) {
      for (const position of at[kind]) {
        const start = process.hrtime.bigint();
        const answer = await conn.sendRequest(kinds[kind], { textDocument: { uri }, position });
        const micros = Number(process.hrtime.bigint() - start) / 1000;
        if (!record) continue;
        samples[kind].push(micros);
        if (answer !== null && !(Array.isArray(answer) && answer.length === 0)) answered[kind]++;
      }
    }
  }
}
// The first pass builds what each file's answers share (its inference);
// the second is what an editor sees once a file has been looked at.
// A hover at the top of a file (its comment: no expression, no inference)
// as the session's first request shows what making the snapshot costs.
{
  const start = process.hrtime.bigint();
  await conn.sendRequest('textDocument/hover', { textDocument: { uri: work[0].uri }, position: { line: 0, character: 1 } });
  console.log(`first request after the scan (makes the snapshot): ${fmt(Number(process.hrtime.bigint() - start) / 1000)}`);
}
const coldStart = process.hrtime.bigint();
await pass(false);
const coldMs = Number(process.hrtime.bigint() - coldStart) / 1e6;
await pass(true);

const status = await server.shutdown();

console.log(`${all.length} files, ${chosen.length} asked; first pass over them ${coldMs.toFixed(0)} ms`);
samples.first = firstInFile;
for (const kind of ['first', ...Object.keys(kinds)]) {
  const s = samples[kind].sort((a, b) => a - b);
  const q = (x) => s[Math.min(s.length - 1, Math.floor(x * s.length))];
  const nonEmpty = kind === 'first' ? 'first hover of each file, on an expression' : `${answered[kind]} non-empty`;
  console.log(`${kind.padEnd(8)} ${String(s.length).padStart(6)} requests (${nonEmpty}): ` +
    `median ${fmt(q(0.5))}  p95 ${fmt(q(0.95))}  p99 ${fmt(q(0.99))}  max ${fmt(s[s.length - 1])}`);
}
process.exit(status === 0 ? 0 : 1);
