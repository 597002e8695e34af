// The sets of inputs that the page compares a version with the program as written on, natively:
// each input that the step build runs in one process, main after main, gives what the program
// itself gives it in a run of its own; the sets hold the values where mistakes hide, so that
// versions with such mistakes part from the program, and their random inputs are the same at
// every run and as large as the page says; a run that may never end is cut. NATIVE_DIR is the
// native build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { READS, runInput, setOf } from './native-compare.mjs';

const { NATIVE_DIR } = process.env;
const SOURCE_DIR = fileURLToPath(new URL('../..', import.meta.url));
const steps = (program) => join(NATIVE_DIR, 'tests', `${program}-steps`);
// The programs that read standard input run as themselves; the others' inputs go to their step
// builds, which are given main's values or run the operation on an array.

for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
  'vector-grid', 'name-echo', 'string-walk']) {
  test(`${program}: each input of the set gives what a run of its own gives`, () => {
    const set = setOf(steps(program));
    assert.ok(set.length > 0);
    const own = READS.has(program) ? join(NATIVE_DIR, program) : steps(program);
    for (const { input, random, ...inProcess } of set) {
      assert.deepEqual(inProcess, runInput(program, own, input),
        JSON.stringify(input).slice(0, 80));
    }
  });
}

// The edges of each program's input, and of what the page says the set holds
// (web/browser/compare.js): a count missing, below zero down to the least int, not a number,
// outside the int range or not backed by its values; 0, values and keys of either sign, the ends
// of the int range and equal neighbours; last-occur's keys below, between, equal to and above
// the values; factorial-digits' every n from 2 to 3000; every grid the step view takes.
const refused = ['', '-1\n', '-2147483648\n', 'x\n', '2147483648\n', '2\n1\n', '1\n2147483648\n',
  '1\n-2147483649\n', '2\n1 x\n'];
const everyN = Array.from({ length: 2999 }, (_, at) => `1\n${at + 2}\n`);
const greatest = 2147483647;
const least = -2147483648;
const repeated = (value, count) => Array(count).fill(value).join(' ');
const EDGES = {
  'rem-dups': [...refused, '0\n\n', '1\n0\n', '2\n0 1\n', '2\n-1 0\n', '2\n0 0\n',
    `2\n${least} ${greatest}\n`, `1\n${least}\n`, `8\n${repeated(greatest, 8)}\n`,
    `8\n${least} -1 -1 0 0 1 1 ${greatest}\n`],
  'last-occur': [...refused, '1\n0\n', '1\n0\nx\n', '1\n0\n2147483648\n', `0\n\n${least}\n`,
    `0\n\n${greatest}\n`, '1\n0\n-1\n', '1\n0\n1\n', '2\n-2 2\n0\n', '2\n-2 2\n-3\n',
    '2\n-2 2\n3\n', '3\n0 0 0\n0\n', `1\n${least}\n${least}\n`, `1\n${greatest}\n${greatest}\n`,
    `2\n${least} ${greatest}\n0\n`, `6\n${repeated(2, 6)}\n2\n`,
    `6\n${repeated(greatest, 6)}\n${least}\n`],
  'left-rotate': ['', '11 22 33 44 55 66 77 88', `${least} ${greatest}`, '0 0', '-1 0 1',
    `${greatest} ${greatest} ${least} -1`],
  'max-even-odd': ['', '-2 -5 -6', '-3 5', '3 -5', '-3 -4', `${least} ${greatest}`, '0 1', '1 -3',
    `${greatest} -3 -2 0`, '2 5 6 9 10 13 14 17', '2 -5 6 -9 10 -13 14 -17',
    '-2 5 -6 9 -10 13 -14 17'],
  'factorial-digits': ['', '-1\n', '1\n-2147483648\n', ...everyN, '1\n9242360\n'],
  'vector-grid': ['0 0', '0 20', '20 0', '20 20', '1 19'],
  'name-echo': ['', '\n', 'a', '\0\0\0\n', 'a'.repeat(65536), 'a'.repeat(65536) + 'a\n',
    'a'.repeat(131072) + '\n', 'a'.repeat(131072) + 'a\n'],
};

