// Compare with the original, Step both and the common mistakes, against the same comparison made
// natively, and versions that never end or take all their memory.
// Alone: ctest --test-dir build/web -R WebPage.Compare --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { firstDifference, inputRun } from './native-compare.mjs';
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
          .startsWith('Your version and the program as written part'));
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
        assert.equal(await page.locator('#version').textContent(), 'Your version, which the terminal and the step view run.');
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

// One mistake a program that is none of the common ones, typed in and compiled by the page's
// server: [the text, what it becomes].
const typedMistakes = {
  'rem-dups': ['for (int i = 1; i < count; ++i) {', 'for (int i = 2; i < count; ++i) {'],
  'last-occur': ['if (values[mid] > key) {', 'if (values[mid] >= key) {'],
  'left-rotate': ['values[i - 1] = values[i];', 'values[i] = values[i - 1];'],
  'max-even-odd': ['best = std::max(best, current);', 'best = current;'],
  'factorial-digits': ['for (long long i = 2; i <= n; ++i) {', 'for (long long i = 2; i <= n; i += 2) {'],
  'vector-grid': ['row.push_back(10);', 'row.push_back(column);'],
  'name-echo': ['for (bool first = true;; first = false) {', 'for (bool first = false;; first = false) {'],
  'string-walk': ['const char character = *position;', 'const char character = static_cast<char>(*position + 1);'],
};

test('a mistake typed in the editor is caught at its smallest differing input, and stepped beside the program at the first step where the runs part', async () => {
  for (const [program, [old, replacement]] of Object.entries(typedMistakes)) {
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
  assert.match(await page.locator('#compare-result').textContent(), /Your version gave no result within 2 s and was stopped: it may never end on this input\./);
  // Its two workers are gone; the terminal's runs the mistake, on an input where it ends.
  assert.ok(await workersLeft(page, 1) <= 1);
  await page.locator('.xterm-helper-textarea').focus();
  await type(page, ['1 5', enter, '3', enter]);
  const ended = await until(page, 'the terminal run ends', (s) => s.ended);
  assert.equal(text(ended.out), 'Enter the element you want to search:-1');
  await page.click('#compare-step');
  await page.waitForFunction(() => window.originalSteps().length > 0, null, { timeout: 60000 });
  assert.match(await page.locator('#step-note').textContent(), /Your version did not end on this input: its run was stopped after 4,194,304 steps\./);
  assert.notEqual(await page.evaluate(() => window.parting()), null);
  assert.deepEqual(await seriousViolations(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a version that takes all the memory it may is told so at the first input where it does, and the check goes on', async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const written = sourceLines(programFiles['rem-dups']).join('\n');
  const hoarding = written.replace('#include <string>\n', '#include <string>\n#include <vector>\n')
    .replace('    int kept = 1;\n', '    std::vector<std::vector<int>> hoard;\n' +
      '    while (hoard.size() < 1000) {\n        hoard.emplace_back(1 << 20, count);\n    }\n' +
      '    int kept = 1;\n');
  assert.deepEqual(await page.evaluate((t) => window.compile(t), hoarding), { ok: true, errors: [] });
  const result = await page.evaluate(() => window.compare());
  // The first input whose array has a value, where remDups gets past its test of the count.
  assert.equal(result.differs.input, '1\n1\n');
  assert.equal(result.differs.why, 'memory');
  assert.equal(result.differs.mine, 'rem-dups: not enough memory\n');
  assert.match(await page.locator('#compare-result').textContent(), /Your version ran out of memory there \(a step build may take 512 MB\) and wrote "rem-dups: not enough memory\\n"; the program as written writes "11 "\.$/);
  // The page goes on: the same check again.
  assert.equal((await page.evaluate(() => window.compare())).differs.why, 'memory');
  assert.deepEqual(errors, []);
  await page.close();
});

test("the guide's Try it of a common mistake opens the page at its first difference", async () => {
  const { page } = await open('factorial-digits');
  const [guide] = await Promise.all([page.context().waitForEvent('page'), page.locator('#guide a').click()]);
  await guide.waitForLoadState('load');
  const links = await guide.locator('a.try[href*="mistake="]').evaluateAll((all) => all.map((a) => a.getAttribute('href')));
  assert.equal(links.length, Object.values(mistakes).flat().length);
  await guide.locator('a.try[href*="mistake=sum-from-three#factorial-digits"]').click();
  await guide.waitForFunction(() => window.parting && window.parting() !== null, null, { timeout: 60000 });
  assert.match(await guide.locator('#compare-result').textContent(), /^Your version and the program as written part at input \d+, the first where they differ in the order of size \([\d.]+ s\): "1\\n5\\n"\. Your version writes "2\\n"; the program as written writes "3\\n"\.$/);
  assert.match(await guide.locator('#step-position').textContent(), /the first step where the two runs part$/);
  assert.equal(await guide.locator('#step-beside').isVisible(), true);
  await guide.close();
  await page.close();
});
