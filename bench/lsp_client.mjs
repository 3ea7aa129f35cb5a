// What every node benchmark does the same way: start the server under the
// real client, keep each notification it sends (with its arrival time), wait
// for the project scan, shut down, and summarise timings. The client library
// comes from the end-to-end tests' node_modules (cd tests/e2e && npm ci).
import { spawn } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const require = createRequire(new URL('../tests/e2e/package.json', import.meta.url));
const rpc = require('vscode-jsonrpc/node');

// Every .vesk file under `dir`, in name order, so runs ask the same files.
export function veskFiles(dir, out = []) {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) veskFiles(path, out);
    else if (name.endsWith('.vesk')) out.push(path);
  }
  return out;
}

// The value at percentile `p` (0..100) of `values`: the smallest one with
// at least p% of the values at or below it.
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const SCAN_FOUND = 'vesk-lsp: project scan found';

// Starts `binary` with trace lines on or off and connects the client. One
// handler takes every notification, so a benchmark can wait on any of them
// (`until`) without registering its own.
export function startServer(binary, { trace }) {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, VESK_LSP_TRACE: trace ? '1' : '' } });
  const exited = new Promise((done) => child.on('exit', (code) => done(code)));
  const conn = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const events = []; // { at, method, params }
  const logs = [];
  const waiters = [];
  conn.onNotification((method, params) => {
    events.push({ at: performance.now(), method, params });
    if (method === 'window/logMessage') logs.push(params.message);
    for (const w of [...waiters]) if (w.test()) { waiters.splice(waiters.indexOf(w), 1); w.done(); }
  });
  conn.listen();
  const until = (test) => new Promise((done) => { if (test()) done(); else waiters.push({ test, done }); });
  return {
    conn,
    events,
    logs,
    until,
    refreshes: () => logs.filter((m) => m.includes('trace | refresh: ')).length,
    scanLine: () => logs.find((m) => m.startsWith(SCAN_FOUND)),
    // `project` as the one workspace folder, or with `asRoot` as the root URI.
    initialize: (project, { asRoot = false } = {}) => conn.sendRequest('initialize', asRoot
      ? { processId: process.pid, rootUri: pathToFileURL(project).href, capabilities: {} }
      : {
        processId: process.pid, rootUri: null, capabilities: {},
        workspaceFolders: [{ uri: pathToFileURL(project).href, name: 'bench' }],
      }),
    // Sends `initialized` and waits until the first project scan is reported.
    async initialized() {
      await conn.sendNotification('initialized', {});
      await until(() => logs.some((m) => m.startsWith(SCAN_FOUND)));
    },
    // Shuts the server down and resolves to its exit code.
    async shutdown() {
      await conn.sendRequest('shutdown');
      await conn.sendNotification('exit');
      const status = await exited;
      conn.dispose();
      return status;
    },
  };
}
