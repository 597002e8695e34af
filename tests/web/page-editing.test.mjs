// A learner's change compiled by the page's server: run and stepped as natively, compile errors,
// links that carry a version, and a host that compiles nothing.
// Alone: ctest --test-dir build/web -R WebPage.Editing --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  servePage, address, browser, SOURCE_DIR, scratch, native, open, until, type, enter,
  stepThrough, explainedAt, stepOnLine, sourceLines, quietServer,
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
  // Reset asks before it puts the program in place of the edit.
  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#edit-reset');
  assert.equal(await page.evaluate(() => window.editedText()), written.join('\n'));
  await page.reload();
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  assert.equal(await page.locator('#edit-status').textContent(), '');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a warning is marked at its line, told, and the version still runs', async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const written = sourceLines('array_input/rem_dups.cpp');
  const line = written.findIndex((text) => text.includes('if (values[i] != lastKept)')) + 1;
  const source = written.join('\n').replace('if (values[i] != lastKept)',
    'if (values[i] = lastKept)');
  assert.equal((await page.evaluate((text) => window.compile(text), source)).ok, true);
  assert.match(await page.locator('#edit-status').textContent(), new RegExp(`^Compiled in [\\d.]+ s, with a warning at line ${line}: using the result of an assignment as a condition without parentheses \\[-Wparentheses\\]: the terminal and the step view run your version\\.$`));
  await page.click('#edit');
  const marked = page.locator('.cm-line:has(.cm-lintRange-warning)');
  assert.equal(await marked.count(), 1);
  assert.equal(await marked.textContent(), written[line - 1].replace('!=', '='));
  assert.equal(await page.locator('.cm-lintRange-error').count(), 0);
  await page.locator('.xterm-helper-textarea').focus();
  await type(page, ['3 1 1 2', enter]);
  const ended = await until(page, 'the version has run', (s) => s.ended);
  assert.deepEqual(ended.out, nativeVersion(source, '3 1 1 2\n').out);
  assert.deepEqual(errors, []);
  await page.close();
});

// A teacher's link: the address of a step of a version carries the version, which a new page
// compiles and opens at that step of the version's run, in the editor apart from the edit kept
// there; a version too long for a link is left out, and Copy link says so, as it says that an
// edit not yet run is not in the link.
test("a link carries a learner's version, which the page opens at the version's step", async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const source = changedRemDups();
  assert.equal((await page.evaluate((text) => window.compile(text), source)).ok, true);
  const input = '3 1 1 2\n';
  await stepThrough(page, input);
  for (let at = 0; at < 4; at += 1) await page.click('#step-next');
  const link = page.url();
  assert.match(link, /[?&]edit=[\w-]+/);
  assert.match(link, /[?&]step=5\b/);
  const { page: other, errors: otherErrors } = await open('rem-dups');
  // An edit of the learner's own, kept in the other page's browser before the link opens.
  const own = sourceLines('array_input/rem_dups.cpp').join('\n') + '\n// mine\n';
  await other.evaluate((text) => localStorage.setItem('edit:rem-dups', text), own);
  await other.goto(link);
  await other.waitForFunction(() => document.getElementById('step-position').textContent
    .startsWith('Step 5 of'), null, { timeout: 90000 });
  assert.equal(await other.locator('#version').textContent(),
    'The link\'s version, which the terminal and the step view run.');
  assert.match(await other.locator('#edit-status').textContent(),
    /^Compiled in [\d.]+ s: the terminal and the step view run the link's version\.$/);
  const natively = nativeVersion(source, input);
  assert.deepEqual((await other.evaluate(() => window.steps())).map((step) =>
    [step.line, step.variables, step.array, step.holds ?? -1]), natively.steps.map(
    ([line, variables, array, holds]) => [line, variables, array, holds ?? -1]));
  assert.equal(await other.evaluate(() => window.editedText()), source);
  assert.equal(await other.evaluate(() => localStorage.getItem('edit:rem-dups')), own);
  await other.click('#edit-mine');
  assert.equal(await other.evaluate(() => window.editedText()), own);
  // An edit not yet run is not what a link brings, and Copy link says so.
  await other.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await other.click('#step-copy-link');
  // Copy link's own word, not the one before it.
  await other.waitForFunction(() =>
    /^The link/.test(document.getElementById('step-status').textContent));
  assert.match(await other.locator('#step-status').textContent(),
    /Your edit is not in it, as it has not been run/);
  await other.locator('.xterm-helper-textarea').focus();
  await type(other, ['3 1 1 2', enter]);
  const ended = await until(other, 'the program has run', (s) => s.ended);
  assert.deepEqual(ended.out, native('rem-dups', input).out);
  // A version too long for a link: comments of random words do not compress.
  const long = source + '\n' + Array.from({ length: 2000 }, (_, i) =>
    `// ${Math.random().toString(36).slice(2)} ${i}`).join('\n') + '\n';
  assert.equal((await page.evaluate((text) => window.compile(text), long)).ok, true);
  assert.doesNotMatch(page.url(), /edit=/);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.click('#step-copy-link');
  // Copy link's own word, not the one before it.
  await page.waitForFunction(() =>
    /^The link/.test(document.getElementById('step-status').textContent));
  assert.match(await page.locator('#step-status').textContent(), /your version is too long for a link/);
  // A browser with no edit of its own is not told that its edit is back.
  const fresh = await browser.newContext();
  const { page: third, errors: thirdErrors } = await open('rem-dups', address, fresh);
  await third.goto(link);
  await third.waitForFunction(() => document.getElementById('step-position').textContent
    .startsWith('Step 5 of'), null, { timeout: 90000 });
  await third.click('#edit-mine');
  assert.equal(await third.locator('#edit-status').textContent(), 'The program as written is ' +
    'back in the editor, which the terminal and the step view run.');
  assert.equal(await third.evaluate(() => window.editedText()),
    sourceLines('array_input/rem_dups.cpp').join('\n'));
  assert.deepEqual([...errors, ...otherErrors, ...thirdErrors], []);
  await fresh.close();
  await other.close();
  await page.close();
});

