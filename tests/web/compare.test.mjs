// The sets of small inputs that the page compares a version with the program as written on,
// natively: each input that the step build runs in one process, main after main, gives what the
// program itself gives it in a run of its own, and a run that may never end is cut. NATIVE_DIR
// is the native build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { READS, runInput, setOf } from './native-compare.mjs';

const { NATIVE_DIR } = process.env;
const steps = (program) => join(NATIVE_DIR, 'tests', `${program}-steps`);
// The programs that read standard input run as themselves; the others' inputs go to their step
// builds, which are given main's values or run the operation on an array.

for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
  'vector-grid', 'name-echo', 'string-walk']) {
  test(`${program}: each input of the set gives what a run of its own gives`, () => {
    const set = setOf(steps(program));
    assert.ok(set.length > 0);
    const own = READS.has(program) ? join(NATIVE_DIR, program) : steps(program);
    for (const { input, ...inProcess } of set) {
      assert.deepEqual(inProcess, runInput(program, own, input), JSON.stringify(input).slice(0, 80));
    }
  });
}

// The edges of each program's input, and of what the page says the set holds
// (web/browser/compare.js): a count missing, below zero down to the least int, not a number or
// not backed by its values, and factorial-digits' every n from 2 to 3000.
const counts = ['', '-1\n', '-2147483648\n', 'x\n', '2\n1\n'];
const everyN = Array.from({ length: 2999 }, (_, at) => `1\n${at + 2}\n`);
const EDGES = {
  'rem-dups': [...counts, '0\n\n', '1\n1\n', '8\n3 3 3 3 3 3 3 3\n'],
  'last-occur': [...counts, '0\n\n0\n', '1\n1\n0\n', '1\n1\n4\n', '8\n1 1 1 1 1 1 1 1\n4\n'],
  'max-even-odd': ['-2 -5 -6'],
  'factorial-digits': ['', '-1\n', '1\n-2147483648\n', ...everyN, '1\n9242360\n'],
  'vector-grid': ['0 0'],
  'name-echo': ['', '\n', 'a', '\0\0\0\n', 'a'.repeat(65536), 'a'.repeat(65536) + 'a\n'],
};

test('the sets hold the inputs at their programs\' edges', () => {
  for (const [program, edges] of Object.entries(EDGES)) {
    const inputs = new Set(setOf(steps(program)).map((record) => record.input));
    for (const input of edges) {
      assert.ok(inputs.has(input), `${program}: ${JSON.stringify(input.slice(0, 16))}`);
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
