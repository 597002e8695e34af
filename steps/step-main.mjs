// Writes the main of a program's step build (compare.hpp): the declarations of its copies, each
// renamed with its prefix, v0_ for the first, and the table that run() takes them from.
//   node step-main.mjs PROGRAM COUNT OUT
import { writeFileSync } from 'node:fs';

// The operation that left-rotate's and max-even-odd's copies are run with on other arrays.
const OPERATIONS = {
  'left-rotate': ['rotate', 'void', 'leftRotateby1(int values[], int count)'],
  'max-even-odd': ['longestRun', 'int', 'maxEvenOdd(const int values[], int count)'],
};

export function stepMain(program, count) {
  const operation = OPERATIONS[program];
  const lines = [`// The step build of ${program}, with ${count} ${count === 1 ? 'copy' : 'copies'}.`,
    '// A build that compiles its copies in one command defines main as v0_main for this file too.',
    '#undef main', '#include "compare.hpp"', ''];
  const entries = [];
  for (let at = 0; at < count; at += 1) {
    const prefix = `v${at}_`;
    lines.push(`int ${prefix}main();`);
    if (operation) lines.push(`${operation[1]} ${prefix}${operation[2]};`);
    entries.push(`{.program = ${prefix}main` + (operation ?
      `, .${operation[0]} = ${prefix}${operation[2].split('(')[0]}` : '') + '}');
  }
  lines.push('', 'int main() {', '    static const compare::Variant variants[] = {',
    ...entries.map((entry) => `        ${entry},`), '    };',
    `    return compare::run("${program}", variants);`, '}', '');
  return lines.join('\n');
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const [program, count, out] = process.argv.slice(2);
  writeFileSync(out, stepMain(program, Number(count)));
}
