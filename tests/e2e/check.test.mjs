// `vesk-lsp check`: exit status, output format, summary and .veskignore.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, symlinkSync } from 'node:fs';
import { BIN, join, tempDir, writeFileSync } from './helpers.mjs';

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
  const root = tempDir('vesk-check-');
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(root.dir, path, '..'), { recursive: true });
    writeFileSync(join(root.dir, path), text);
  }
  return root;
}

test('exit status and summary follow what was found', async () => {
  const root = project({
    'clean/a.vesk': 'module c.a\n\nstruct A { x: int32; }\n',
    'dirty/b.vesk': 'module d.b\n\nstruct B { x: Nope; }\n',
    'dirty/c.vesk': 'module d.c\n\nstruct C { y: int32 }\n',
  });
  try {
    const cases = [
      { args: ['clean'], code: 0, stdout: '0 errors, 0 warnings in 1 file\n' },
      {
        args: ['dirty'],
        code: 1,
        stdout: 'dirty/b.vesk:3:15: error: could not resolve reference `Nope` [unresolved-reference]\n'
          + 'dirty/c.vesk:3:21: error: expected Semicolon [expected]\n'
          + '2 errors, 0 warnings in 2 files\n',
      },
      { args: ['clean', 'dirty/'], code: 1, stdout: /^clean\/a\.vesk|^dirty\/b\.vesk:3:15: .*\n.*\n2 errors, 0 warnings in 3 files\n$/ },
      { args: ['missing'], code: 2, stdout: '', stderr: "vesk-lsp check: cannot read 'missing': no such directory\n" },
      { args: ['--fast'], code: 2, stdout: '', stderr: /unknown option '--fast' for check/ },
    ];
    for (const c of cases) {
      const result = await run(c.args, root.dir);
      assert.equal(result.code, c.code, c.args.join(' '));
      if (c.stdout instanceof RegExp) assert.match(result.stdout, c.stdout, c.args.join(' '));
      else assert.equal(result.stdout, c.stdout, c.args.join(' '));
      if (c.stderr instanceof RegExp) assert.match(result.stderr, c.stderr);
      else assert.equal(result.stderr, c.stderr ?? '', c.args.join(' '));
    }
  } finally {
    root.cleanup();
  }
});

// A non-exhaustive match is the analysis's only warning: it is printed and
// counted, but a run that found nothing worse still passes.
test('warnings alone leave the exit status 0', async () => {
  const match = 'module w.a\n\nfunction f(b: bit) -> int32 = match (b) { true => 1; };\n';
  const root = project({ 'warn/a.vesk': match, 'err/b.vesk': 'module e.b\n\nstruct B { x: Nope; }\n' });
  try {
    const cases = [
      {
        args: ['warn'],
        code: 0,
        stdout: 'warn/a.vesk:3:38: warning: non-exhaustive match: must cover both `true` and `false` [non-exhaustive-match]\n'
          + '0 errors, 1 warning in 1 file\n',
      },
      {
        args: ['warn', 'err'],
        code: 1,
        stdout: 'err/b.vesk:3:15: error: could not resolve reference `Nope` [unresolved-reference]\n'
          + 'warn/a.vesk:3:38: warning: non-exhaustive match: must cover both `true` and `false` [non-exhaustive-match]\n'
          + '1 error, 1 warning in 2 files\n',
      },
    ];
    for (const c of cases) {
      const result = await run(c.args, root.dir);
      assert.deepEqual(result, { code: c.code, stdout: c.stdout, stderr: '' }, c.args.join(' '));
    }
  } finally {
    root.cleanup();
  }
});

test('the current directory is the default root and its .veskignore applies', async () => {
  const root = project({
    '.veskignore': 'scratch/\n*.draft.vesk\n',
    'main.vesk': 'module m.main\n\nstruct A { x: int32; }\n',
    'scratch/junk.vesk': 'this is not vesk at all\n',
    'idea.draft.vesk': 'neither is this\n',
    'UPPER.VESK': 'nor this\n',
  });
  try {
    const result = await run([], root.dir);
    assert.deepEqual(result, { code: 0, stdout: '0 errors, 0 warnings in 1 file\n', stderr: '' });
  } finally {
    root.cleanup();
  }
});

