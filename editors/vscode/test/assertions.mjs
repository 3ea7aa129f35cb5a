// Scope assertions written inside fixture files, under the line they test:
//
//   let x = 0x1F;
//   //      ^^^^ constant.numeric.integer.hexadecimal.vesk
//   // <--- storage.type.vesk
//
// Carets mark columns of the line above; "<-" with N dashes marks the first
// N columns (where carets cannot reach, under the comment's slashes). Each
// listed scope must be on every marked column (a scope also matches its
// dotted prefix: constant.numeric covers constant.numeric.float.vesk); a
// scope after " - " must be on none of them.
const ASSERTION = /^(\s*\/\/)(\s*)(\^+|<-+)\s+(.*)$/;

export function parseFixture(lines) {
  const assertions = [];
  let target = -1;
  lines.forEach((content, index) => {
    const match = ASSERTION.exec(content);
    if (!match || target < 0) {
      target = index;
      return;
    }
    const [, lead, gap, marks, rest] = match;
    const [wanted, unwanted = ''] = rest.split(/\s+-\s+|^-\s+/);
    const first = marks.startsWith('<') ? 0 : lead.length + gap.length;
    const count = marks.startsWith('<') ? marks.length - 1 : marks.length;
    assertions.push({
      fixtureLine: index + 1,
      line: target,
      columns: Array.from({ length: count }, (_, i) => first + i),
      wanted: wanted.split(/\s+/).filter(Boolean),
      unwanted: unwanted.split(/\s+/).filter(Boolean),
    });
  });
  return assertions;
}

const covers = (scope, name) => scope === name || scope.startsWith(name + '.');

// Every way the assertion fails, as readable lines (empty when it holds).
export function checkAssertion(assertion, lines, scopesAt) {
  const problems = [];
  for (const column of assertion.columns) {
    const scopes = scopesAt[assertion.line]?.[column];
    const where = `line ${assertion.line + 1} column ${column + 1}`;
    const shown = `'${lines[assertion.line]?.[column] ?? ''}' has [${(scopes ?? []).join(' ')}]`;
    if (!scopes) {
      problems.push(`${where}: no token there`);
      continue;
    }
    for (const name of assertion.wanted) {
      if (!scopes.some((scope) => covers(scope, name))) problems.push(`${where}: ${shown}, wanted ${name}`);
    }
    for (const name of assertion.unwanted) {
      if (scopes.some((scope) => covers(scope, name))) problems.push(`${where}: ${shown}, must not have ${name}`);
    }
  }
  return problems;
}
