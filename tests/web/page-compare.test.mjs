// Compare with the original, Step both and the common mistakes, against the same comparison made
// natively, and versions that never end or take all their memory.
// Alone: ctest --test-dir build/web -R WebPage.Compare --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { firstDifference, inputRun, setOf } from './native-compare.mjs';
import {
  servePage, SOURCE_DIR, NATIVE_DIR, scratch, open, until, text, type, enter, close, nativeSteps,
  seriousViolations, workersLeft, sourceLines, quietServer,
} from './page-helper.mjs';

servePage('compare');

// Compare with the original, Step both and the common mistakes (compare.js): each against the
// same comparison made natively, one process an input (native-compare.mjs).
const { stepMain } = await import(pathToFileURL(join(SOURCE_DIR, 'steps', 'step-main.mjs')).href);
const { steppedOf } = await import(pathToFileURL(join(SOURCE_DIR, 'web', 'server', 'compile.mjs')).href);
const { MISTAKES: mistakes, withMistake } = await import(pathToFileURL(join(SOURCE_DIR, 'web',
  'build', 'mistakes.mjs')).href);
const programFiles = { 'rem-dups': 'array_input/rem_dups.cpp', 'last-occur': 'array_input/last_occur.cpp',
  'left-rotate': 'array_fixed/left_rotate.cpp', 'max-even-odd': 'array_fixed/max_even_odd.cpp',
  'factorial-digits': 'factorial/factorial_digits.cpp', 'vector-grid': 'demos/vector_grid.cpp',
  'name-echo': 'demos/name_echo.cpp', 'string-walk': 'demos/string_walk.cpp' };
const nativeStepBuild = (program) => join(NATIVE_DIR, 'tests', `${program}-steps`);

// A version's step build, natively, as the page's server builds it: its instrumented copy under
// the comparison's main.
function nativeVersionBuild(program, source) {
  const folder = join(scratch, 'versions', program);
  mkdirSync(folder, { recursive: true });
  const file = join(folder, programFiles[program].split('/')[1]);
  writeFileSync(file, source);
  const copy = join(folder, 'stepped.cpp');
  const instrumented = spawnSync(process.env.STEPS_PYTHON ?? 'python3', [join(SOURCE_DIR, 'steps',
    'instrument.py'), file, copy, ...steppedOf(program), '--rename', 'v0_']);
  assert.equal(instrumented.status, 0, instrumented.stderr.toString());
  writeFileSync(join(folder, 'main.cpp'), stepMain(program, 1));
  const exe = join(folder, 'steps');
  const built = spawnSync('c++', ['-std=c++20', '-O2', '-include', join(SOURCE_DIR, 'steps',
    'steps.hpp'), `-I${join(SOURCE_DIR, 'web')}`, `-I${join(SOURCE_DIR, 'steps')}`, '-Dmain=v0_main',
    copy, join(folder, 'main.cpp'), '-o', exe]);
  assert.equal(built.status, 0, built.stderr.toString());
  return exe;
}

// The steps that the native step build EXE, with ENV, records on INPUT of PROGRAM's set, as the
// view shows them.
function nativeStepsOfInput(program, input, exe) {
  const run = inputRun(program, input);
  return nativeSteps(program, run.stdin.toString('utf8'), -1, {}, run.env, exe);
}

// The position of the first step where two runs' steps part, or null.
function parting(a, b) {
  for (let at = 0; at < Math.max(a.length, b.length); at += 1) {
    if (at >= a.length) return a.length - 1;
    if (at >= b.length || !close(a[at], b[at])) return at;
  }
  return null;
}