// What the learner wrote, against everything that could replace it: a common mistake and a
// link's version are shown apart from the edit, read-only, with the edit and the version on
// show one click back; Edit this version and Reset ask before they replace an edit; and a link
// whose version inflates past 64 KiB is not opened and sends nothing.
test('nothing the learner wrote is lost to a mistake, a link, Edit this version or Reset', async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const written = sourceLines('array_input/rem_dups.cpp').join('\n');
  const mine = changedRemDups();
  assert.equal((await page.evaluate((text) => window.compile(text), mine)).ok, true);
  const kept = () => page.evaluate(() => localStorage.getItem('edit:rem-dups'));
  const edited = () => page.evaluate(() => window.editedText());
  const [mistake] = JSON.parse(readFileSync(join(SOURCE_DIR, 'web/build/mistakes.json'),
    'utf8'))['rem-dups'];
  await page.evaluate((id) => window.chooseMistake(id), mistake.id);
  const mistaken = await edited();
  assert.notEqual(mistaken, mine);
  assert.equal(await kept(), mine);
  // Stepped beside the program, and then left: the view holds neither run, and says why.
  await page.click('#compare-step');
  await page.waitForFunction(() => window.originalSteps().length > 0, null, { timeout: 60000 });
  assert.equal(await page.locator('#mine-title').textContent(), 'The common mistake');
  await page.click('#edit-mine');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('mine-title').hidden,
    document.getElementById('step-beside').hidden,
    document.getElementById('step-view').className, document.getElementById('step-slider').max,
    document.getElementById('step-position').textContent]), [true, true, '', '0', '']);
  assert.equal(await page.locator('#step-status').textContent(), 'The view held a run of the ' +
    'version before; Step through steps your version.');
  await page.evaluate((id) => window.chooseMistake(id), mistake.id);
  assert.equal(await edited(), mistaken);
  // Shown as it is: typing changes nothing, and says why.
  await page.click('#edit');
  await page.locator('.cm-content').click();
  await page.keyboard.type('x');
  assert.equal(await edited(), mistaken);
  assert.match(await page.locator('#edit-status').textContent(), /shown as it is/);
  // One click back to the edit, and to the version that ran it.
  await page.click('#edit-mine');
  assert.equal(await edited(), mine);
  assert.equal(await page.locator('#version').textContent(),
    'Your version, which the terminal and the step view run.');
  const input = '5 1 1 2 1 1\n';
  await page.locator('.xterm-helper-textarea').focus();
  await type(page, ['5 1 1 2 1 1', enter]);
  const ran = await until(page, 'the version has run', (s) => s.ended);
  assert.deepEqual(ran.out, nativeVersion(mine, input).out);
  // Edit this version asks first; said no, nothing changes.
  const dialogs = [];
  let answer = false;
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    return answer ? dialog.accept() : dialog.dismiss();
  });
  await page.evaluate((id) => window.chooseMistake(id), mistake.id);
  await page.click('#edit');
  await page.click('#edit-adopt');
  assert.equal(dialogs.length, 1);
  assert.equal(await kept(), mine);
  assert.equal(await edited(), mistaken);
  answer = true;
  await page.click('#edit-adopt');
  assert.equal(await kept(), mistaken);
  assert.equal(await page.locator('#edit-mine').isHidden(), true);
  // Reset asks too.
  answer = false;
  await page.click('#edit-reset');
  assert.equal(await edited(), mistaken);
  answer = true;
  await page.click('#edit-reset');
  assert.equal(await edited(), written);
  assert.equal(dialogs.length, 4);
  // A link whose version inflates to 3 MB: refused as it inflates, and never posted.
  const { deflateRawSync } = await import('node:zlib');
  const bomb = deflateRawSync(Buffer.from('/'.repeat(3 * 1024 * 1024)), { level: 9 })
    .toString('base64url');
  assert.ok(bomb.length <= 6000, `${bomb.length} characters`);
  const posted = [];
  page.on('request', (request) => {
    if (request.method() === 'POST') posted.push(request.url());
  });
  await page.goto(`${page.url().split('?')[0].split('#')[0]}?edit=${bomb}&input=1&step=1#rem-dups`);
  await page.waitForFunction(() => document.getElementById('edit-status').textContent
    .includes('larger than the 64 KiB'));
  assert.equal(await kept(), null);
  assert.deepEqual(posted, []);
  assert.deepEqual(errors, []);
  await page.close();
});

