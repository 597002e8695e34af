// A learner's change compiled by the page's server: run and stepped as natively, compile errors,
// links that carry a version, and a host that compiles nothing.
// Alone: ctest --test-dir build/web -R WebPage.Editing --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  servePage, SOURCE_DIR, scratch, native, open, until, type, enter, stepThrough, explainedAt,
  stepOnLine, sourceLines, quietServer,
} from './page-helper.mjs';

servePage('editing');

// A learner's version of rem-dups, compiled by the page's server: the terminal runs it as the
// same change compiled natively runs, and the step view steps it as the change's instrumented
// copy, built natively, records its steps.
const changedRemDups = () => sourceLines('array_input/rem_dups.cpp').join('\n')
  .replace('if (values[i] != lastKept)', 'if (values[i] == lastKept)');

function nativeVersion(source, input) {
  const folder = join(scratch, 'version');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, 'rem_dups.cpp');
  writeFileSync(file, source);
  const build = (out, extra, from) => {
    const built = spawnSync('c++', ['-std=c++20', '-O2', ...extra, '-o', join(folder, out), from]);
    assert.equal(built.status, 0, built.stderr.toString());
  };
  build('version', [], file);
  const copy = join(folder, 'stepped.cpp');
  const instrumented = spawnSync(process.env.STEPS_PYTHON ?? 'python3', [join(SOURCE_DIR, 'steps',
    'instrument.py'), file, copy, '--function', 'remDups']);
  assert.equal(instrumented.status, 0, instrumented.stderr.toString());
  build('stepped', ['-include', join(SOURCE_DIR, 'steps', 'steps.hpp')], copy);
  const ran = spawnSync(join(folder, 'version'), { input });
  const out = join(folder, 'steps.json');
  spawnSync(join(folder, 'stepped'), { input, env: { ...process.env, STEPS_OUT: out,
    STEPS_HEAD: '400', STEPS_TAIL_FROM: '-1' } });
  const recorded = JSON.parse(readFileSync(out, 'utf8'));
  return { out: [...ran.stdout], err: [...ran.stderr], status: ran.status,
    steps: recorded.steps.map((step) => [step.line, step.variables, step.array, step.holds]) };
}

test("a learner's change runs in the terminal and steps as the same change does natively", async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const source = changedRemDups();
  const started = Date.now();
  const compiled = await page.evaluate((text) => window.compile(text), source);
  assert.deepEqual(compiled, { ok: true, errors: [] });
  assert.match(await page.locator('#edit-status').textContent(), /^Compiled in [\d.]+ s: the terminal and the step view run your version\.$/);
  assert.equal(await page.locator('#version').textContent(), 'Your version, which the terminal and the step view run.');
  const input = '5 1 1 2 1 1\n';
  const natively = nativeVersion(source, input);
  await type(page, ['5 1 1 2 1 1', enter]);
  const ended = await until(page, 'the version has run', (s) => s.ended);
  assert.deepEqual([ended.out, ended.err, ended.status], [natively.out, natively.err, natively.status]);
  const shown = await stepThrough(page, input);
  assert.ok(Date.now() - started < 60000);
  assert.deepEqual(shown.map((step) => [step.line, step.variables, step.array, step.holds ?? -1]),
    natively.steps.map(([line, variables, array, holds]) => [line, variables, array, holds ?? -1]));
  // The line marked and quoted is the version's.
  const line = sourceLines('array_input/rem_dups.cpp').findIndex((text) =>
    text.includes('if (values[i] != lastKept)')) + 1;
  const at = stepOnLine(shown, line);
  assert.ok((await explainedAt(page, at)).includes('if (values[i] == lastKept)'));
  // And back to the program as written.
  await page.click('#edit-original');
  assert.equal(await page.locator('#version').textContent(), 'The program as written.');
  await type(page, ['5 1 1 2 1 1', enter]);
  const written = await until(page, 'the program has run', (s) => s.ended);
  assert.deepEqual([written.out, written.status], [native('rem-dups', input).out, 0]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a compile error shows at its line, Reset brings the program back, and a reload keeps the edit', async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const written = sourceLines('array_input/rem_dups.cpp');
  const line = written.findIndex((text) => text.includes('int kept = 1;')) + 1;
  const broken = written.join('\n').replace('int kept = 1;', 'int kept = 1');
  const compiled = await page.evaluate((text) => window.compile(text), broken);
  assert.equal(compiled.ok, false);
  assert.equal(compiled.errors[0].line, line);
  assert.match(await page.locator('#edit-status').textContent(), new RegExp(`line ${line}: expected ';'`));
  // The editor marks the line.
  const marked = page.locator('.cm-line:has(.cm-lintRange-error)');
  assert.equal(await marked.count(), 1);
  assert.equal(await marked.textContent(), written[line - 1].replace(';', ''));
  // The edit is kept over a reload, and Reset brings the program as written back.
  await page.reload();
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  assert.match(await page.locator('#edit-status').textContent(), /Your edit of this program is kept/);
  await page.click('#edit');
  await page.waitForSelector('.cm-content');
  assert.equal(await page.evaluate(() => window.editedText()), broken);
  await page.click('#edit-reset');
  assert.equal(await page.evaluate(() => window.editedText()), written.join('\n'));
  await page.reload();
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  assert.equal(await page.locator('#edit-status').textContent(), '');
  assert.deepEqual(errors, []);
  await page.close();
});

