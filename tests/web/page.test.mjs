// The page in real headless Chromium: each typed run of the table is typed into the terminal as
// a user would, and what the program wrote to each stream, and its exit status, must be the
// native program's on the same input bytes. Interactive runs also check what is on the screen
// before the next line is typed. A screenshot of each program's page is left in
// WEB_DIR/screenshots. Run by the web workflow, which sets WEB_DIR (the page), NATIVE_DIR (the
// native programs), NPM_DIR (playwright-core), CHROMIUM and SERVER (web/serve.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const { WEB_DIR, NATIVE_DIR, NPM_DIR, CHROMIUM, SERVER } = process.env;
const { chromium } = createRequire(join(NPM_DIR, 'package.json'))('playwright-core');

let server;
let address;
let browser;

before(async () => {
  server = spawn(process.execPath, [SERVER, WEB_DIR, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  address = await new Promise((resolve, reject) => {
    server.stdout.on('data', (data) => {
      const match = /at (http:\S+)/.exec(data.toString());
      if (match) resolve(match[1]);
    });
    server.on('exit', () => reject(new Error('the server ended')));
  });
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  mkdirSync(join(WEB_DIR, 'screenshots'), { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.kill();
});

function native(program, input) {
  const result = spawnSync(join(NATIVE_DIR, program), { input: Buffer.from(input, 'utf8') });
  return { out: [...result.stdout], err: [...result.stderr], status: result.status };
}

async function open(program) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  // A query of its own for every case, so that each one loads the page afresh.
  await page.goto(`${address}?run=${Math.random()}#${program}`);
  assert.equal(await page.evaluate(() => crossOriginIsolated), true, 'the page is isolated');
  await page.locator('.xterm-helper-textarea').focus();
  return { page, errors };
}

async function state(page) {
  return page.evaluate(() => window.runState());
}

async function until(page, what, predicate, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = await state(page);
    if (now && predicate(now)) return now;
    if (Date.now() > deadline) {
      assert.fail(`timed out waiting until ${what}: ${JSON.stringify(now)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const text = (bytes) => Buffer.from(bytes).toString('latin1');

// Types keys: a string is typed as it is, and { press } presses one key such as Enter.
async function type(page, keys) {
  for (const key of keys) {
    if (typeof key === 'string') {
      await page.keyboard.type(key);
    } else {
      await page.keyboard.press(key.press);
    }
  }
}

const enter = { press: 'Enter' };
const ctrlD = { press: 'Control+d' };
const backspace = { press: 'Backspace' };

// The README's examples, a bad token, editing, and Ctrl-D: the keys typed, and the bytes the
// native program is given for the same run.
const typedRuns = [
  { program: 'rem-dups', keys: ['7 10 20 20 30 30 30 30', enter], input: '7 10 20 20 30 30 30 30\n', screenshot: true },
  { program: 'last-occur', keys: ['5 1 2 2 2 3', enter, '2', enter], input: '5 1 2 2 2 3\n2\n', screenshot: true },
  { program: 'left-rotate', keys: [], input: '', screenshot: true },
  { program: 'max-even-odd', keys: [], input: '', screenshot: true },
  { program: 'factorial-digits', keys: ['3 1 5 10', enter], input: '3 1 5 10\n', screenshot: true },
  { program: 'vector-grid', keys: [], input: '', screenshot: true },
  { program: 'name-echo', keys: ['Ada Lovelace', enter], input: 'Ada Lovelace\n', screenshot: true },
  { program: 'string-walk', keys: [], input: '', screenshot: true },
  { program: 'rem-dups', keys: ['3 1 x', enter], input: '3 1 x\n' },
  { program: 'last-occur', keys: ['2 4 4', enter, ctrlD], input: '2 4 4\n' },
  { program: 'name-echo', keys: ['Adx', backspace, 'a', enter], input: 'Ada\n' },
  { program: 'name-echo', keys: ['Ada', ctrlD, ctrlD], input: 'Ada' },
  { program: 'name-echo', keys: [ctrlD], input: '' },
];

for (const [index, run] of typedRuns.entries()) {
  test(`typed run ${index + 1}: ${run.program} ${JSON.stringify(run.input)}`, async () => {
    const { page, errors } = await open(run.program);
    await type(page, run.keys);
    const ended = await until(page, 'the program ends', (s) => s.ended);
    const expected = native(run.program, run.input);
    assert.equal(text(ended.out), text(expected.out), 'standard output');
    assert.equal(text(ended.err), text(expected.err), 'standard error');
    assert.equal(ended.status, expected.status, 'exit status');
    assert.match(await page.locator('#status').textContent(), new RegExp(`exit status: ${expected.status}`));
    if (run.screenshot) {
      await page.screenshot({ path: join(WEB_DIR, 'screenshots', `${run.program}.png`) });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('last-occur shows its prompt and waits before the key is typed', async () => {
  const { page } = await open('last-occur');
  await type(page, ['3 1 2 3', enter]);
  const waiting = await until(page, 'the program waits for the key', (s) => s.waiting);
  assert.equal(waiting.ended, false);
  assert.equal(text(waiting.out), 'Enter the element you want to search:');
  await page.waitForFunction(() =>
    document.querySelector('.xterm-rows').textContent.includes('Enter the element you want to search:'));
  await type(page, ['2', enter]);
  const ended = await until(page, 'the program ends', (s) => s.ended);
  assert.equal(text(ended.out), text(native('last-occur', '3 1 2 3\n2\n').out));
  assert.equal(ended.status, 0);
  await page.close();
});

test('factorial-digits answers each case as it is typed', async () => {
  const { page } = await open('factorial-digits');
  await type(page, ['3', enter]);
  await until(page, 'it waits for the first case', (s) => s.waiting);
  let answers = '';
  for (const [n, answer] of [['5', '3\n'], ['10', '7\n'], ['20', '19\n']]) {
    await type(page, [n, enter]);
    answers += answer;
    const now = await until(page, `the answer for ${n}`, (s) => text(s.out) === answers);
    assert.equal(now.ended, n === '20');
  }
  const ended = await until(page, 'the program ends', (s) => s.ended);
  assert.equal(ended.status, 0);
  await page.close();
});

test('Stop ends a long case at once', async () => {
  const { page } = await open('factorial-digits');
  await type(page, ['1 2147483647', enter]);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const running = await state(page);
  assert.equal(running.ended, false, 'the case runs for many seconds');
  const clicked = Date.now();
  await page.click('#stop');
  const stopped = await until(page, 'the run is stopped', (s) => s.stopped, 5000);
  assert.ok(Date.now() - clicked < 5000);
  assert.equal(stopped.out.length, 0);
  assert.match(await page.locator('#status').textContent(), /stopped/);
  await page.close();
});
