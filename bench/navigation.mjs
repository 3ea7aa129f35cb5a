// Navigation through the real client on a generated project: definition,
// prepare-rename, references and rename of a struct used in many files.
//
//   node bench/navigation.mjs [binary=build/release/vesk-lsp] [files=1000] [users=500] [requests=200]
//
// The project is bench/gen_project.py's, plus `gen.shared` declaring
// `struct Shared`, imported and used by the first `users` files (one field
// each). Every request asks at that field's type in the last user file;
// each kind is timed sequentially on an idle server after the first scan.
// Each user file also reads `u.shared.id`, for the references of a field.
// The first references request is reported on its own: it builds the
// reference index of the analysis, which later requests reuse.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startServer } from './lsp_client.mjs';

const binary = process.argv[2] ?? 'build/release/vesk-lsp';
const files = Number(process.argv[3] ?? 1000);
const users = Number(process.argv[4] ?? 500);
const count = Number(process.argv[5] ?? 200);

const dir = mkdtempSync(join(tmpdir(), 'vesk-nav-bench-'));
execFileSync('python3', [new URL('gen_project.py', import.meta.url).pathname, dir, '--files', String(files)]);
writeFileSync(join(dir, 'shared.vesk'), 'module gen.shared\n\nstruct Shared {\n    id: uint64;\n}\n');
let target = null;
for (let i = 0; i < users; i++) {
  const path = join(dir, `part${String(Math.floor(i / 100)).padStart(3, '0')}`, `m${i}.vesk`);
  const lines = readFileSync(path, 'utf8').split('\n');
  const at = lines.findIndex((l) => l.startsWith('module '));
  lines.splice(at + 1, 0, 'import gen.shared (Shared)');
  lines.push('struct UsesShared {', '    shared: Shared;', '}', '',
    'function shared_id(u: UsesShared) -> uint64 = u.shared.id;', '');
  writeFileSync(path, lines.join('\n'));
  target = { uri: pathToFileURL(path).href, position: { line: lines.length - 5, character: 12 } };
}

const server = startServer(binary, { trace: false });
const { conn } = server;
await server.initialize(dir, { asRoot: true });
await server.initialized();

const doc = { textDocument: { uri: target.uri }, position: target.position };
const ms = (start) => Number(process.hrtime.bigint() - start) / 1e6;
async function time(label, method, params, check) {
  const samples = [];
  for (let i = 0; i < count; i++) {
    const start = process.hrtime.bigint();
    const answer = await conn.sendRequest(method, params);
    samples.push(ms(start));
    if (i === 0) check(answer);
  }
  samples.sort((a, b) => a - b);
  const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
  console.log(`${label.padEnd(26)} median ${at(0.5).toFixed(2)} ms   p95 ${at(0.95).toFixed(2)} ms   max ${samples.at(-1).toFixed(2)} ms`);
}
const expect = (ok, what) => { if (!ok) throw new Error(`unexpected answer: ${what}`); };

console.log(`${files} files, struct Shared used in ${users}; ${count} requests each; ${binary}`);
await time('definition', 'textDocument/definition', doc, (a) => expect(a && a.uri.endsWith('shared.vesk'), 'definition'));
await time('prepareRename', 'textDocument/prepareRename', doc, (a) => expect(a !== null, 'prepareRename'));
const first = process.hrtime.bigint();
const refs = await conn.sendRequest('textDocument/references', { ...doc, context: { includeDeclaration: true } });
console.log(`references (first, builds index) ${ms(first).toFixed(2)} ms, ${refs.length} locations`);
await time('references', 'textDocument/references', { ...doc, context: { includeDeclaration: true } },
  (a) => expect(a.length === 2 * users + 1, `${a.length} references`));
await time('rename', 'textDocument/rename', { ...doc, newName: 'Common' },
  (a) => expect(Object.keys(a.changes).length === users + 1, 'rename files'));

// A field: `Shared.id`, read through a member access in every user file.
// The first request infers the candidate files (those with a member access
// named `id`); later ones reuse that.
const field = { textDocument: { uri: pathToFileURL(join(dir, 'shared.vesk')).href }, position: { line: 3, character: 5 } };
const firstField = process.hrtime.bigint();
const fieldRefs = await conn.sendRequest('textDocument/references', { ...field, context: { includeDeclaration: true } });
console.log(`field references (first, infers candidates) ${ms(firstField).toFixed(2)} ms, ${fieldRefs.length} locations`);
await time('field references', 'textDocument/references', { ...field, context: { includeDeclaration: true } },
  (a) => expect(a.length === users + 1, `${a.length} field references`));

const status = await server.shutdown();
rmSync(dir, { recursive: true, force: true });
process.exit(status === 0 ? 0 : 1);
