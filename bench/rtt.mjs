// Round-trip time of a trivial request through the real JSON-RPC client:
// sequential `workspace/symbol` requests on a server with no workspace
// roots, so the figure is transport, dispatch and the hop to the analysis
// thread, not analysis.
//
//   node bench/rtt.mjs [binary=build/release/vesk-lsp] [requests=2000]
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';

// The client library is installed with the end-to-end tests.
const require = createRequire(new URL('../tests/e2e/package.json', import.meta.url));
const rpc = require('vscode-jsonrpc/node');

const binary = process.argv[2] ?? 'build/release/vesk-lsp';
const count = Number(process.argv[3] ?? 2000);
const warmup = 200;

const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, VESK_LSP_TRACE: '' } });
const exited = new Promise((done) => child.on('exit', (code) => done(code)));
const conn = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
conn.listen();

await conn.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
await conn.sendNotification('initialized', {});

const samples = [];
for (let i = 0; i < warmup + count; i++) {
  const start = process.hrtime.bigint();
  await conn.sendRequest('workspace/symbol', { query: '' });
  const micros = Number(process.hrtime.bigint() - start) / 1000;
  if (i >= warmup) samples.push(micros);
}

await conn.sendRequest('shutdown');
await conn.sendNotification('exit');
const status = await exited;
conn.dispose();

samples.sort((a, b) => a - b);
const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
const fmt = (us) => `${us.toFixed(1)} us`;
console.log(`workspace/symbol round trip, ${samples.length} requests (after ${warmup} warm-up), ${binary}`);
console.log(`  median ${fmt(at(0.5))}   p95 ${fmt(at(0.95))}   p99 ${fmt(at(0.99))}`);
console.log(`  min ${fmt(samples[0])}   mean ${fmt(mean)}   max ${fmt(samples[samples.length - 1])}`);
process.exit(status === 0 ? 0 : 1);
