// One server-path figure for bench/scaling.py: a fresh server with no
// workspace roots, one `didOpen` of FILE's text, and the time until that
// document's first `publishDiagnostics`. Prints one JSON line:
//   {"ms": <didOpen -> publish>, "cpu_ms": <server CPU in between>,
//    "diagnostics": <count>, "peak_kb": <VmHWM>}
// or {"timeout": true} when nothing was published within TIMEOUT seconds
// (the server is killed then: a stalled analysis may not honour `exit`).
//
//   node bench/scaling_server.mjs <vesk-lsp binary> <file> [timeout seconds=60]
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

// The client library is installed with the end-to-end tests.
const require = createRequire(new URL('../tests/e2e/package.json', import.meta.url));
const rpc = require('vscode-jsonrpc/node');

const [binary, file, timeoutArg] = process.argv.slice(2);
if (!binary || !file) {
  console.error('usage: node bench/scaling_server.mjs <vesk-lsp binary> <file> [timeout seconds]');
  process.exit(2);
}
const timeoutMs = Number(timeoutArg ?? 60) * 1000;
// Read as latin1 so that every byte stays one character: NUL and other
// control bytes survive, and the text the server sees has the file's length.
const text = readFileSync(file, 'latin1');
const uri = pathToFileURL(resolve(file)).href;

const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'ignore'], env: { ...process.env, VESK_LSP_TRACE: '' } });
child.stdin.on('error', () => {});
const exited = new Promise((done) => child.on('exit', done));
const conn = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
conn.onError(() => {});
let published = null;
let onPublish = () => {};
conn.onNotification('textDocument/publishDiagnostics', (params) => {
  if (params.uri !== uri || published) return;
  published = { at: performance.now(), count: params.diagnostics.length };
  onPublish();
});
conn.listen();

// Peak resident memory of the server so far, from the kernel's high-water mark.
function peakKb() {
  try {
    const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'));
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

// CPU time of all the server's threads, in nanoseconds (the first field of
// each thread's schedstat); its threads live as long as the server does.
function cpuNs() {
  let total = 0;
  try {
    for (const task of readdirSync(`/proc/${child.pid}/task`)) {
      total += Number(readFileSync(`/proc/${child.pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
    }
  } catch {
    return null;
  }
  return total;
}

await conn.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
await conn.sendNotification('initialized', {});
const cpuBefore = cpuNs();
const sent = performance.now();
await conn.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'vesk', version: 1, text } });
const arrived = await new Promise((done) => {
  const timer = setTimeout(() => done(false), timeoutMs);
  onPublish = () => { clearTimeout(timer); done(true); };
  if (published) onPublish();
});

if (!arrived) {
  child.kill('SIGKILL');
  await exited;
  console.log(JSON.stringify({ timeout: true }));
  process.exit(0);
}
const peak = peakKb();
const cpuAfter = cpuNs();
const cpuMs = cpuBefore === null || cpuAfter === null ? null : (cpuAfter - cpuBefore) / 1e6;
await conn.sendRequest('shutdown');
await conn.sendNotification('exit');
const stopped = await Promise.race([exited.then(() => true), new Promise((done) => setTimeout(() => done(false), 5000))]);
if (!stopped) {
  child.kill('SIGKILL');
  await exited;
}
conn.dispose();
console.log(JSON.stringify({ ms: published.at - sent, cpu_ms: cpuMs, diagnostics: published.count, peak_kb: peak }));
