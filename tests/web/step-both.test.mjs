// Step both's lining up of a version's lines with the program's, and the first step where the two
// runs part, with what it says there (web/browser/step-both.js), on small runs at their edges:
// an edit that moves lines moves no parting, a loop's test and a value returned count, and a run
// that ends first does not agree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = dirname(fileURLToPath(import.meta.url));
// The page names the version on show by whose it is: the learner's, a common mistake, a link's.
let shownName = 'your version';
const context = vm.createContext({ window: {}, TextEncoder, TextDecoder,
  versionName: (capital) => (capital ? shownName[0].toUpperCase() + shownName.slice(1) :
    shownName) });
for (const file of ['steps/draw.js', 'web/browser/step-both.js']) {
  vm.runInContext(readFileSync(join(here, '..', '..', file), 'utf8'), context, { filename: file });
}
const { lineMap, partingOf, partingWords, drawRecordedStep } = context;

// The program as written, and the runs below on count = 2, values = [1, 2].
const written = [
  'int f(int values[], int count) {',
  '    // The first value is always kept.',
  '    int kept = 1;',
  '    for (int i = 1; i < count; ++i) {',
  '        values[kept] = values[i];',
  '        ++kept;',
  '    }',
  '    return kept;',
  '}',
];

// A version of the program: WRITTEN with the lines at positions FROM (counted from 0) replaced.
function edited(changes) {
  const lines = [...written];
  for (const [from, count, ...put] of [...changes].sort((x, y) => y[0] - x[0])) {
    lines.splice(from, count, ...put);
  }
  return lines;
}

// A run: each step [line, variables, extra fields], its index its position, TOTAL its steps in
// all (as many as it keeps, unless given).
function run(steps, total = steps.length, indices = steps.map((_, at) => at)) {
  return {
    total,
    steps: steps.map(([line, variables, extra = {}], at) => drawRecordedStep({ index: indices[at],
      function: 'f', line, variables, array: [1, 2], ...extra })),
  };
}

const v = (i, kept) => ({ count: 2, kept, ...(i === undefined ? {} : { i }) });
const holds = (yes, text = 'i < count') => ({ test: text, holds: yes });
// The program as written's run, each line its own.
const original = (lines = [3, 4, 4, 5, 6, 4, 8]) => run([
  [lines[0], { count: 2 }], [lines[1], v(undefined, 1)], [lines[2], v(1, 1), holds(true)],
  [lines[3], v(1, 1)], [lines[4], v(1, 1), { array: [1, 2] }], [lines[5], v(2, 2), holds(false)],
  [lines[6], v(undefined, 2), { returns: 2 }],
]);