test('the sets hold the inputs at their programs\' edges', () => {
  for (const [program, edges] of Object.entries(EDGES)) {
    const inputs = new Set(setOf(steps(program)).filter((record) => !record.random)
      .map((record) => record.input));
    for (const input of edges) {
      assert.ok(inputs.has(input), `${program}: ${JSON.stringify(input.slice(0, 40))}`);
    }
  }
});

// What each program's random inputs are, as the page tells them: how many, the size of one (its
// count of values, of cases, of bytes or of characters), the largest size, and what the values
// must reach; VALUES gives the ints of an input.
const numbers = (input) => input.trim().split(/\s+/).filter((word) => word !== '').map(Number);
const counted = (input) => numbers(input).slice(1);
const arrayOf = (input) => counted(input).slice(0, numbers(input)[0]);
const characters = (input) => [...Buffer.from(input, 'latin1').toString('utf8')].length;
const RANDOM = {
  'rem-dups': { count: 500, size: (input) => numbers(input)[0], largest: 1000, values: arrayOf },
  'last-occur': { count: 500, size: (input) => numbers(input)[0], largest: 1000,
    values: arrayOf },
  'left-rotate': { count: 500, size: (input) => numbers(input).length, largest: 1000,
    values: numbers },
  'max-even-odd': { count: 500, size: (input) => numbers(input).length, largest: 1000,
    values: numbers },
  'factorial-digits': { count: 100, size: (input) => numbers(input)[0], largest: 8,
    values: counted },
  'name-echo': { count: 200, size: (input) => input.replace(/\n$/, '').length, largest: 1000 },
  'string-walk': { count: 200, size: characters, largest: 1000 },
  'vector-grid': { count: 0 },
};

// The longest run of neighbours of alternating parity in VALUES.
function longestRun(values) {
  let best = values.length > 0 ? 1 : 0;
  for (let at = 1, run = 1; at < values.length; at += 1) {
    run = Math.abs(values[at] % 2) !== Math.abs(values[at - 1] % 2) ? run + 1 : 1;
    best = Math.max(best, run);
  }
  return best;
}

test('the random inputs come after the small ones, the same at every run, growing in size up to what the page says, across the whole int range', () => {
  for (const [program, { count, size, largest, values }] of Object.entries(RANDOM)) {
    const set = setOf(steps(program));
    const again = setOf(steps(program));
    assert.deepEqual(again.map((r) => r.input), set.map((r) => r.input), `${program}: a seed`);
    const first = set.findIndex((record) => record.random);
    const randoms = first < 0 ? [] : set.slice(first);
    assert.equal(randoms.length, count, program);
    assert.ok(randoms.every((record) => record.random), `${program}: small ones come first`);
    if (count === 0) continue;
    const sizes = randoms.map((record) => size(record.input));
    assert.ok(sizes.every((s, at) => s >= 1 && s <= largest && (at === 0 || s >= sizes[at - 1])),
      `${program}: sizes ${sizes.slice(0, 8)}…${sizes.slice(-8)}`);
    // The larger inputs are there, not only the smaller ones.
    assert.ok(sizes.at(-1) > largest * 0.9, `${program}: the largest is ${sizes.at(-1)}`);
    assert.ok(sizes.filter((s) => s > largest / 2).length >= count / 20, program);
    if (!values) continue;
    const all = randoms.flatMap((record) => values(record.input));
    const edges = program === 'factorial-digits' ? [least, 0, -1, 1] : [least, greatest, 0, -1, 1];
    for (const value of edges) {
      assert.ok(all.includes(value), `${program}: ${value} among the random values`);
    }
    if (program === 'factorial-digits') {
      // n of 1 to 4 digits, and below zero from the whole range.
      assert.ok(all.some((n) => n < -(2 ** 30)) && all.some((n) => n >= 1000) &&
        all.every((n) => n <= 9999), program);
      continue;
    }
    assert.ok(all.filter((v) => v < -(2 ** 30)).length > 1000, `${program}: large negatives`);
    assert.ok(all.filter((v) => v > 2 ** 30).length > 1000, `${program}: large positives`);
  }
  const arrays = (program) => setOf(steps(program)).filter((record) => record.random)
    .map((record) => RANDOM[program].values(record.input));
  // rem-dups' and last-occur's arrays are sorted, half of them with runs of equal values, some
  // of them long, and with values of over 255 distinct ones.
  for (const program of ['rem-dups', 'last-occur']) {
    const all = arrays(program);
    assert.ok(all.every((a) => a.every((v, at) => at === 0 || a[at - 1] <= v)), program);
    const withRuns = all.filter((a) => a.some((v, at) => at > 0 && a[at - 1] === v));
    assert.ok(withRuns.length > all.length / 3, `${program}: ${withRuns.length} with runs`);
    assert.ok(all.some((a) => new Set(a).size > 255), program);
  }
  // last-occur's keys: below all the values, above all, among them, and beside one of them.
  const keyed = setOf(steps('last-occur')).filter((record) => record.random)
    .map((record) => ({ values: arrayOf(record.input), key: numbers(record.input).at(-1) }));
  const kinds = {
    below: ({ values, key }) => key < values[0],
    above: ({ values, key }) => key > values.at(-1),
    among: ({ values, key }) => values.includes(key),
    between: ({ values, key }) => key > values[0] && key < values.at(-1) && !values.includes(key),
  };
  for (const [kind, holds] of Object.entries(kinds)) {
    assert.ok(keyed.filter(holds).length >= 20, `last-occur: keys ${kind} the values`);
  }
  // max-even-odd's arrays hold runs of alternating parity of every length, whole arrays of over
  // 500 values among them.
  const alternating = arrays('max-even-odd');
  const runs = alternating.map(longestRun);
  assert.ok(runs.some((run, at) => run === alternating[at].length && run > 500) &&
    runs.some((run) => run > 20 && run < 200) && runs.some((run) => run < 20 && run > 1),
  `${runs.slice(-20)}`);
});