test('columns count characters, not bytes or UTF-16 units', async () => {
  const root = project({ 'u.vesk': 'module u.u\n\n/* é𝄞 */ struct B { x: Nope; }\n' });
  try {
    const result = await run(['.'], root.dir);
    assert.equal(result.code, 1);
    assert.equal(result.stdout.split('\n')[0], 'u.vesk:3:24: error: could not resolve reference `Nope` [unresolved-reference]');
  } finally {
    root.cleanup();
  }
});

// A run that could not see every file must not pass: each skipped path is
// named on stderr with the reason, the summary counts them, the status is 2.
// Names with control characters stay on one line in both kinds of line.
test('skipped files are named and fail the run; odd names are escaped', async () => {
  const root = project({
    'p/ok.vesk': 'module p.ok\n\nstruct A { x: int32; }\n',
    'p/two\nlines.vesk': 'module p.nl\n\nstruct B { x: Nope; }\n',
  });
  writeFileSync(join(root.dir, 'p', 'latin1.vesk'), Buffer.from('module p.latin1 // caf\xe9\n', 'latin1'));
  writeFileSync(join(root.dir, 'p', 'bell\x07.vesk'), Buffer.from([0xff, 0xfe]));
  // Deeper than any one path may be (PATH_MAX): made one level at a time
  // from inside, which works for root too, unlike permissions.
  const made = spawnSync('bash', ['-c', 'cd p && n=$(printf "n%.0s" {1..200}) && for i in $(seq 25); do mkdir $n && cd $n || exit 1; done && echo "module p.deep" > deep.vesk'], { cwd: root.dir });
  assert.equal(made.status, 0, String(made.stderr));
  const asRoot = process.getuid?.() === 0;
  if (!asRoot) {
    mkdirSync(join(root.dir, 'p', 'locked'));
    writeFileSync(join(root.dir, 'p', 'locked', 'hidden.vesk'), 'module p.hidden\n');
    chmodSync(join(root.dir, 'p', 'locked'), 0);
    writeFileSync(join(root.dir, 'p', 'sealed.vesk'), 'module p.sealed\n');
    chmodSync(join(root.dir, 'p', 'sealed.vesk'), 0);
  }
  try {
    const result = await run(['p'], root.dir);
    assert.equal(result.code, 2);
    const skipped = asRoot ? 3 : 5;
    assert.equal(result.stdout,
      'p/two\\nlines.vesk:3:15: error: could not resolve reference `Nope` [unresolved-reference]\n'
      + `1 error, 0 warnings in 2 files, ${skipped} skipped\n`);
    const lines = result.stderr.split('\n');
    assert.equal(lines.pop(), '');
    assert.equal(lines.length, skipped, result.stderr);
    assert.equal(lines[0], "vesk-lsp check: skipped 'p/bell\\x07.vesk': not valid UTF-8");
    assert.equal(lines[1], "vesk-lsp check: skipped 'p/latin1.vesk': not valid UTF-8");
    if (!asRoot) {
      assert.equal(lines[2], "vesk-lsp check: skipped 'p/locked': Permission denied");
      assert.equal(lines[4], "vesk-lsp check: skipped 'p/sealed.vesk': Permission denied");
    }
    assert.match(lines[asRoot ? 2 : 3], /^vesk-lsp check: skipped 'p\/n{200}(\/n{200})+': File name too long$/);
  } finally {
    if (!asRoot) {
      chmodSync(join(root.dir, 'p', 'locked'), 0o755);
      chmodSync(join(root.dir, 'p', 'sealed.vesk'), 0o644);
    }
    spawnSync('rm', ['-rf', root.dir]);
  }
});

test('a dangling link is not a skip', async () => {
  const root = project({ 'main.vesk': 'module m.main\n' });
  symlinkSync('nowhere.vesk', join(root.dir, 'gone.vesk'));
  try {
    assert.deepEqual(await run([], root.dir), { code: 0, stdout: '0 errors, 0 warnings in 1 file\n', stderr: '' });
  } finally {
    root.cleanup();
  }
});
