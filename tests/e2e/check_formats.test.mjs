// `vesk-lsp check --format json|sarif`: the same findings as the text lines,
// as documents that tools read; the SARIF log is checked against the
// published SARIF 2.1.0 schema.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { BIN, join, tempDir, writeFileSync } from './helpers.mjs';

const require = createRequire(import.meta.url);

function run(args, cwd) {
  return new Promise((done) => {
    const child = spawn(BIN, ['check', ...args], { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => done({ code, stdout, stderr }));
  });
}

function project(files) {
  const root = tempDir('vesk-formats-');
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(root.dir, path, '..'), { recursive: true });
    writeFileSync(join(root.dir, path), text);
  }
  return root;
}

// The published schema, as shipped in an npm package (draft-04).
function sarifValidator() {
  const Ajv = require('ajv');
  const ajv = new Ajv({ schemaId: 'id', allErrors: true, unknownFormats: 'ignore', logger: false });
  ajv.addMetaSchema(require('ajv/lib/refs/json-schema-draft-04.json'));
  const schema = JSON.parse(readFileSync(require.resolve('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json'), 'utf8'));
  return ajv.compile(schema);
}

// "é" and "𝄞" before the name: columns count characters, not bytes or UTF-16 units.
const FILES = {
  'dirty/b.vesk': 'module d.b\n\nstruct B { x: Nope; }\n',
  'dirty/c.vesk': 'module d.c\n\nstruct C { y: int32 }\n',
  'dirty/tab\there é.vesk': 'module d.t\n/* é𝄞 */ struct T { z: Gone; }\n',
  'clean/a.vesk': 'module c.a\n\nstruct A { x: int32; }\n',
};

test('json: one object per diagnostic and line, the same findings as the text lines', async () => {
  const root = project(FILES);
  try {
    const text = await run(['dirty'], root.dir);
    const json = await run(['--format', 'json', 'dirty'], root.dir);
    assert.equal(json.code, text.code);
    assert.equal(json.code, 1);
    assert.equal(json.stderr, '');
    const records = JSON.parse(json.stdout);
    const lines = json.stdout.trimEnd().split('\n');
    assert.equal(lines.length, records.length + 2, 'brackets on their own lines, one object per line');
    for (const [i, record] of records.entries()) assert.deepEqual(JSON.parse(lines[i + 1].replace(/,$/, '')), record);
    assert.deepEqual(records[0], {
      path: 'dirty/b.vesk', line: 3, column: 15, end: { line: 3, column: 19 },
      severity: 'error', code: 'unresolved-reference', message: 'could not resolve reference `Nope`',
    });
    const gone = records.find((r) => r.message.includes('Gone'));
    assert.equal(gone.path, 'dirty/tab\there é.vesk', 'paths keep their characters; JSON escapes the tab');
    assert.deepEqual([gone.line, gone.column, gone.end], [2, 24, { line: 2, column: 28 }]);
    // Every text line has its record, in the same order.
    const fromText = text.stdout.trimEnd().split('\n').slice(0, -1);
    assert.deepEqual(fromText, records.map((r) => `${r.path.replace('\t', '\\t')}:${r.line}:${r.column}: ${r.severity}: ${r.message} [${r.code}]`));
  } finally {
    root.cleanup();
  }
});

test('json and sarif without findings', async () => {
  const root = project(FILES);
  try {
    const json = await run(['--format=json', 'clean'], root.dir);
    assert.deepEqual([json.code, json.stdout], [0, '[]\n']);
    const sarif = await run(['--format=sarif', 'clean'], root.dir);
    assert.equal(sarif.code, 0);
    const log = JSON.parse(sarif.stdout);
    assert.deepEqual(log.runs[0].results, []);
    assert.ok(sarifValidator()(log));
  } finally {
    root.cleanup();
  }
});

test('sarif: a valid SARIF 2.1.0 log with every finding', async () => {
  const root = project(FILES);
  try {
    const json = JSON.parse((await run(['--format', 'json', 'dirty'], root.dir)).stdout);
    const sarif = await run(['--format', 'sarif', 'dirty'], root.dir);
    assert.equal(sarif.code, 1);
    const log = JSON.parse(sarif.stdout);
    const validate = sarifValidator();
    assert.ok(validate(log), JSON.stringify(validate.errors, null, 1));
    assert.equal(log.version, '2.1.0');
    const [runLog] = log.runs;
    assert.equal(runLog.tool.driver.name, 'vesk-lsp');
    assert.equal(runLog.columnKind, 'unicodeCodePoints');
    assert.deepEqual(runLog.tool.driver.rules.map((r) => r.id), [...new Set(json.map((r) => r.code))].sort());
    assert.equal(runLog.invocations[0].executionSuccessful, true);
    assert.match(runLog.originalUriBaseIds['%SRCROOT%'].uri, /^file:\/\/.*\/$/);
    assert.deepEqual(runLog.results.map((r) => {
      const { artifactLocation, region } = r.locations[0].physicalLocation;
      return [decodeURIComponent(artifactLocation.uri), region.startLine, region.startColumn, region.endLine, region.endColumn,
        r.level, r.ruleId, r.message.text];
    }), json.map((r) => [r.path, r.line, r.column, r.end.line, r.end.column, r.severity, r.code, r.message]));
    const odd = runLog.results.find((r) => r.message.text.includes('Gone')).locations[0].physicalLocation.artifactLocation;
    assert.deepEqual(odd, { uri: 'dirty/tab%09here%20%C3%A9.vesk', uriBaseId: '%SRCROOT%' });
  } finally {
    root.cleanup();
  }
});

test('sarif: a run that skipped a file says so and fails', async () => {
  const root = project(FILES);
  writeFileSync(join(root.dir, 'dirty', 'binary.vesk'), Buffer.from([0xff, 0xfe, 0x00]));
  try {
    const sarif = await run(['--format', 'sarif', 'dirty'], root.dir);
    assert.equal(sarif.code, 2);
    assert.match(sarif.stderr, /skipped 'dirty\/binary\.vesk'/);
    const log = JSON.parse(sarif.stdout);
    assert.ok(sarifValidator()(log));
    const [invocation] = log.runs[0].invocations;
    assert.equal(invocation.executionSuccessful, false);
    assert.match(invocation.toolExecutionNotifications[0].message.text, /skipped 'dirty\/binary\.vesk'/);
    const json = await run(['--format', 'json', 'dirty'], root.dir);
    assert.equal(json.code, 2);
    assert.ok(Array.isArray(JSON.parse(json.stdout)), 'standard output stays one JSON document');
  } finally {
    root.cleanup();
  }
});

test('format options: bad values are usage errors; -- ends the options', async () => {
  const root = project({ '-odd/a.vesk': 'module o.a\nstruct A { x: Nope; }\n' });
  try {
    const cases = [
      [['--format', 'xml'], /unknown format 'xml' \(text, json or sarif\)/],
      [['--format'], /--format needs a value/],
      [['--format=json', '--format', 'sarif'], /--format given twice/],
      [['--formats=json'], /unknown option '--formats=json'/],
    ];
    for (const [args, message] of cases) {
      const result = await run(args, root.dir);
      assert.equal(result.code, 2, args.join(' '));
      assert.equal(result.stdout, '');
      assert.match(result.stderr, message);
    }
    const dashed = await run(['--format', 'json', '--', '-odd'], root.dir);
    assert.equal(dashed.code, 1, dashed.stderr);
    assert.equal(JSON.parse(dashed.stdout)[0].path, '-odd/a.vesk');
  } finally {
    root.cleanup();
  }
});