// Versions with a mistake, each as a text found once in the program's source and what replaces
// it, built natively under the comparison's main, and the input where the comparison must part
// from the program as written: the first in the order of size, or a random one for a mistake
// that needs a longer array. Where they part, a run of its own of the version parts too.
const OPERATIONS = { 'left-rotate': 'leftRotateby1', 'max-even-odd': 'maxEvenOdd' };
const SOURCES = { 'rem-dups': 'array_input/rem_dups.cpp',
  'last-occur': 'array_input/last_occur.cpp', 'max-even-odd': 'array_fixed/max_even_odd.cpp' };
const remDupsLoop = ['    int kept = 1;\n    // The value at kept - 1, held in a variable so the ' +
  'loop need not reload what it just stored.\n    int lastKept = values[0];\n    for (int i = 1;'];
const MISTAKES = [
  { program: 'rem-dups', mistake: 'the program itself, with a comment changed',
    replace: [['// Moves one of each run', '// Keeps one of each run']], parts: null },
  { program: 'rem-dups', mistake: 'kept and lastKept start at 0, and the loop at the first value',
    replace: [[...remDupsLoop, '    int kept = 0;\n    int lastKept = 0;\n    for (int i = 0;']],
    parts: '1\n0\n', also: '2\n0 1\n' },
  { program: 'rem-dups',
    mistake: 'lastKept starts at the least int, and the loop at the first value',
    replace: [[...remDupsLoop,
      '    int kept = 0;\n    int lastKept = INT_MIN;\n    for (int i = 0;']],
    parts: `1\n${least}\n` },
  { program: 'rem-dups', mistake: 'the kept count in an unsigned char, which wraps after 255',
    replace: [['    int kept = 1;\n', '    unsigned char kept = 1;\n']], parts: 'random' },
  { program: 'max-even-odd',
    mistake: 'the remainders compared, which are -1 and 1 for odd values of either sign',
    replace: [['(values[i] % 2 == 0) != (values[i - 1] % 2 == 0)',
      'values[i] % 2 != values[i - 1] % 2']], parts: '3 -5', also: '-3 5' },
  { program: 'max-even-odd', mistake: 'the runs counted in a signed char, which wraps after 127',
    replace: [['    int current = 1;\n    int best = 1;\n',
      '    signed char current = 1;\n    signed char best = 1;\n']], parts: 'random' },
  { program: 'last-occur', mistake: 'the last value not above the key taken for the key',
    replace: [['} else if (values[mid] == key && (mid == high || values[mid + 1] != key)) {',
      '} else if (mid == high || values[mid + 1] > key) {']],
    parts: `1\n${least}\n-3\n`, also: '2\n-2 2\n0\n' },
];

const run = (command, args) => new Promise((resolve) => {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr.on('data', (data) => { err += data; });
  child.on('close', (status) => resolve({ status, err }));
});

