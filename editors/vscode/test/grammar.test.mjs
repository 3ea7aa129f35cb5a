// The TextMate grammar, tokenized with vscode-textmate and vscode-oniguruma:
// scope fixtures, the keyword list against the lexer's, and inputs that
// could make a rule backtrack without end.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { checkAssertion, parseFixture } from './assertions.mjs';
import { extensionDir, grammarPath, repoDir, scopeMap, tokenizeText } from './textmate.mjs';

const fixturesDir = join(extensionDir, 'test', 'fixtures');

describe('scope fixtures', () => {
  for (const name of readdirSync(fixturesDir).filter((file) => file.endsWith('.vesk')).sort()) {
    test(name, async () => {
      const text = readFileSync(join(fixturesDir, name), 'utf8');
      const { lines, tokens } = await tokenizeText(text);
      const assertions = parseFixture(lines);
      assert.ok(assertions.length > 0, `${name} holds no assertions`);
      const scopesAt = scopeMap(lines, tokens);
      const problems = assertions.flatMap((a) => checkAssertion(a, lines, scopesAt).map((p) => `${name}:${a.fixtureLine}: ${p}`));
      assert.deepEqual(problems, []);
    });
  }
});

// The lexer's keyword texts, read from the one list the lexer is built from.
function lexerKeywords() {
  const def = readFileSync(join(repoDir, 'src', 'syntax', 'syntax_kind.def'), 'utf8');
  return [...def.matchAll(/^VESK_KEYWORD\(\s*(\w+)\s*,\s*"([^"]+)"\s*\)/gm)].map(([, kind, text]) => ({ kind, text }));
}

const KEYWORD_SCOPES = ['keyword.', 'storage.', 'constant.language.', 'support.'];
const isKeywordScope = (scope) => KEYWORD_SCOPES.some((prefix) => scope.startsWith(prefix));

// The alternatives of the grammar's keyword groups: the capturing groups of
// the "words" rule whose capture is named with a keyword scope (the sized
// integer types aside, which are a pattern rather than words). The groups
// hold no nested parentheses, so each one ends at the next ")".
function grammarKeywordWords() {
  const grammar = JSON.parse(readFileSync(grammarPath, 'utf8'));
  const { match, captures } = grammar.repository.words;
  const words = [];
  let group = 0;
  for (let at = match.indexOf('('); at >= 0; at = match.indexOf('(', at + 1)) {
    if (match[at + 1] === '?' || match[at - 1] === '\\') continue;
    group += 1;
    const body = match.slice(at + 1, match.indexOf(')', at));
    if (!isKeywordScope(captures[group]?.name ?? '')) continue;
    for (const alternative of body.split('|')) {
      if (!alternative.startsWith('u?int')) words.push(alternative);
    }
  }
  return words;
}

describe('keywords agree with the lexer', () => {
  const keywords = lexerKeywords();

  test('the lexer list is read', () => {
    assert.ok(keywords.some((k) => k.text === 'module') && keywords.some((k) => k.text === 'value_cast'));
  });

  test('every lexer keyword is scoped as a keyword, alone and between words', async () => {
    const missing = [];
    for (const { kind, text } of keywords) {
      for (const [line, column] of [[text, 0], [`x ${text} y`, 2], [`(${text})`, 1]]) {
        const { lines, tokens } = await tokenizeText(line);
        const scopes = scopeMap(lines, tokens)[0];
        for (let i = column; i < column + text.length; ++i) {
          if (!scopes[i]?.some(isKeywordScope)) {
            missing.push(`${kind} "${text}" in '${line}' is [${scopes[i]?.join(' ')}]`);
            break;
          }
        }
      }
    }
    assert.deepEqual(missing, []);
  });

  test('the grammar knows no keyword the lexer does not', () => {
    const known = new Set(keywords.map((k) => k.text));
    const words = grammarKeywordWords();
    assert.ok(words.includes('module') && words.includes('Optional'), `the keyword groups were not found: ${words}`);
    assert.deepEqual(words.filter((word) => !known.has(word)), []);
  });

  test('the Neovim syntax file lists exactly the lexer keywords', () => {
    const vim = readFileSync(join(repoDir, 'editors', 'nvim', 'syntax', 'vesk.vim'), 'utf8');
    const listed = [...vim.matchAll(/^syn keyword vesk(?!Todo)\w+ (.*)$/gm)].flatMap(([, words]) => words.trim().split(/\s+/));
    assert.deepEqual([...listed].sort(), keywords.map((k) => k.text).sort());
  });

  test('a keyword inside a longer word, or in another case, is an identifier', async () => {
    const wrong = [];
    for (const { text } of keywords) {
      const variants = [`${text}x`, `${text}_`, `${text}1`, `x${text}`, `_${text}`];
      const swapped = text[0] === text[0].toUpperCase() ? text[0].toLowerCase() + text.slice(1) : text[0].toUpperCase() + text.slice(1);
      variants.push(swapped);
      for (const word of variants) {
        const { lines, tokens } = await tokenizeText(word);
        const scopes = scopeMap(lines, tokens)[0];
        if (scopes.some((s) => s?.some(isKeywordScope))) wrong.push(`'${word}' is [${scopes.find((s) => s?.some(isKeywordScope)).join(' ')}]`);
      }
    }
    assert.deepEqual(wrong, []);
  });
});

describe('hostile input', () => {
  // Each line is a megabyte: a rule that backtracks turns one of these into
  // minutes. Lines made of many short tokens are a quarter of that: they
  // cost vscode-textmate a few microseconds per token whatever the grammar,
  // which would only make the test slow. The timeout only turns a hang into
  // a failure; each case reports its time. (VS Code itself stops tokenizing
  // a line after 20,000 characters.)
  const MB = 1 << 20;
  const QUARTER = MB / 4;
  const cases = [
    ['digits', '1'.repeat(MB)],
    ['digits and underscores ending in one', '1_'.repeat(MB / 2)],
    ['digits then a dot', '1'.repeat(MB) + '.'],
    ['digits then an exponent sign', '1'.repeat(MB) + 'e+'],
    ['one identifier', 'a'.repeat(MB)],
    ['keyword prefixes', 'abstrac'.repeat(MB / 7)],
    ['a string never closed', '"' + 'x'.repeat(MB)],
    ['a string of escapes never closed', '"' + 'x\\"'.repeat(QUARTER / 3)],
    ['a line comment', '//' + '/*'.repeat(MB / 2)],
    ['a block comment never closed', '/*' + ' /*'.repeat(MB / 3)],
    ['invalid characters', '\u00e9#'.repeat(MB / 2)],
    ['operators', '<<=>->'.repeat(QUARTER / 6)],
    ['numbers and dots', '1.1.'.repeat(QUARTER / 4)],
    ['exponents without digits', '1e'.repeat(MB / 2)],
    ['code', 'exch any Charge into let c: Charge from A to B on billing; '.repeat(QUARTER / 60)],
  ];
  for (const [name, line] of cases) {
    test(`a line of ${name}`, { timeout: 60_000 }, async (t) => {
      const started = process.hrtime.bigint();
      const { tokens } = await tokenizeText(line);
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      assert.ok(tokens.length > 0);
      assert.equal(tokens.at(-1).end, line.length, 'the line is tokenized to its end');
      t.diagnostic(`${tokens.length} tokens in ${ms.toFixed(0)} ms`);
    });
  }

  test('invalid UTF-8, decoded as the editor decodes it, tokenizes to the end', async () => {
    const bytes = Buffer.concat([
      Buffer.from('module a;\n"str '), Buffer.from([0xff, 0xfe]), Buffer.from('"\nx '), Buffer.from([0xc3]),
      Buffer.from(' y // '), Buffer.from([0xed, 0xa0, 0x80]), Buffer.from('\nlet z = 1;\n'),
    ]);
    const { lines, tokens } = await tokenizeText(bytes.toString('utf8'));
    const scopesAt = scopeMap(lines, tokens);
    assert.ok(scopesAt[1][5].includes('string.quoted.double.vesk'));
    assert.ok(scopesAt[2][2].includes('invalid.illegal.character.vesk'));
    assert.ok(scopesAt[3][0].includes('storage.type.vesk'), 'the line after the bad bytes is scoped as usual');
  });
});