test('a version\'s lines are lined up with the program\'s by their text, whatever their blanks and the lines moved around them', () => {
  const cases = [
    ['the same source', written, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ['two lines added above', edited([[0, 0, '#include <vector>', '']]),
      [0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ['a comment taken out and the loop\'s condition changed',
      edited([[1, 1], [3, 1, '    for (int i = 1; i < count - 1; ++i) {']]),
      [1, 3, 4, 5, 6, 7, 8, 9]],
    ['a line changed and the comment above it taken out, in one change',
      edited([[1, 2, '    int kept = 0;']]), [1, 3, 4, 5, 6, 7, 8, 9]],
    ['a line rewritten out of all likeness', edited([[5, 1, '        kept += 1;']]),
      [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ['a line indented otherwise', edited([[5, 1, '      ++kept;']]), [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ['a line added above one that is changed',
      edited([[4, 1, '        log(i);', '        values[kept] = 2 * values[i];']]),
      [1, 2, 3, 4, 0, 5, 6, 7, 8, 9]],
  ];
  for (const [name, mine, expected] of cases) {
    assert.deepEqual(Array.from(lineMap(mine, written)).slice(1), expected, name);
  }
});

// A version's run on the same input, what partingOf finds, and what the words say.
const versions = [
  {
    name: 'a comment taken out and the loop one short: the test fails where the program\'s holds',
    lines: edited([[1, 1], [3, 1, '    for (int i = 1; i < count - 1; ++i) {']]),
    mine: run([[2, { count: 2 }], [3, v(undefined, 1)],
      [3, v(1, 1), holds(false, 'i < count - 1')], [7, v(undefined, 1), { returns: 1 }]]),
    found: { at: 2, kinds: ['test'] },
    words: /^They part at step 3, which the view opens at: here your version skips the loop where the program as written enters it: your version's test `i < count - 1` fails where the program's `i < count` holds, with i = 1 and count = 2\.$/,
  },
  {
    name: 'a loop whose condition the version leaves out: the program tests it, the version not',
    lines: edited([[3, 1, '    for (int i = 1;; ++i) {']]),
    mine: run([[3, { count: 2 }], [4, v(undefined, 1)], [4, v(1, 1)]]),
    found: { at: 2, kinds: ['test'] },
    words: /: here the program as written tests `i < count`, and your version does not\.$/,
  },
  {
    name: 'lines added above the function, and every state the same',
    lines: edited([[0, 0, '#include <vector>', '']]),
    mine: original([5, 6, 6, 7, 8, 6, 10]),
    found: null,
    words: /^The two runs agree at every step kept/,
  },
  {
    name: 'a value that differs',
    lines: edited([[2, 1, '    int kept = 0;']]),
    mine: run([[3, { count: 2 }], [4, v(undefined, 0)]]),
    found: { at: 1, kinds: ['variable'] },
    words: /: here your version's `kept` is 0 where the program's is 1\.$/,
  },
  {
    name: 'only the value returned differs',
    lines: edited([[7, 1, '    return kept + 1;']]),
    mine: run(original().steps.map((s) => [s.line, s.variables,
      { ...s, ...(s.returns === undefined ? {} : { returns: 3 }) }])),
    found: { at: 6, kinds: ['returns'] },
    words: /: here your version returns 3 where the program as written returns 2\.$/,
  },
  {
    name: 'a version that ends first, agreeing up to there',
    lines: written,
    mine: run(original().steps.slice(0, 3).map((s) => [s.line, s.variables, s])),
    found: { at: 2, ended: 'mine' },
    words: /^Your version's run ends after step 3, which the view opens at, and agrees with the program as written up to there; the program as written goes on, to 7 steps in all\.$/,
  },
  {
    name: 'a version that ends before its operation runs',
    lines: written,
    mine: run([], 0),
    found: { at: null, ended: 'mine' },
    words: /^Your version ends before its operation runs, where the program as written takes 7 steps\.$/,
  },
  {
    name: 'a version that goes on after the program has ended',
    lines: written,
    mine: run([...original().steps.map((s) => [s.line, s.variables, s]), [9, v(undefined, 2)]]),
    found: { at: 7, ended: 'original' },
    words: /: the program as written has ended there, after 7 steps, and your version goes on\.$/,
  },
  {
    name: 'a cell written otherwise',
    lines: edited([[4, 1, '        values[kept] = values[i - 1];']]),
    mine: run([...original().steps.slice(0, 4).map((s) => [s.line, s.variables, s]),
      [6, v(1, 1), { array: [1, 1] }], [4, v(2, 2), holds(false)], [7, v(undefined, 2)]]),
    found: { at: 4, kinds: ['cells'] },
    words: /: here position 1 of your version's array holds 1 where the program's holds 2\.$/,
  },
  {
    name: 'a line added, which the program has not',
    lines: edited([[4, 0, '        log(i);']]),
    mine: run([...original().steps.slice(0, 3).map((s) => [s.line, s.variables, s]),
      [5, v(1, 1)], [6, v(1, 1)]]),
    found: { at: 3, kinds: ['line'] },
    words: /: after line 4, `for \(int i = 1; i < count; \+\+i\) \{`, your version goes on at line 5, `log\(i\);`, a line that the program as written does not have, where the program as written goes on at line 5, `values\[kept\] = values\[i\];`\.$/,
  },
  {
    name: 'a line rewritten in its place, after which the runs go on at other lines',
    lines: edited([[4, 1, '        break;']]),
    mine: run([...original().steps.slice(0, 4).map((s) => [s.line, s.variables, s]),
      [8, v(1, 1)]]),
    found: { at: 4, kinds: ['line'] },
    words: /: after line 5, `break;`, your version goes on at line 8, `return kept;`, where the program as written goes on at line 6, `\+\+kept;`\.$/,
  },
];

test('two runs part at the first step whose statement or state differs, and the words say what differs there', () => {
  const b = original();
  for (const { name, lines, mine, found, words } of versions) {
    const map = lineMap(lines, written);
    const parting = partingOf(mine, b, map);
    if (found === null) {
      assert.equal(parting, null, name);
    } else {
      assert.equal(parting?.at, found.at, name);
      assert.equal(parting.ended, found.ended, name);
      const kinds = parting.differences && [...parting.differences.map((d) => d.kind)];
      assert.deepEqual(kinds, found.kinds, name);
    }
    assert.match(partingWords(parting, mine, b, lines, written, map), words, name);
  }
});

test('the words name a common mistake or a link\'s version as such, never as the learner\'s', () => {
  const b = original();
  for (const name of ['the common mistake', 'the link\'s version']) {
    shownName = name;
    try {
      for (const { name: which, lines, mine, words } of versions) {
        const map = lineMap(lines, written);
        const said = partingWords(partingOf(mine, b, map), mine, b, lines, written, map);
        const named = new RegExp(words.source.replaceAll('your version', name)
          .replaceAll('Your version', name[0].toUpperCase() + name.slice(1)));
        assert.match(said, named, `${which}, as ${name}`);
        assert.doesNotMatch(said, /your version/i, `${which}, as ${name}`);
      }
    } finally {
      shownName = 'your version';
    }
  }
});

test('a long version\'s last steps are compared only with the program\'s steps kept, and a program that ends among them ends first', () => {
  const step = (at) => [3, { count: 2, at }];
  const mine = run([step(0), step(1), step(998), step(999)], 1000, [0, 1, 998, 999]);
  const kept = (total) => run([step(0), step(1), step(2), step(3)], total);
  assert.equal(partingOf(mine, kept(1000), lineMap(written, written)), null);
  const ended = partingOf(mine, kept(999), lineMap(written, written));
  assert.equal(ended.at, 3);
  assert.equal(ended.ended, 'original');
  // A step kept of both that differs is found among the last ones too.
  const other = run([step(0), step(1), step(2), step(3)], 1000);
  other.steps[1].variables.at = other.steps[1].recorded.at = 7;
  assert.equal(partingOf(mine, other, lineMap(written, written)).at, 1);
});

test('a value returned after steps of its own counts where it was returned, after those steps', () => {
  // The program's return at step 0 runs steps 1 and 2 first, and returns before step 3.
  const runOf = (returned, inner = [1, 1], innerReturn = 5, after = {}) => run([
    [8, { kept: 2 }, { returns: returned, through: 3 }],
    [5, { i: inner[0] }, { returns: innerReturn }], [6, { i: inner[1] }], [9, after],
  ]);
  const b = runOf(2);
  const cases = [
    ['only the value returned differs', runOf(3), 0, ['returns']],
    ['a step that its expression ran differs first', runOf(3, [1, 7]), 2, ['variable']],
    ['a value returned within the expression, by a return of no steps of its own',
      runOf(3, [1, 1], 4), 1, ['returns']],
    ['the value returned differs, and a step after it too', runOf(3, [1, 1], 5, { i: 2 }), 0,
      ['returns']],
    ['nothing differs', runOf(2), null, null],
  ];
  for (const [name, mine, at, kinds] of cases) {
    const parting = partingOf(mine, b, lineMap(written, written));
    assert.equal(parting?.at ?? null, at, name);
    assert.deepEqual(parting && [...parting.differences.map((d) => d.kind)], kinds, name);
  }
  // A return within the expression of another, each after a step of its own: the inner one is
  // done first.
  const nested = (outer, inner) => run([[8, { kept: 2 }, { returns: outer, through: 4 }],
    [8, { kept: 1 }, { returns: inner, through: 3 }], [5, { i: 1 }], [6, { i: 1 }], [9, {}]]);
  assert.equal(partingOf(nested(3, 4), nested(2, 1), lineMap(written, written)).at, 1);
});
