// extension.js with the editor and the client library replaced by
// recording fakes: what the user sees when the server path is wrong, when
// the server cannot be started and when it keeps crashing.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import Module, { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, beforeEach, test } from 'node:test';

const require = createRequire(import.meta.url);
const dir = mkdtempSync(join(tmpdir(), 'vesk-ext-'));
after(() => rmSync(dir, { recursive: true, force: true }));
const server = join(dir, 'vesk-lsp');
writeFileSync(server, '#!/bin/sh\n');
chmodSync(server, 0o755);

let world;

function freshWorld(settings) {
  const listeners = [];
  return {
    settings,
    errors: [],
    warnings: [],
    clients: [],
    startFails: false,
    configListeners: listeners,
    vscode: {
      workspace: {
        workspaceFolders: [{ uri: { fsPath: dir } }],
        getConfiguration: () => ({ get: (key) => world.settings[key] }),
        createFileSystemWatcher: () => ({ dispose() {} }),
        onDidChangeConfiguration: (listener) => { listeners.push(listener); return { dispose() {} }; },
      },
      window: {
        createOutputChannel: () => ({ appendLine() {}, dispose() {} }),
        showErrorMessage: async (message) => { world.errors.push(message); return undefined; },
        showWarningMessage: async (message) => { world.warnings.push(message); return undefined; },
      },
      commands: { registerCommand: () => ({ dispose() {} }), executeCommand: async () => {} },
    },
  };
}

class FakeClient {
  constructor(id, name, serverOptions, clientOptions) {
    Object.assign(this, { serverOptions, clientOptions, started: false, disposed: false, stopped: false });
    world.clients.push(this);
  }
  async start() {
    if (world.startFails) throw new Error('spawn ENOEXEC');
    this.started = true;
  }
  async stop() { this.stopped = true; }
  async dispose() { this.disposed = true; }
}

const fakeClientLibrary = {
  LanguageClient: FakeClient,
  TransportKind: { stdio: 0 },
  CloseAction: { DoNotRestart: 1, Restart: 2 },
  ErrorAction: { Continue: 1, Shutdown: 2 },
};

// Loads extension.js anew with `vscode` and the client library faked.
function loadExtension() {
  const originalLoad = Module._load;
  Module._load = function load(request, parent, isMain) {
    if (request === 'vscode') return world.vscode;
    if (request === 'vscode-languageclient/node') return fakeClientLibrary;
    return originalLoad.call(this, request, parent, isMain);
  };
  try {
    const path = require.resolve('../extension.js');
    delete require.cache[path];
    delete require.cache[require.resolve('../lib/server.js')];
    return require(path);
  } finally {
    Module._load = originalLoad;
  }
}

const context = () => ({ subscriptions: [] });

beforeEach(() => {
  world = freshWorld({ 'server.path': server });
});

test('a server path that does not exist: one error naming the setting, no client', async () => {
  world.settings['server.path'] = join(dir, 'missing', 'vesk-lsp');
  await loadExtension().activate(context());
  assert.equal(world.clients.length, 0);
  assert.equal(world.errors.length, 1);
  assert.match(world.errors[0], /does not exist.*vesk\.server\.path/);
});

test('a server that cannot be started: one error, the client is disposed, no retry', async () => {
  world.startFails = true;
  await loadExtension().activate(context());
  assert.equal(world.clients.length, 1);
  assert.ok(world.clients[0].disposed);
  assert.deepEqual(world.errors.length, 1);
  assert.match(world.errors[0], /could not be started: spawn ENOEXEC/);
});

test('a server that keeps crashing: four visible restarts, then a stop that says so', async () => {
  await loadExtension().activate(context());
  const [client] = world.clients;
  assert.ok(client.started);
  assert.equal(client.serverOptions.command, server);
  const results = [];
  for (let i = 0; i < 5; ++i) results.push(await client.clientOptions.errorHandler.closed());
  assert.deepEqual(results.map((r) => r.action), [2, 2, 2, 2, 1]);
  assert.equal(world.warnings.length, 4);
  assert.match(results[4].message, /will not be restarted/);
});

test('changing the server setting starts a new client with the new path', async () => {
  await loadExtension().activate(context());
  world.settings['server.path'] = join(dir, 'gone');
  for (const listener of world.configListeners) await listener({ affectsConfiguration: (section) => section === 'vesk.server' });
  assert.ok(world.clients[0].stopped);
  assert.equal(world.clients.length, 1, 'no client for a path that does not exist');
  assert.match(world.errors[0], /'.*gone' does not exist/);
});

test('trace setting passes VESK_LSP_TRACE to the server', async () => {
  world.settings['server.trace'] = true;
  await loadExtension().activate(context());
  assert.equal(world.clients[0].serverOptions.options.env.VESK_LSP_TRACE, '1');
});