// PROGRAM's comparison main, built once for all its versions.
const folder = mkdtempSync(join(tmpdir(), 'compare-versions-'));
const mainObjects = {};
function mainOf(program) {
  mainObjects[program] ??= (async () => {
    const { stepMain } = await import(join(SOURCE_DIR, 'steps', 'step-main.mjs'));
    const source = join(folder, `${program}-main.cpp`);
    writeFileSync(source, stepMain(program, 1));
    const object = join(folder, `${program}-main.o`);
    const built = await run('c++', ['-std=c++20', '-O2', `-I${join(SOURCE_DIR, 'steps')}`, '-c',
      source, '-o', object]);
    assert.equal(built.status, 0, built.err);
    return object;
  })();
  return mainObjects[program];
}

// A version's build, natively, under the comparison's main: its source as it is, the copy that
// the page instruments behaving as it does.
async function versionBuild({ program, replace }, at) {
  let source = readFileSync(join(SOURCE_DIR, SOURCES[program]), 'utf8');
  for (const [old, replacement] of replace) {
    assert.equal(source.split(old).length, 2, `${program}: ${old} is found once`);
    source = source.split(old).join(replacement);
  }
  const file = join(folder, `version-${at}.cpp`);
  writeFileSync(file, source);
  const exe = join(folder, `version-${at}`);
  const operation = OPERATIONS[program];
  const built = await run('c++', ['-std=c++20', '-O2', '-Dmain=v0_main',
    ...(operation ? [`-D${operation}=v0_${operation}`] : []), file, await mainOf(program), '-o',
    exe]);
  assert.equal(built.status, 0, built.err);
  return exe;
}

test('versions with a mistake where the small inputs\' values or the random inputs\' sizes reach it part from the program there', async () => {
  const builds = await Promise.all(MISTAKES.map(versionBuild));
  for (const [at, row] of MISTAKES.entries()) {
    const { program, mistake, parts, also } = row;
    const original = setOf(steps(program));
    const version = setOf(builds[at]);
    assert.deepEqual(version.map((r) => r.input), original.map((r) => r.input), mistake);
    const apart = original.findIndex((r, i) => JSON.stringify(r) !== JSON.stringify(version[i]));
    if (parts === null) {
      assert.equal(apart, -1, mistake);
      continue;
    }
    assert.notEqual(apart, -1, `${mistake}: agrees on all ${original.length}`);
    const { input } = original[apart];
    if (parts === 'random') {
      assert.equal(original[apart].random, true, `${mistake}: parts at ${JSON.stringify(input)}`);
    } else {
      assert.equal(input, parts, mistake);
    }
    // A run of its own parts there too, and on the other input named.
    const own = READS.has(program) ? join(NATIVE_DIR, program) : steps(program);
    const env = READS.has(program) ? {} : { STEPS_DATA: '1' };
    for (const where of [input, ...(also ? [also] : [])]) {
      assert.notDeepEqual(runInput(program, builds[at], where, env), runInput(program, own, where),
        `${mistake}: ${JSON.stringify(where).slice(0, 60)}`);
    }
  }
});

test('a run that may never end is cut at its first count of steps, with what it kept', () => {
  // last-occur's mistake "low = mid", on an array whose one value is below the key.
  const out = join(mkdtempSync(join(tmpdir(), 'cut-')), 'steps.json');
  const ran = spawnSync(steps('last-occur'), { input: '1\n1\n2\n', timeout: 60000,
    env: { ...process.env, STEPS_VARIANT: '2', STEPS_LIMIT: '0', STEPS_OUT: out,
      STEPS_HEAD: '400', STEPS_TAIL_FROM: '-1' } });
  assert.equal(ran.status, 0);
  const recorded = JSON.parse(readFileSync(out, 'utf8'));
  assert.equal(recorded.cut, true);
  assert.equal(recorded.total, 4194304);
  assert.equal(recorded.steps.length, 400);
  const uncut = spawnSync(steps('last-occur'), { input: '1\n1\n2\n', env: { ...process.env,
    STEPS_LIMIT: '0', STEPS_OUT: out } });
  assert.equal(uncut.status, 0);
  assert.equal(JSON.parse(readFileSync(out, 'utf8')).cut, undefined);
});
