// The language configuration's patterns, on the lines they are meant for
// (VS Code compiles them as JavaScript regular expressions).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { extensionDir } from './textmate.mjs';

const config = JSON.parse(readFileSync(join(extensionDir, 'language-configuration.json'), 'utf8'));
const manifest = JSON.parse(readFileSync(join(extensionDir, 'package.json'), 'utf8'));

test('comments and brackets', () => {
  assert.deepEqual(config.comments, { lineComment: '//', blockComment: ['/*', '*/'] });
  const opens = config.brackets.map(([open]) => open);
  for (const open of opens) assert.ok(config.autoClosingPairs.some((pair) => pair.open === open), `${open} closes itself`);
});

test('the manifest wires the language, grammar and configuration', () => {
  const [language] = manifest.contributes.languages;
  assert.deepEqual(language.extensions, ['.vesk']);
  assert.equal(language.configuration, './language-configuration.json');
  assert.equal(manifest.contributes.grammars[0].scopeName, 'source.vesk');
  assert.equal(manifest.contributes.configuration.properties['vesk.server.path'].default, 'vesk-lsp');
});

const increase = new RegExp(config.indentationRules.increaseIndentPattern);
const decrease = new RegExp(config.indentationRules.decreaseIndentPattern);
const cases = [
  // line, indents the next line, outdents itself
  ['struct Order {', true, false],
  ['    items: LineItem[] = [', true, false],
  ['function f(', true, false],
  ['global protocol Checkout { // the main one', true, false],
  ['    choice in Storefront, Customer', true, false],
  ['    branch', true, false],
  ['    listen', true, false],
  ['    | ready =>', true, true],
  ['    | recv let r: Reply from A on c =>  // wait', true, true],
  ['    | true => exch Delivered from A to B on c;', false, true],
  ['    end', false, true],
  ['}', false, true],
  ['    ]', false, true],
  ['struct Money { amount: Cents; }', false, false],
  ['    let s = "{";', false, false],
  ['// a comment {', false, false],
  ['    choice in A | x => y; end', false, false],
  ['    let ending = 1;', false, false],
  ['    let branches = 2;', false, false],
];
for (const [line, indents, outdents] of cases) {
  test(`indentation of '${line.trim()}'`, () => {
    assert.equal(increase.test(line), indents, 'indents the next line');
    assert.equal(decrease.test(line), outdents, 'outdents itself');
  });
}

test('the word pattern is the lexer identifier', () => {
  const word = new RegExp(`^(?:${config.wordPattern})$`);
  for (const ok of ['a', '_x', 'value_cast', 'int32', 'A1']) assert.ok(word.test(ok), ok);
  for (const no of ['1a', 'a-b', 'é', '?x', '@doc']) assert.ok(!word.test(no), no);
});
