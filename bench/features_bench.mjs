// Request latency through the real client on a generated project, measured
// after the first publish with the server otherwise idle: median, p95 and
// max per request kind, plus the first request of each kind (which may build
// a per-analysis index). Requests go one at a time, so a figure is the
// server's answer time plus the client's JSON round trip.
//
//   node bench/features_bench.mjs <vesk-lsp binary> <project dir> [--samples N] [--seed S]
//
// Run from the repository root (vscode-jsonrpc comes from tests/e2e's
// node_modules; see bench/features_bench.sh, which generates the project).
// Positions are identifiers found by scanning the project's files; the
// struct for references and rename is SharedRecord when the project has one
// (gen_project.py --shared-users), the large file is big/big.vesk when there
// is one (--big-file-lines), else the longest file.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { percentile, startServer, veskFiles } from './lsp_client.mjs';

const [binary, projectArg, ...rest] = process.argv.slice(2);
if (!binary || !projectArg) {
  console.error('usage: node bench/features_bench.mjs <vesk-lsp binary> <project dir> [--samples N] [--seed S]');
  process.exit(2);
}
const option = (name, fallback) => {
  const at = rest.indexOf(name);
  return at >= 0 && Number.isFinite(Number(rest[at + 1])) ? Number(rest[at + 1]) : fallback;
};
const samples = option('--samples', 200);
const project = resolve(projectArg);

// A small seeded generator, so every run asks at the same positions.
let seed = option('--seed', 1) >>> 0 || 1;
const random = () => {
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 0x100000000;
};
const pick = (list) => list[Math.floor(random() * list.length)];

const KEYWORDS = new Set(('module import as struct message abstract extensible extends enum variant newtype type const '
  + 'annotation function transform given contract component connection from to on system global local protocol '
  + 'exch send recv choice branch parallel with loop listen in let var set if then else match fold map filter '
  + 'flatmap for zip scan do tail break end where into any assuming invariant assert true false some none Optional '
  + 'value_cast length floor int8 int16 int32 int64 uint8 uint16 uint32 uint64 bit float32 float64 string').split(' '));

// Identifiers of one file's code (comment lines and strings left out), each
// with its UTF-16 position; and the positions right after the dot of
// `value.field` accesses.
function scan(path) {
  const text = readFileSync(path, 'utf8');
  const uri = pathToFileURL(path).href;
  const idents = [];
  const dots = [];
  text.split('\n').forEach((raw, line) => {
    if (/^\s*\/\//.test(raw)) return;
    const code = raw.replace(/"(?:[^"\\]|\\.)*"/g, (s) => ' '.repeat(s.length));
    for (const m of code.matchAll(/[A-Za-z_]\w*/g)) {
      if (KEYWORDS.has(m[0]) || m[0] === '_') continue;
      idents.push({ uri, name: m[0], line, character: m.index });
    }
    for (const m of code.matchAll(/(?<![\w.])([a-z_]\w*)\.(?=[a-z_])/g)) {
      if (!KEYWORDS.has(m[1])) dots.push({ uri, line, character: m.index + m[0].length });
    }
  });
  return { uri, text, idents, dots };
}

const files = veskFiles(project).map(scan);
const idents = files.flatMap((f) => f.idents);
const dots = files.flatMap((f) => f.dots);
const big = files.find((f) => f.uri.endsWith('/big/big.vesk'))
  ?? files.reduce((a, b) => (b.text.split('\n').length > a.text.split('\n').length ? b : a));
const shared = idents.find((i) => i.name === 'SharedRecord' && /struct\s+$/.test(
  files.find((f) => f.uri === i.uri).text.split('\n')[i.line].slice(0, i.character)));

const server = startServer(binary, { trace: true });
const { conn, until, refreshes } = server;

await server.initialize(project);
await server.initialized();

const results = [];
const time = async (method, params) => {
  const start = performance.now();
  const result = await conn.sendRequest(method, params);
  return { ms: performance.now() - start, result };
};
function record(kind, times, note = '') {
  results.push({ kind, n: times.length, median: percentile(times, 50), p95: percentile(times, 95),
    max: Math.max(...times), first: times[0], note });
}
// `samples` requests built by `params()`, one at a time.
async function measure(kind, method, params, { count = samples, note = () => '' } = {}) {
  const times = [];
  const answers = [];
  for (let i = 0; i < count; i++) {
    const { ms, result } = await time(method, params());
    times.push(ms);
    answers.push(result);
  }
  record(kind, times, note(answers));
}
const at = (p) => ({ textDocument: { uri: p.uri }, position: { line: p.line, character: p.character } });
const inside = (p) => ({ ...p, character: p.character + Math.floor(random() * p.name.length) });
const size = (answers) => {
  const lengths = answers.map((a) => (Array.isArray(a) ? a.length : a?.items?.length ?? (a ? 1 : 0)));
  return `answers ${Math.min(...lengths)}..${Math.max(...lengths)} items`;
};
const nonNull = (answers) => `${answers.filter((a) => a !== null).length}/${answers.length} non-null`;

await measure('hover', 'textDocument/hover', () => at(inside(pick(idents))), { note: nonNull });
await measure('definition', 'textDocument/definition', () => at(inside(pick(idents))), { note: nonNull });
await measure('prepare-rename', 'textDocument/prepareRename', () => at(inside(pick(idents))), { note: nonNull });
await measure('references (random identifiers)', 'textDocument/references',
  () => ({ ...at(inside(pick(idents))), context: { includeDeclaration: true } }), { note: size });