// A teacher's link: the address of a step of a version carries the version, which a new page
// puts in the editor, unrun until asked; a version too long for a link is left out, and Copy
// link says so.
test("a link carries a learner's version, which the page opens in the editor", async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const source = changedRemDups();
  assert.equal((await page.evaluate((text) => window.compile(text), source)).ok, true);
  await stepThrough(page, '3 1 1 2\n');
  const link = page.url();
  assert.match(link, /[?&]edit=[\w-]+/);
  const { page: other, errors: otherErrors } = await open('rem-dups');
  await other.goto(link);
  await other.waitForFunction(() => document.getElementById('edit-status').textContent
    .startsWith('This link brings'));
  assert.equal(await other.evaluate(() => window.editedText()), source);
  assert.equal(await other.locator('#version').textContent(), 'The program as written.');
  await other.click('#edit-run');
  await other.waitForFunction(() => document.getElementById('edit-status').textContent
    .startsWith('Compiled in'), null, { timeout: 60000 });
  await type(other, ['3 1 1 2', enter]);
  const ended = await until(other, 'the version has run', (s) => s.ended);
  assert.deepEqual(ended.out, nativeVersion(source, '3 1 1 2\n').out);
  // A version too long for a link: comments of random words do not compress.
  const long = source + '\n' + Array.from({ length: 2000 }, (_, i) =>
    `// ${Math.random().toString(36).slice(2)} ${i}`).join('\n') + '\n';
  assert.equal((await page.evaluate((text) => window.compile(text), long)).ok, true);
  assert.doesNotMatch(page.url(), /edit=/);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.click('#step-copy-link');
  await page.waitForFunction(() => document.getElementById('step-status').textContent !== '');
  assert.match(await page.locator('#step-status').textContent(), /your version is too long for a link/);
  assert.deepEqual([...errors, ...otherErrors], []);
  await other.close();
  await page.close();
});

test('a host that compiles nothing says what editing needs, and all else works', async () => {
  const quiet = await quietServer();
  try {
    const { page, errors } = await open('rem-dups', quiet.at);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    await page.click('#edit');
    await page.waitForFunction(() => document.getElementById('edit-status').textContent !== '');
    assert.match(await page.locator('#edit-status').textContent(), /^This host compiles nothing: editing needs the page served by node web\/serve\.mjs, with emscripten's em\+\+ on the same machine\./);
    const compiled = await page.evaluate((text) => window.compile(text), changedRemDups());
    assert.equal(compiled.ok, false);
    await page.locator('.xterm-helper-textarea').focus();
    await type(page, ['3 1 1 2', enter]);
    const ended = await until(page, 'the program has run', (s) => s.ended);
    assert.deepEqual(ended.out, native('rem-dups', '3 1 1 2\n').out);
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    quiet.end();
  }
});
