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

test('the sets hold the inputs at their programs\' edges', () => {
  const inputs = (program) => new Set(setOf(steps(program)).map((record) => record.input));
  const remDups = inputs('rem-dups');
  for (const input of ['', '-1\n', '0\n\n', '1\n1\n', '8\n3 3 3 3 3 3 3 3\n']) {
    assert.ok(remDups.has(input), JSON.stringify(input));
  }
  const lastOccur = inputs('last-occur');
  for (const input of ['0\n\n0\n', '1\n1\n0\n', '1\n1\n4\n', '8\n1 1 1 1 1 1 1 1\n4\n']) {
    assert.ok(lastOccur.has(input), JSON.stringify(input));
  }
  assert.ok(inputs('max-even-odd').has('-2 -5 -6'));
  assert.ok(inputs('factorial-digits').has('1\n9242360\n'));
  assert.ok(inputs('vector-grid').has('0 0'));
  const nameEcho = inputs('name-echo');
  for (const input of ['', '\n', 'a', '\0\0\0\n', 'a'.repeat(65536), 'a'.repeat(65536) + 'a\n']) {
    assert.ok(nameEcho.has(input), JSON.stringify(input.slice(0, 8)));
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
