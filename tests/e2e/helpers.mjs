// Shared helpers for the end-to-end tests: start the server binary, talk to
// it through the real JSON-RPC client or as raw bytes.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after } from 'node:test';
import * as rpc from 'vscode-jsonrpc/node';

export const BIN = process.env.VESK_LSP_BIN;
if (!BIN) throw new Error('set VESK_LSP_BIN to the vesk-lsp binary');

export const MessageType = { Error: 1, Warning: 2, Info: 3, Log: 4 };

// Servers still running when a test file ends (a failed test skips its
// shutdown) are killed, so a failure never leaves the runner waiting.
const running = new Set();
after(() => {
  for (const child of running) child.kill('SIGKILL');
});

// Starts the server; `exited` resolves with { code, signal }.
export function startServer({ env = {}, args = [] } = {}) {
  const childEnv = { ...process.env, ...env };
  if (!('VESK_LSP_TRACE' in env)) delete childEnv.VESK_LSP_TRACE;
  const child = spawn(BIN, args, { stdio: ['pipe', 'pipe', 'pipe'], env: childEnv });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdin.on('error', () => {}); // the server may be gone before we stop writing
  running.add(child);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    running.delete(child);
    resolve({ code, signal });
  }));
  return { child, exited, stderr: () => stderr };
}

// A vscode-jsonrpc connection over the child's stdio that records every
// notification the server sends.
export function connect(server) {
  const conn = rpc.createMessageConnection(
    new rpc.StreamMessageReader(server.child.stdout),
    new rpc.StreamMessageWriter(server.child.stdin),
  );
  const notifications = [];
  conn.onNotification((method, params) => notifications.push({ method, params }));
  conn.onError(() => {});
  conn.listen();
  const logs = () => notifications.filter((n) => n.method === 'window/logMessage').map((n) => n.params);
  return { conn, notifications, logs };
}

export function initParams(overrides = {}) {
  return { processId: process.pid, rootUri: null, capabilities: {}, ...overrides };
}

// Starts a server, connects, and runs initialize (+ initialized unless told not to).
export async function startSession({ env, init = {}, initialized = true } = {}) {
  const server = startServer({ env });
  const client = connect(server);
  const result = await client.conn.sendRequest('initialize', initParams(init));
  if (initialized) await client.conn.sendNotification('initialized', {});
  return { server, ...client, result };
}

// Shuts down cleanly and returns the exit status.
export async function stopSession(session) {
  await session.conn.sendRequest('shutdown');
  await session.conn.sendNotification('exit');
  const status = await session.server.exited;
  session.conn.dispose();
  return status;
}

export async function waitFor(predicate, what, timeoutMs = 10000) {
  const start = Date.now();
  for (;;) {
    const value = predicate();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

export function frame(message) {
  const body = Buffer.from(typeof message === 'string' ? message : JSON.stringify(message), 'utf8');
  return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`, 'ascii'), body]);
}

// Talks to the server in raw bytes, for input no well-behaved client sends.
export class RawClient {
  constructor(server) {
    this.server = server;
    this.messages = [];
    this.buffer = Buffer.alloc(0);
    server.child.stdout.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.#parse();
    });
  }

  #parse() {
    for (;;) {
      const end = this.buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const header = this.buffer.subarray(0, end).toString('ascii');
      const match = /Content-Length: (\d+)/i.exec(header);
      if (!match) throw new Error(`server sent a header without Content-Length: ${header}`);
      const length = Number(match[1]);
      if (this.buffer.length < end + 4 + length) return;
      this.messages.push(JSON.parse(this.buffer.subarray(end + 4, end + 4 + length).toString('utf8')));
      this.buffer = this.buffer.subarray(end + 4 + length);
    }
  }

  write(bytes) { this.server.child.stdin.write(bytes); }
  send(...messages) { this.write(Buffer.concat(messages.map(frame))); }

  // The answer to request `id` (waits for it).
  answer(id) {
    return waitFor(() => this.messages.find((m) => 'id' in m && m.id === id && !('method' in m)), `answer to ${id}`);
  }

  async initialize() {
    this.send({ jsonrpc: '2.0', id: 'init', method: 'initialize', params: initParams() });
    await this.answer('init');
    this.send({ jsonrpc: '2.0', method: 'initialized', params: {} });
  }
}

export function tempDir(prefix = 'vesk-lsp-e2e-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  return { dir, uri: pathToFileURL(dir).href, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

export { writeFileSync, join };