// The worker runs a version's module only with the build's own JavaScript, and only where the
// module asks for nothing that the build does not give its own; it starts no script but the
// page's builds.
test("the worker runs a module that asks for more than its build gives, or another script, not at all", async () => {
  const { page, errors } = await open('rem-dups');
  // (module (type (func)) (import "env" "evil" (func (type 0)))) in bytes.
  const asking = [0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 4, 1, 0x60, 0, 0,
    2, 12, 1, 3, ...Buffer.from('env'), 4, ...Buffer.from('evil'), 0, 0];
  const started = (message) => page.evaluate((sent) => new Promise((done) => {
    const worker = new Worker(BUILD_BASE + 'worker.js');
    worker.onerror = (event) => {
      event.preventDefault();
      done(event.message);
    };
    worker.onmessage = (event) => {
      if (event.data.type === 'exit') done(`ran to ${event.data.status}`);
    };
    const shared = () => new Uint8Array(new SharedArrayBuffer(64));
    worker.postMessage({ ...sent, wasm: sent.wasm && new Uint8Array(sent.wasm),
      control: new Int32Array(new SharedArrayBuffer(16)), bytes: shared() });
    setTimeout(() => done('no word in 20 s'), 20000);
  }), message);
  assert.match(await started({ program: 'rem-dups', wasm: asking }),
    /this version asks the browser for what the program as written does not/);
  for (const program of ['../rem-dups', 'https://example.com/x', 'rem-dups.js?']) {
    assert.match(await started({ program }), /no such build/, program);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a host that compiles nothing says what running a version needs, and all else works', async () => {
  const quiet = await quietServer();
  try {
    const { page, errors } = await open('rem-dups', quiet.at);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    await page.click('#edit');
    await page.waitForFunction(() => document.getElementById('edit-status').textContent !== '');
    assert.match(await page.locator('#edit-status').textContent(), /^This host compiles nothing: you can edit here, and the common mistakes run, but Run my version needs the page served by node web\/serve\.mjs, with emscripten's em\+\+ on the same machine\./);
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
