// One server-path figure for bench/scaling.py: a fresh server with no
// workspace roots, one `didOpen` of FILE's text, and the time until that
// document's first `publishDiagnostics`. Prints one JSON line:
//   {"ms": <didOpen -> publish>, "cpu_ms": <server CPU in between>,
//    "diagnostics": <count>, "peak_kb": <VmHWM>}
// or {"failure": "server ended (...)"} when the server ended before it
// published, or {"timeout": true} when nothing was published within TIMEOUT seconds
// of starting the server (which is killed then).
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

// Its own process group, so that a kill reaches anything it started.
const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'ignore'], env: { ...process.env, VESK_LSP_TRACE: '' }, detached: true });
child.on('error', (error) => {
  console.log(JSON.stringify({ failure: `cannot start the server: ${error.code ?? error.message}` }));
  process.exit(0);
});
const kill = () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ } };
child.stdin.on('error', () => {});
const exited = new Promise((done) => child.on('exit', (code, sig) => done(sig ?? `exit ${code}`)));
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

// One bound over initialize, didOpen and the publish: a server that stalls
// anywhere is killed (a stalled analysis may not honour `exit`).
const guard = setTimeout(() => {
  kill();
  console.log(JSON.stringify({ timeout: true }));
  process.exit(0);
}, timeoutMs);

// A server that ends before it publishes has failed, not stalled.
exited.then((how) => {
  if (published) return;
  console.log(JSON.stringify({ failure: `server ended (${how})` }));
  process.exit(0);
});

// A write to a server that has ended fails; its exit is reported above.
const ended = () => exited.then(() => new Promise(() => {}));
await conn.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} }).catch(ended);
await conn.sendNotification('initialized', {}).catch(ended);
const cpuBefore = cpuNs();
const sent = performance.now();
await conn.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'vesk', version: 1, text } }).catch(ended);
await new Promise((done) => {
  onPublish = done;
  if (published) done();
});
clearTimeout(guard);
const peak = peakKb();
const cpuAfter = cpuNs();
const cpuMs = cpuBefore === null || cpuAfter === null ? null : (cpuAfter - cpuBefore) / 1e6;
const within = (promise, ms) => Promise.race([promise, new Promise((done) => setTimeout(() => done(false), ms))]);
await within(conn.sendRequest('shutdown').catch(() => false), 5000);
await conn.sendNotification('exit').catch(() => false);
const stopped = await within(exited.then(() => true), 5000);
if (!stopped) {
  kill();
  await exited;
}
conn.dispose();
console.log(JSON.stringify({ ms: published.at - sent, cpu_ms: cpuMs, diagnostics: published.count, peak_kb: peak }));