await measure('rename (random identifiers)', 'textDocument/rename',
  () => ({ ...at(inside(pick(idents))), newName: 'renamed_by_bench' }),
  { note: (a) => `${a.filter((e) => e).length}/${a.length} with edits` });
if (shared) {
  const users = files.filter((f) => f.text.includes('SharedRecord')).length - 1;
  await measure(`references (struct used in ${users} files)`, 'textDocument/references',
    () => ({ ...at(shared), context: { includeDeclaration: true } }), { count: Math.min(samples, 50), note: size });
  await measure(`rename (struct used in ${users} files)`, 'textDocument/rename',
    () => ({ ...at(shared), newName: 'RenamedRecord' }),
    { count: Math.min(samples, 50), note: (a) => `${Object.keys(a[0]?.changes ?? {}).length} files edited` });
}
await measure('completion (general)', 'textDocument/completion', () => {
  const p = pick(idents);
  return at({ ...p, character: p.character + p.name.length });
}, { note: size });
if (dots.length) await measure('completion (after a dot)', 'textDocument/completion', () => at(pick(dots)), { note: size });

// Workspace symbols. The empty query lists every symbol (the first request
// of an analysis also builds the symbol index); the 3-letter queries are
// letters in order, drawn from those symbols' names, as a user types part of
// a name.
let everything = [];
await measure('workspace symbols (empty query: every symbol)', 'workspace/symbol', () => ({ query: '' }), {
  count: 5,
  note: (a) => { everything = a[0] ?? []; return size(a); },
});
const letterNames = [...new Set(everything.map((s) => s.name.toLowerCase().replace(/[^a-z]/g, '')))]
  .filter((n) => n.length >= 3);
if (letterNames.length) {
  await measure('workspace symbols (3-letter query)', 'workspace/symbol', () => {
    const name = pick(letterNames);
    const chosen = [];
    for (let from = 0; chosen.length < 3;) {
      const index = from + Math.floor(random() * (name.length - from - (3 - chosen.length) + 1));
      chosen.push(name[index]);
      from = index + 1;
    }
    return { query: chosen.join('') };
  }, { note: size });
}

// Semantic tokens of the large file, opened in the editor: full, then deltas
// after one-line edits. An edit's own refresh (debounced diagnostics) is
// waited for before the delta is timed, so each delta finds the analysis up
// to date; a second series times the delta sent right after the edit, which
// includes rebuilding the analysis for it.
const bigLines = big.text.split('\n');
const lineCount = bigLines.length;
let version = 1;
await conn.sendNotification('textDocument/didOpen', { textDocument: { uri: big.uri, languageId: 'vesk', version, text: big.text } });
await until(() => refreshes() >= 2);
const tokensOf = { textDocument: { uri: big.uri } };
await measure(`semantic tokens full (${lineCount}-line file)`, 'textDocument/semanticTokens/full', () => tokensOf,
  { note: (a) => `${(a[0]?.data?.length ?? 0) / 5} tokens` });

// The edit: a one-character change inside the first constant's value, put
// back on the next edit, so the file stays valid and its tokens stay put.
const editLine = bigLines.findIndex((l) => /^const \w+: int32 = \(\d/.test(l));
const editChar = bigLines[editLine].indexOf('(') + 1;
const original = bigLines[editLine][editChar];
let flipped = false;
async function editOneLine() {
  flipped = !flipped;
  version += 1;
  const text = flipped ? String((Number(original) + 1) % 10) : original;
  await conn.sendNotification('textDocument/didChange', {
    textDocument: { uri: big.uri, version },
    contentChanges: [{ range: { start: { line: editLine, character: editChar }, end: { line: editLine, character: editChar + 1 } }, text }],
  });
}
let previous = (await conn.sendRequest('textDocument/semanticTokens/full', tokensOf)).resultId;
const deltaCount = Math.min(samples, 60);
for (const [kind, settleFirst] of [[`semantic tokens delta after a one-line edit (${lineCount}-line file)`, true],
  ['semantic tokens delta right after the edit (rebuild included)', false]]) {
  const times = [];
  let edits = 0;
  for (let i = 0; i < deltaCount; i++) {
    const before = refreshes();
    await editOneLine();
    if (settleFirst) await until(() => refreshes() > before);
    const { ms, result } = await time('textDocument/semanticTokens/full/delta', { ...tokensOf, previousResultId: previous });
    times.push(ms);
    if (result?.edits) edits += 1;
    previous = result?.resultId ?? previous;
    if (!settleFirst) await until(() => refreshes() > before);
  }
  record(kind, times, `${edits}/${deltaCount} answered as edits`);
}

await server.shutdown();

console.log(`project: ${project} (${files.length} files, ${idents.length} identifiers, ${dots.length} dot accesses)`);
console.log(`samples: up to ${samples} per kind, one request at a time, times in ms`);
const pad = (text, width) => String(text).padEnd(width);
const num = (v) => v.toFixed(2).padStart(8);
console.log(`${pad('request', 66)}${pad('n', 5)}  median       p95       max     first  note`);
for (const r of results) {
  console.log(`${pad(r.kind, 66)}${pad(r.n, 5)}${num(r.median)}  ${num(r.p95)}  ${num(r.max)}  ${num(r.first)}  ${r.note}`);
}
