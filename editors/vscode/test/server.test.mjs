// The extension's decisions about the server, without the editor: which
// executable a setting names, and when a crashing server stops being
// restarted.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

const require = createRequire(import.meta.url);
const { resolveServerPath, RestartPolicy, createErrorHandler } = require('../lib/server.js');

const dir = mkdtempSync(join(tmpdir(), 'vesk-ext-'));
after(() => rmSync(dir, { recursive: true, force: true }));
const bin = join(dir, 'bin');
mkdirSync(bin);
const server = join(bin, 'vesk-lsp');
writeFileSync(server, '#!/bin/sh\n');
chmodSync(server, 0o755);
const plain = join(dir, 'plain');
writeFileSync(plain, 'not a program');
chmodSync(plain, 0o644);

describe('server path', { skip: process.platform === 'win32' && 'POSIX permissions' }, () => {
  const options = { workspaceFolder: dir, env: { PATH: `/nonexistent:${bin}` }, platform: 'linux', home: dir };
  const cases = [
    ['unset: vesk-lsp on PATH', undefined, { command: server }],
    ['blank: vesk-lsp on PATH', '  ', { command: server }],
    ['a bare name on PATH', 'vesk-lsp', { command: server }],
    ['an absolute path', server, { command: server }],
    ['relative to the workspace folder', 'bin/vesk-lsp', { command: server }],
    ['under the home directory', '~/bin/vesk-lsp', { command: server }],
    ['a bare name not on PATH', 'vesk-lsp-missing', /'vesk-lsp-missing' was not found on PATH/],
    ['a path that does not exist', join(dir, 'nope'), /does not exist/],
    ['a directory', bin, /is a directory/],
    ['a file that is not executable', plain, /is not executable/],
    ['a relative path that does not exist', 'build/vesk-lsp', /'build\/vesk-lsp' \(\/.*\/build\/vesk-lsp\) does not exist/],
  ];
  for (const [name, setting, expected] of cases) {
    test(name, () => {
      const result = resolveServerPath(setting, options);
      if (expected instanceof RegExp) {
        assert.equal(result.command, undefined);
        assert.match(result.error, expected);
        assert.match(result.error, /vesk\.server\.path/, 'the message names the setting to fix');
      } else {
        assert.deepEqual(result, expected);
      }
    });
  }

  test('a relative path with no folder open', () => {
    assert.match(resolveServerPath('bin/vesk-lsp', { ...options, workspaceFolder: undefined }).error, /no folder is open/);
  });
});

describe('restarts after crashes', () => {
  const actions = { CloseAction: { DoNotRestart: 1, Restart: 2 }, ErrorAction: { Continue: 1, Shutdown: 2 } };

  test('a server that keeps crashing is restarted four times, then left stopped with one message', () => {
    let now = 0;
    const shown = [];
    const handler = createErrorHandler(new RestartPolicy(), actions, (m) => shown.push(m), () => now);
    const results = [];
    for (let i = 0; i < 6; ++i) {
      results.push(handler.closed());
      now += 1000;
    }
    assert.deepEqual(results.map((r) => r.action), [2, 2, 2, 2, 1, 1]);
    assert.equal(shown.length, 4, 'each restart is shown');
    assert.match(shown[0], /restarting it \(1 of 4/);
    assert.match(results[4].message, /stopped 5 times in 3 minutes and will not be restarted/);
    assert.ok(results.slice(0, 4).every((r) => r.handled && !r.message), 'restarts are not shown twice');
  });

  test('crashes far apart are always restarted', () => {
    const policy = new RestartPolicy({ maxRestarts: 2, windowMs: 1000 });
    for (let i = 0; i < 10; ++i) assert.equal(policy.onCrash(i * 1000).restart, true, `crash ${i}`);
  });

  test('a restart the user asks for starts the count again', () => {
    const policy = new RestartPolicy({ maxRestarts: 1, windowMs: 1000 });
    assert.equal(policy.onCrash(0).restart, true);
    assert.equal(policy.onCrash(1).restart, false);
    policy.reset();
    assert.equal(policy.onCrash(2).restart, true);
  });

  test('errors on the connection do not stop the client', () => {
    const handler = createErrorHandler(new RestartPolicy(), actions, () => {});
    assert.equal(handler.error(new Error('broken pipe'), undefined, 1).action, actions.ErrorAction.Continue);
  });
});
