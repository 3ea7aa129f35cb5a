// `vsce package` builds an installable .vsix from the committed files and
// the installed packages alone (no network): the manifest, the entry point,
// the grammar and the client library must be inside.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { extensionDir } from './textmate.mjs';

// Entry names from a zip's central directory (a .vsix is a zip).
function zipEntries(buffer) {
  const end = buffer.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, 'no end of central directory');
  const count = buffer.readUInt16LE(end + 10);
  let at = buffer.readUInt32LE(end + 16);
  const names = [];
  for (let i = 0; i < count; ++i) {
    assert.equal(buffer.readUInt32LE(at), 0x02014b50, 'central directory entry');
    const nameLength = buffer.readUInt16LE(at + 28);
    const extraLength = buffer.readUInt16LE(at + 30);
    const commentLength = buffer.readUInt16LE(at + 32);
    names.push(buffer.toString('utf8', at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return names;
}

test('vsce packages the extension offline', { timeout: 120_000 }, () => {
  const dir = mkdtempSync(join(tmpdir(), 'vesk-vsix-'));
  try {
    const out = join(dir, 'vesk.vsix');
    const vsce = join(extensionDir, 'node_modules', '@vscode', 'vsce', 'vsce');
    execFileSync(process.execPath, [vsce, 'package', '--allow-missing-repository', '--skip-license', '-o', out], {
      cwd: extensionDir,
      stdio: 'pipe',
      env: { ...process.env, npm_config_offline: 'true' },
    });
    const names = zipEntries(readFileSync(out));
    for (const wanted of [
      'extension.vsixmanifest',
      'extension/package.json',
      'extension/extension.js',
      'extension/lib/server.js',
      'extension/language-configuration.json',
      'extension/syntaxes/vesk.tmLanguage.json',
      'extension/node_modules/vscode-languageclient/node.js',
    ]) {
      assert.ok(names.includes(wanted), `${wanted} is in the package`);
    }
    assert.ok(!names.some((name) => name.startsWith('extension/test/')), 'tests stay out');
    assert.ok(!names.some((name) => name.includes('node_modules/vscode-textmate/')), 'test-only packages stay out');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