test('each common mistake runs on a host that compiles nothing, and is caught at the first input where its native build parts from the program', async () => {
  const quiet = await quietServer();
  try {
    for (const [program, list] of Object.entries(mistakes)) {
      const { page, errors } = await open(program, quiet.at);
      await page.waitForFunction(() => document.querySelectorAll('#mistakes button').length > 0);
      assert.deepEqual(await page.locator('#mistakes button').allTextContents(), list.map((m) => m.name));
      if (program === 'rem-dups') {
        // Chosen from the keyboard, a mistake is compared, and the focus stays on its button.
        await page.locator('#mistakes button').first().focus();
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.getElementById('compare-result').textContent
          .startsWith('The common mistake and the program as written part'));
        assert.equal(await page.evaluate(() => document.activeElement.dataset.mistake), list[0].id);
      }
      for (const [at, mistake] of list.entries()) {
        const result = await page.evaluate((id) => window.chooseMistake(id)
          .then(({ tried, differs }) => ({ tried, differs })), mistake.id);
        const expected = firstDifference(program, { exe: nativeStepBuild(program) },
          { exe: nativeStepBuild(program), env: { STEPS_VARIANT: String(at + 1) } });
        const where = `${program}: ${mistake.id}`;
        assert.ok(expected, where);
        assert.equal(result.differs.input, expected.input, where);
        assert.equal(result.tried, expected.at + 1, where);
        assert.equal(result.differs.original, expected.original.out + expected.original.err, where);
        if (expected.mine.status === null) {
          assert.equal(result.differs.why, 'time', where);
        } else {
          assert.equal(result.differs.mine, expected.mine.out + expected.mine.err, where);
        }
        // The mistake is in the editor, and the terminal runs it.
        const made = withMistake(sourceLines(programFiles[program]).join('\n'), mistake);
        assert.equal(await page.evaluate(() => window.editedText()), made, where);
        assert.equal(await page.locator('#version').textContent(), 'The common mistake, which the terminal and the step view run.');
        if (program === 'left-rotate') {
          const ended = await until(page, 'the mistake has run', (s) => s.ended);
          const natively = spawnSync(nativeStepBuild(program), { env: { ...process.env,
            STEPS_VARIANT: String(at + 1) } });
          assert.equal(text(ended.out), natively.stdout.toString('latin1'), where);
        }
      }
      assert.deepEqual(errors, []);
      await page.close();
    }
  } finally {
    quiet.end();
  }
});

// Mistakes that are none of the common ones, typed in and compiled by the page's server, one
// or more a program: [the program, the text, what it becomes].
const typedMistakes = [
  ['rem-dups', 'for (int i = 1; i < count; ++i) {', 'for (int i = 2; i < count; ++i) {'],
  ['last-occur', 'if (values[mid] > key) {', 'if (values[mid] >= key) {'],
  ['left-rotate', 'values[i - 1] = values[i];', 'values[i] = values[i - 1];'],
  // What an operation run on an array writes is what main would write before its result.
  ['left-rotate', 'values[i - 1] = values[i];', 'values[i - 1] = values[i];\n        std::cout << i;'],
  ['max-even-odd', 'best = std::max(best, current);', 'best = current;'],
  ['factorial-digits', 'for (long long i = 2; i <= n; ++i) {', 'for (long long i = 2; i <= n; i += 2) {'],
  ['vector-grid', 'row.push_back(10);', 'row.push_back(column);'],
  ['name-echo', 'for (bool first = true;; first = false) {', 'for (bool first = false;; first = false) {'],
  ['string-walk', 'const char character = *position;', 'const char character = static_cast<char>(*position + 1);'],
];

