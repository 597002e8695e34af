// The page's comparison of a version with the program as written, done again natively and one
// process an input: each input of a program's set, as its native step build lists it
// (STEPS_COMPARE), run on its own by a native build, and the first input where two builds part.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The programs whose set is standard input's bytes; vector-grid and string-walk are given main's
// values, and left-rotate and max-even-odd run their operation on an array (STEPS_DATA).
export const READS = new Set(['rem-dups', 'last-occur', 'factorial-digits', 'name-echo']);

// PROGRAM's set, { input, status, out, err } each, as the step build EXE runs it with ENV; each
// string's characters are its bytes.
export function setOf(exe, env = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'compare-'));
  try {
    const file = join(folder, 'set.json');
    const ran = spawnSync(exe, { env: { ...process.env, ...env, STEPS_COMPARE: file },
      timeout: 120000 });
    if (ran.status !== 0) throw new Error(`${exe}: exit status ${ran.status}: ${ran.stderr}`);
    return readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// How a run takes INPUT of PROGRAM's set: { stdin, env }, standard input's bytes and the
// environment that gives main its values or has the operation run on the array.
export function inputRun(program, input) {
  const bytes = Buffer.from(input, 'latin1');
  if (program === 'vector-grid') {
    const [rowCount, columnCount] = input.split(' ');
    return { stdin: Buffer.alloc(0),
      env: { STEPS_GIVEN_rowCount: rowCount, STEPS_GIVEN_columnCount: columnCount } };
  }
  if (program === 'string-walk') {
    return { stdin: Buffer.alloc(0), env: { STEPS_GIVEN_text: bytes.toString('utf8') } };
  }
  return { stdin: bytes, env: READS.has(program) ? {} : { STEPS_DATA: '1' } };
}

// What EXE gives INPUT of PROGRAM's set, run by itself: { status, out, err }, status null where
// it did not end within TIMEOUT ms. A console program reads the input; a step build is given it
// as its kind of input wants.
export function runInput(program, exe, input, env = {}, timeout = 10000) {
  const { stdin, env: more } = inputRun(program, input);
  const ran = spawnSync(exe, { input: stdin, env: { ...process.env, ...env, ...more }, timeout,
    maxBuffer: 1 << 24 });
  return { status: ran.error || ran.signal ? null : ran.status,
    out: ran.stdout.toString('latin1'), err: ran.stderr.toString('latin1') };
}

// The first input of PROGRAM's set, listed by the step build ORIGINAL, where the builds ORIGINAL
// and VERSION, { exe, env } each, part, as { at, input }, or null where they agree on all.
export function firstDifference(program, original, version) {
  const inputs = setOf(original.exe, original.env);
  for (let at = 0; at < inputs.length; at += 1) {
    const { input } = inputs[at];
    const a = runInput(program, original.exe, input, original.env);
    const b = runInput(program, version.exe, input, version.env, 2000);
    if (a.status !== b.status || a.out !== b.out || a.err !== b.err) {
      return { at, input, mine: b, original: a };
    }
  }
  return null;
}