test('a mistake typed in the editor is caught at its smallest differing input, and stepped beside the program at the first step where the runs part', async () => {
  for (const [program, old, replacement] of typedMistakes) {
    const { page, errors } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    const written = sourceLines(programFiles[program]).join('\n');
    assert.equal(written.split(old).length, 2, `${program}: the change is made once`);
    const source = written.split(old).join(replacement);
    assert.deepEqual(await page.evaluate((t) => window.compile(t), source), { ok: true, errors: [] });
    const result = await page.evaluate(() => window.compare());
    const exe = nativeVersionBuild(program, source);
    const expected = firstDifference(program, { exe: nativeStepBuild(program) }, { exe });
    assert.equal(result.differs.input, expected.input, program);
    assert.equal(result.tried, expected.at + 1, program);
    assert.equal(result.differs.mine, expected.mine.out + expected.mine.err, program);
    await page.click('#compare-step');
    await page.waitForFunction(() => window.originalSteps().length > 0, null, { timeout: 60000 });
    const mine = await page.evaluate(() => window.steps());
    const original = await page.evaluate(() => window.originalSteps());
    const mineNatively = nativeStepsOfInput(program, expected.input, exe).steps;
    const originalNatively = nativeStepsOfInput(program, expected.input, nativeStepBuild(program)).steps;
    assert.equal(mine.length, mineNatively.length, program);
    assert.ok(mine.every((step, at) => close(step, mineNatively[at])), `${program}: your version's steps`);
    assert.equal(original.length, originalNatively.length, program);
    assert.ok(original.every((step, at) => close(step, originalNatively[at])), `${program}: the original's steps`);
    const parted = parting(mineNatively, originalNatively);
    assert.notEqual(parted, null, program);
    assert.equal(await page.evaluate(() => window.parting()), parted, program);
    // The view opens there, marked in both, each at its own line.
    assert.match(await page.locator('#step-position').textContent(), new RegExp(`^Step ${parted + 1} of ${mine.length}: the first step where the two runs part$`));
    assert.equal(await page.locator('#mine-title').textContent(), 'Your version', program);
    assert.match(await page.locator('#original-position').textContent(), new RegExp(`^Step ${parted + 1} of ${original.length}$`));
    assert.match(await page.locator('#original-explain').textContent(), new RegExp(`^Line ${original[parted]?.line ?? '\\d+'}, in `));
    assert.equal(await page.locator('#current-line').getAttribute('data-line'), String(mine[parted].line));
    // One set of controls moves both.
    await page.click('#step-first');
    assert.match(await page.locator('#original-position').textContent(), /^Step 1 of /);
    await page.click('#step-to-parting');
    assert.match(await page.locator('#step-position').textContent(), /the first step where the two runs part$/);
    if (mine.length !== original.length) {
      assert.match(await page.locator('#step-note').textContent(), /the steps are lined up by the order in which they ran/);
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a version that never ends on an input is reported and stopped, the page goes on, and its steps are cut', { timeout: 120000 }, async () => {
  const { page, errors } = await open('last-occur');
  await page.waitForFunction(() => document.querySelectorAll('#mistakes button').length > 0);
  const started = Date.now();
  const result = await page.evaluate(() => window.chooseMistake('low-to-mid')
    .then(({ tried, differs }) => ({ tried, differs })));
  assert.equal(result.differs.why, 'time');
  assert.ok(Date.now() - started < 30000);
  assert.match(await page.locator('#compare-result').textContent(), /^The common mistake and the program as written part .* The common mistake gave no result within 2 s and was stopped: it may never end on this input\./s);
  // Its two workers are gone; the terminal's runs the mistake, on an input where it ends.
  assert.ok(await workersLeft(page, 1) <= 1);
  await page.locator('.xterm-helper-textarea').focus();
  await type(page, ['1 5', enter, '3', enter]);
  const ended = await until(page, 'the terminal run ends', (s) => s.ended);
  assert.equal(text(ended.out), 'Enter the element you want to search:-1');
  await page.click('#compare-step');
  await page.waitForFunction(() => window.originalSteps().length > 0, null, { timeout: 60000 });
  assert.match(await page.locator('#step-note').textContent(), /The common mistake did not end on this input: its run was stopped after 4,194,304 steps\. .*Beside the common mistake's run, the program as written on the same input\./s);
  assert.equal(await page.locator('#mine-title').textContent(), 'The common mistake');
  assert.notEqual(await page.evaluate(() => window.parting()), null);
  assert.deepEqual(await seriousViolations(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

// One version of rem-dups for every outcome of a comparison, so that one compile serves them
// all: OUTCOME, in its environment, names what it does differently on an array of 3 values (the
// small inputs) or, with "-random" after it, of more than 8 (the random ones), and nothing
// otherwise. "slow" spins for a quarter of a second or so on each of the first two such arrays,
// far longer than the program as written takes and far less than the 2 s floor of the patience,
// and gives the right result: by a count, as a page runs no version that reads a clock.
const outcomeVersion = (written) => written
  .replace('#include <cctype>\n', '#include <cctype>\n#include <vector>\n')
  .replace('    std::cout << remDups(values, *count);\n', `
    const char *named = std::getenv("OUTCOME");
    const std::string outcome = named != nullptr ? named : "";
    const bool acts = outcome.ends_with("-random") ? *count > 8 : *count == 3;
    static int slowed = 0;
    if (acts && outcome == "slow" && slowed < 2) {
        ++slowed;
        for (volatile long spun = 0; spun < 100000000; spun = spun + 1) {
        }
    }
    for (volatile bool on = acts && outcome == "hang"; on;) {
        remDups(values, *count);
    }
    if (acts && outcome == "exit") {
        std::exit(4);
    }
    if (acts && outcome == "abort") {
        std::abort();
    }
    if (acts && outcome == "memory") {
        std::vector<std::vector<int>> hoard;
        while (hoard.size() < 1000) {
            hoard.emplace_back(1 << 20, *count);
        }
    }
    if (acts && outcome == "error") {
        std::cerr << "rem-dups: three values\\n";
    }
    if (acts && outcome == "printf") {
        std::printf("%d", remDups(values, *count));
    }
    if (acts && outcome == "scanf") {
        int more = 0;
        if (std::scanf("%d", &more) == 1) {
            return 5;
        }
    }
    if (acts && outcome == "perror") {
        std::perror("rem-dups");
    }
    std::cout << remDups(values, *count) + (acts && outcome.starts_with("output") ? 1 : 0);
`)
  .replace('    return flushOutput() ? 0 : 1;\n}', '    return flushOutput() ? (acts && outcome == "status" ? 3 : 0) : 1;\n}');

// A comparison with ENV, or 'no verdict' where it has none in 60 s.
const compared = (page, env) => page.evaluate((more) => Promise.race([window.compare(more),
  new Promise((done) => setTimeout(() => done('no verdict'), 60000))]), env);

// Each outcome: the input where the version parts, 'three' (the first array of 3 values) or
// 'random' (the first random array of more than 8), or none; why; and the words that tell it,
// which end with what the program as written writes there, THREE.
const told = (...parts) => new RegExp(parts.join(''));
const three = '"1(-2147483648 ){3}"';
const OUTCOMES = [
  { outcome: 'same', at: null,
    words: told('^All 1,296 small inputs and 500 random ones of up to 1,000 values give the ',
      'same result as the program as written \\([\\d.]+ s\\)\\. The small ones: every sorted ',
      'array of up to 8 values from -2147483648, -1, 0, 1 and 2147483647, .*\\. The random ',
      'ones, the same at every check: sorted arrays of 1 to 1,000 values .*\\. A check on ',
      'inputs is not a proof') },
  { outcome: 'slow', at: null, slow: true, words: /^All 1,296 small inputs and 500 random ones/ },
  { outcome: 'output', at: 'three', why: 'output',
    words: told(' Your version writes "2(-2147483648 ){3}" to standard output; the program as ',
      `written writes ${three}\\.$`) },
  { outcome: 'error', at: 'three', why: 'error',
    words: told(` Both write ${three} to standard output, but to standard error your version `,
      'writes "rem-dups: three values\\\\n" and the program as written ""\\.$') },
  { outcome: 'status', at: 'three', why: 'status',
    words: told(` Both write ${three}, but your version ends with exit status 3 and the program `,
      'as written with 0\\.$') },
  { outcome: 'hang', at: 'three', why: 'time', slow: true,
    words: told(' Your version gave no result within 2 s and was stopped: it may never end on ',
      `this input\\. The program as written writes ${three}\\.$`) },
  { outcome: 'exit', at: 'three', why: 'ended',
    words: told(' Your version ended the whole run there, with exit status 4\\. The program as ',
      `written writes ${three}\\. Every input runs in one run of each build, so a version that `,
      'ends it, as exit\\(\\) and abort\\(\\) do, can be compared no further\\.$') },
  { outcome: 'abort', at: 'three', why: 'ended',
    words: told(' Your version ended the whole run there, with exit status 134, which a run ',
      `that aborts or crashes ends with\\. The program as written writes ${three}\\. Every `,
      'input runs in one run of each build') },
  { outcome: 'memory', at: 'three', why: 'memory',
    words: told(' Your version ran out of memory there \\(a step build may take 512 MB\\) and ',
      'wrote "rem-dups: not enough memory\\\\n"; the program as written writes ',
      `${three}\\.$`) },
  { outcome: 'output-random', at: 'random', why: 'output', words: /Your version writes "\d+/ },
  // Past the streams that the comparison gives main: it compares the inputs before, no more.
  { outcome: 'printf', at: 'three', bypass: true,
    words: told(' input tried: there your version writes to standard output without ',
      'std::cout, as printf and puts do, and the comparison sees only what goes through ',
      'std::cin, std::cout and std::cerr\\. The terminal runs it as it is\\. It agrees with ',
      'the program as written on the [\\d,]+ inputs before\\.$') },
  { outcome: 'scanf', at: 'three', bypass: true,
    words: / there your version reads standard input without std::cin, as scanf and getchar do, / },
  { outcome: 'perror', at: 'three', bypass: true,
    words: / there your version writes to standard error without std::cerr, as perror and /, },
];

test('each outcome of a comparison is told at the input where the version parts, by its ordinal and in its words', { timeout: 600000 }, async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const written = sourceLines(programFiles['rem-dups']).join('\n');
  const source = outcomeVersion(written);
  assert.equal(source.split('OUTCOME').length, 2, 'the version is made');
  assert.match(source, /outcome == "status" \? 3 : 0/);
  assert.deepEqual(await page.evaluate((t) => window.compile(t), source), { ok: true, errors: [] });
  const set = setOf(nativeStepBuild('rem-dups'));
  const smallCount = set.filter((record) => !record.random).length;
  const places = {
    three: set.findIndex((record) => record.input.startsWith('3\n') && record.status === 0),
    random: set.findIndex((record) => record.random && Number(record.input.split('\n')[0]) > 8),
  };
  assert.ok(places.three > 0 && places.random > smallCount);
  for (const { outcome, at, why, words, slow, bypass } of OUTCOMES) {
    const started = Date.now();
    const result = await compared(page, { OUTCOME: outcome });
    const seconds = (Date.now() - started) / 1000;
    const told = await page.locator('#compare-result').textContent();
    assert.notEqual(result, 'no verdict', outcome);
    assert.match(told, words, outcome);
    if (bypass) {
      assert.deepEqual([result.differs, result.tried], [null, places[at]], outcome);
      assert.ok(told.startsWith(`The comparison stops at the ` +
        `${await page.evaluate((n) => ordinal(n), places[at] + 1)} input tried: `), told);
      assert.ok(told.endsWith(` on the ${places[at].toLocaleString('en')} inputs before.`), told);
      assert.equal(await page.locator('#compare-step').isVisible(), false, outcome);
      continue;
    }
    if (at === null) {
      assert.equal(result.differs, null, outcome);
      assert.deepEqual([result.tried, result.small, result.random],
        [set.length, smallCount, set.length - smallCount], outcome);
      // The slow version, far slower than the program as written on two inputs, was not
      // stopped (differs is null).
      continue;
    }
    const place = places[at];
    assert.equal(result.differs.why, why, outcome);
    assert.equal(result.differs.input, set[place].input, outcome);
    assert.equal(result.tried, place + 1, outcome);
    assert.equal(result.differs.original, set[place].out + set[place].err, outcome);
    assert.equal(result.differs.random, at === 'random', outcome);
    const ordinal = await page.evaluate((n) => ordinal(n), place + 1);
    const typed = set[place].input.replace(/\n$/, '');
    assert.ok(told.startsWith(at === 'random' ?
      `Your version and the program as written agree on all ${smallCount.toLocaleString('en')} ` +
        `small inputs and part at the ${ordinal} input tried, the ` +
        `${await page.evaluate((n) => ordinal(n), place + 1 - smallCount)} of the random ones, ` +
        'which grow in size (' :
      `Your version and the program as written part at the ${ordinal} input tried, the first ` +
        'where they differ in the order of size ('), `${outcome}: ${told.slice(0, 200)}`);
    // The input as it is typed, a line a line, cut where a line is long.
    assert.equal(await page.locator('#compare-result .typed-input').textContent(),
      typed.split('\n').map((line) => (line.length > 160 ? line.slice(0, 160) + '…' : line))
        .join('\n'), outcome);
    // A version that never ends is given up on after 2 s at that input, not before.
    if (slow) assert.ok(seconds >= 2 && seconds < 15, `${outcome}: ${seconds} s`);
    assert.equal(await page.locator('#compare-step').isVisible(), true, outcome);
  }
  // A second comparison started while one goes on stops the first, and leaves no worker of it.
  await page.evaluate(() => {
    window.first = window.compare({ OUTCOME: 'hang' });
  });
  await page.waitForTimeout(1000);
  const second = await compared(page, { OUTCOME: 'output' });
  assert.equal(second.tried, places.three + 1);
  assert.ok(await workersLeft(page, 1) <= 1, 'a worker of the first comparison is left');
  assert.equal((await page.evaluate(() => Promise.race([window.first,
    new Promise((done) => setTimeout(() => done('not stopped'), 5000))]))).stopped, true);
  assert.match(await page.locator('#compare-result').textContent(),
    told(`to standard output; the program as written writes ${three}\\.$`));
  // The version that aborts ends its worker with emscripten's RuntimeError, which the browser
  // may report as uncaught in that worker, whatever the page does with it.
  assert.deepEqual(errors.filter((error) => !/^Aborted\(\)/.test(error.message)), []);
  await page.close();
});

test('a version is given up on after 2 s and three times what the program as written took, from its own last answer; and the ordinals', async () => {
  const { page } = await open('rem-dups');
  // Each row: the times of mine's answers and of the original's, the starts, the time now, and
  // whether mine is given up on at the input it is at.
  const ROWS = [
    // The program as written took 10 ms on input 2: 2 s from mine's last answer.
    [{ at: [100, 200], started: 0 }, { at: [50, 60, 70], started: 0 }, 2150, false],
    [{ at: [100, 200], started: 0 }, { at: [50, 60, 70], started: 0 }, 2250, true],
    // It took 1 s: three times as long, 3 s.
    [{ at: [100, 200], started: 0 }, { at: [50, 60, 1060], started: 0 }, 3100, false],
    [{ at: [100, 200], started: 0 }, { at: [50, 60, 1060], started: 0 }, 3300, true],
    // Slow but within its patience on each input: 1.5 s each since the start, 4.6 s in all.
    [{ at: [1500, 3000, 4500], started: 0 }, { at: [5, 6, 7, 8], started: 0 }, 4600, false],
    // The program as written has not answered the input yet, or mine has ended.
    [{ at: [100, 200], started: 0 }, { at: [50, 60], started: 0 }, 60000, false],
    [{ at: [100], started: 0, done: { status: 4 } }, { at: [50, 60], started: 0 }, 60000, false],
    // The first input: both also load their builds, which the original's time takes in.
    [{ at: [], started: 0 }, { at: [500], started: 0 }, 2400, false],
    [{ at: [], started: 0 }, { at: [500], started: 0 }, 2600, true],
  ];
  for (const [mine, original, now, expected] of ROWS) {
    assert.equal(await page.evaluate(([a, b, t]) => givesUp(a, b, t), [mine, original, now]),
      expected, JSON.stringify([mine, original, now]));
  }
  const ORDINALS = [[1, '1st'], [2, '2nd'], [3, '3rd'], [4, '4th'], [10, '10th'], [11, '11th'],
    [12, '12th'], [13, '13th'], [21, '21st'], [22, '22nd'], [23, '23rd'], [101, '101st'],
    [111, '111th'], [112, '112th'], [1002, '1,002nd'], [1013, '1,013th']];
  for (const [n, shown] of ORDINALS) {
    assert.equal(await page.evaluate((k) => ordinal(k), n), shown);
  }
  await page.close();
});

// A program whose main holds its own array is compared through its operation, and the verdict
// says that the rest of main is not.
test('an agreement through the operation says what it does not cover', async () => {
  for (const [program, words] of [['left-rotate', / Each array is given to leftRotateby1, and its result is written as main writes it: the rest of main is not compared, and the terminal shows what your version's main writes\. A check on inputs is not a proof/],
    ['max-even-odd', / Each array is given to maxEvenOdd, /], ['rem-dups', null]]) {
    const { page } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    assert.equal((await compared(page, {})).differs, null, program);
    const told = await page.locator('#compare-result').textContent();
    if (words) assert.match(told, words, program);
    else assert.doesNotMatch(told, /is given to/, program);
    await page.close();
  }
});

test("the guide's Try it of a common mistake opens the page at its first difference", async () => {
  const { page } = await open('factorial-digits');
  const [guide] = await Promise.all([page.context().waitForEvent('page'), page.locator('#guide a').click()]);
  await guide.waitForLoadState('load');
  const links = await guide.locator('a.try[href*="mistake="]').evaluateAll((all) => all.map((a) => a.getAttribute('href')));
  assert.equal(links.length, Object.values(mistakes).flat().length);
  await guide.locator('a.try[href*="mistake=sum-from-three#factorial-digits"]').click();
  await guide.waitForFunction(() => window.parting && window.parting() !== null, null, { timeout: 60000 });
  assert.match(await guide.locator('#compare-result').textContent(), /^The common mistake and the program as written part at the 10th input tried, the first where they differ in the order of size \([\d.]+ s\)\. The input: 1\n5 The common mistake writes "2\\n" to standard output; the program as written writes "3\\n"\.$/);
  assert.match(await guide.locator('#step-position').textContent(), /the first step where the two runs part$/);
  assert.equal(await guide.locator('#step-beside').isVisible(), true);
  await guide.close();
  await page.close();
});

// Versions of rem-dups that part from the program in one way each, compiled by the page's
// server: [what, the changes, the position of the step where Step both opens (counted from 0),
// what the note says there (or, from the two runs' steps, the words it must match), and the
// variable and the cell marked in both panels and the value returned that each panel's
// explanation tells].
const partedVersions = [
  ['a comment taken out and the loop one short',
    [['    // The value at kept - 1, held in a variable so the loop need not reload what it just ' +
      'stored.\n', ''], ['i < count; ++i', 'i < count - 1; ++i']], 4,
    /They part at step 5, which the view opens at: here your version skips the loop where the program as written enters it: your version's test `i < count - 1` fails where the program's `i < count` holds, with i = 1 and count = 2\./,
    {}],
  ['lines added above the operation, and kept counted from 0',
    [['int remDups(', '#include <vector>\n\n// Counts from 0.\nint remDups('],
      ['int kept = 1;', 'int kept = 0;']], 2,
    /They part at step 3, which the view opens at: here your version's `kept` is 0 where the program's is 1\./,
    { variable: 'kept' }],
  ['a value copied one too high',
    [['values[kept] = lastKept;', 'values[kept] = lastKept + 1;']], 8,
    (mine, original) => new RegExp('They part at step 9, which the view opens at: here ' +
      `position 1 of your version's array holds ${mine[8].array[1]} where the program's holds ` +
      `${original[8].array[1]}\\.`),
    { cell: '1' }],
  ['only the value returned',
    [['    return kept;\n}', '    return kept + 1;\n}']], 5,
    /They part at step 6, which the view opens at: here your version returns 2 where the program as written returns 1\./,
    { returned: ['Returns 2.', 'Returns 1.'] }],
  ['a run that ends early',
    [['    if (count <= 0) {', '    if (count <= 1) {']], 1,
    /They part at step 2, which the view opens at: after line 20, `if \(count <= 1\) \{`, your version goes on at line 21, `return 0;`, where the program as written goes on at line 23, `int kept = 1;`\. Your version takes 2 steps and the program as written 6: the steps are lined up by the order in which they ran/,
    {}],
];

test('Step both opens where the two runs\' statements or states part, says what differs there and marks it in both', async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const written = sourceLines(programFiles['rem-dups']).join('\n');
  for (const [what, changes, at, words, marked] of partedVersions) {
    let source = written;
    for (const [old, replacement] of changes) {
      assert.equal(source.split(old).length, 2, `${what}: ${old}`);
      source = source.split(old).join(replacement);
    }
    assert.deepEqual(await page.evaluate((t) => window.compile(t), source),
      { ok: true, errors: [] }, what);
    assert.notEqual((await page.evaluate(() => window.compare())).differs, null, what);
    await page.click('#compare-step');
    await page.waitForFunction(() => window.originalSteps().length > 0, null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.parting()), at, what);
    const mine = await page.evaluate(() => window.steps());
    const original = await page.evaluate(() => window.originalSteps());
    assert.equal(await page.locator('#step-position').textContent(),
      `Step ${at + 1} of ${mine.length}: the first step where the two runs part`, what);
    assert.match(await page.locator('#step-note').textContent(),
      typeof words === 'function' ? words(mine, original) : words, what);
    const marks = (panel) => page.evaluate((id) => ({
      variables: [...document.querySelectorAll(`#${id}-variables tr.parting`)]
        .map((row) => row.cells[0].textContent),
      cells: [...document.querySelectorAll(`#${id}-picture rect.parting`)]
        .map((rect) => rect.nextElementSibling.nextElementSibling.textContent),
      returned: [...document.querySelectorAll(`#${id}-explain .parting`)].map((s) => s.textContent),
    }), panel);
    for (const [panel, side] of [['step', 0], ['original', 1]]) {
      assert.deepEqual(await marks(panel), {
        variables: marked.variable ? [marked.variable] : [],
        cells: marked.cell ? [marked.cell] : [],
        returned: marked.returned ? [marked.returned[side]] : [],
      }, `${what}: ${panel}`);
    }
    // The marks are the parting step's: a step on, none.
    if (at + 1 < mine.length) {
      await page.click('#step-next');
      assert.equal(await page.locator('#step-view .parting').count(), 0, what);
    }
  }
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.click('#step-to-parting');
  await page.locator('#step-view').screenshot({ path: join(scratch, 'step-both-parted.png') });
  assert.deepEqual(errors, []);
  await page.close();
});
