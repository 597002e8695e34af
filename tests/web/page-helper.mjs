// What the page's tests share: the page's server and a headless Chromium for each file, and the
// ways a test opens the page, types at it, reads its state and compares its steps with the native
// step builds'. Each file is run by the web workflow, which sets WEB_DIR (the page),
// SCREENSHOT_DIR, NATIVE_DIR (the native programs), NPM_DIR (playwright-core), CHROMIUM, SERVER
// (web/serve.mjs), SOURCE_DIR (the project) and STEPS_PYTHON.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

export const { WEB_DIR, SCREENSHOT_DIR, NATIVE_DIR, NPM_DIR, CHROMIUM, SERVER, SOURCE_DIR } =
  process.env;
const { chromium } = createRequire(join(NPM_DIR, 'package.json'))('playwright-core');

let server;
export let address;
export let browser;
// The folder of the file's own scratch files: CTest may run the files at once, and each writes
// its native steps and versions under the same names.
export let scratch;

// A server on a port of its own and a browser for the tests of the file that calls this, with
// PART the name of its scratch folder in SCREENSHOT_DIR.
export function servePage(part) {
  scratch = join(SCREENSHOT_DIR, part);
  before(async () => {
    server = spawn(process.execPath, [SERVER, WEB_DIR, '0'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    address = await new Promise((resolve, reject) => {
      server.stdout.on('data', (data) => {
        const match = /at (http:\S+)/.exec(data.toString());
        if (match) resolve(match[1]);
      });
      server.on('exit', () => reject(new Error('the server ended')));
    });
    browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
    mkdirSync(scratch, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    server?.kill();
  });
}

export function native(program, input) {
  const result = spawnSync(join(NATIVE_DIR, program), { input: Buffer.from(input, 'utf8') });
  return { out: [...result.stdout], err: [...result.stderr], status: result.status };
}

export async function open(program, at = address, context = browser) {
  const page = await context.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  // What the page's policy stops is an error of the page's too: none of its own code may need it.
  page.on('console', (message) => {
    if (/Content Security Policy/.test(message.text())) errors.push(new Error(message.text()));
  });
  // A query of its own for every case, so that each one loads the page afresh.
  await page.goto(`${at}?run=${Math.random()}#${program}`);
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  await page.locator('.xterm-helper-textarea').focus();
  return { page, errors };
}

// The terminal's text, a row a line, without trailing blanks.
export async function screen(page) {
  return page.evaluate(() => window.screenText());
}

export async function state(page) {
  return page.evaluate(() => window.runState());
}

export async function until(page, what, predicate, timeout = 30000) {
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

export const text = (bytes) => Buffer.from(bytes).toString('latin1');

// Types keys: a string is typed as it is, { press } presses one key such as Enter, { paste }
// pastes text as the clipboard would, and { insert } inserts text as an input method does.
export async function type(page, keys) {
  for (const key of keys) {
    if (typeof key === 'string') {
      await page.keyboard.type(key);
    } else if (key.paste !== undefined) {
      await page.evaluate((pasted) => {
        const data = new DataTransfer();
        data.setData('text/plain', pasted);
        document.querySelector('.xterm-helper-textarea').dispatchEvent(
          new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, key.paste);
    } else if (key.insert !== undefined) {
      await page.keyboard.insertText(key.insert);
    } else {
      await page.keyboard.press(key.press);
    }
  }
}

export const enter = { press: 'Enter' };
export const ctrlD = { press: 'Control+d' };
export const backspace = { press: 'Backspace' };
export const press = (key) => ({ press: key });

// axe-core's serious and critical violations on the page as it stands, a line each.
export async function seriousViolations(page) {
  // Evaluated by the browser's tools, as the tests' own code is: the page's policy runs no
  // script that is not one of its files.
  await page.evaluate(readFileSync(join(NPM_DIR, 'node_modules', 'axe-core', 'axe.min.js'),
    'utf8'));
  return page.evaluate(async () => (await window.axe.run()).violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

// The page's workers once no more than AT_MOST are left, or after 5 s: a worker that was ended
// takes a moment to go.
export async function workersLeft(page, atMost) {
  const deadline = Date.now() + 5000;
  while (page.workers().length > atMost && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return page.workers().length;
}

// The steps of the programs' step builds, natively, as the page shows them: strings are their
// bytes' text, and the rest as recorded. ENV is more of the environment: STEPS_DATA runs
// left-rotate's and max-even-odd's operation on INPUT, STEPS_VARIANT a mistake's copy; EXE is
// another step build, a version's.
export function nativeSteps(program, input, tailFrom = -1, given = {}, env = {},
  exe = join(NATIVE_DIR, 'tests', `${program}-steps`)) {
  const out = join(scratch, `${program}-steps.json`);
  const environment = Object.fromEntries(Object.entries(given)
    .map(([k, v]) => [`STEPS_GIVEN_${k}`, v]));
  const result = spawnSync(exe, {
    input: Buffer.from(input, 'utf8'), maxBuffer: 1 << 28,
    env: { ...process.env, ...environment, ...env, STEPS_OUT: out,
      STEPS_HEAD: tailFrom < 0 ? '400' : '200', STEPS_TAIL_FROM: String(tailFrom),
      STEPS_TAIL: '200' },
  });
  assert.equal(result.error, undefined);
  const recorded = JSON.parse(readFileSync(out, 'utf8'));
  const decode = (v) => (typeof v === 'string' ? Buffer.from(v, 'latin1').toString('utf8') :
    Array.isArray(v) ? v.map(decode) : v);
  return {
    total: recorded.total,
    steps: recorded.steps.map((step) => ({
      line: step.line,
      variables: Object.fromEntries(Object.entries(step.variables)
        .map(([k, v]) => [k, decode(v)])),
      array: decode(step.array),
      ...(step.test !== undefined ? { test: decode(step.test), holds: step.holds } : {}),
    })),
  };
}

export async function stepThrough(page, input) {
  if (input !== undefined) await page.fill('#step-input', input);
  await page.click('#step-run');
  await page.waitForFunction(() => window.steps().length > 0 ||
    document.getElementById('step-status').textContent.startsWith('The steps'), null,
  { timeout: 120000 });
  assert.equal(await page.locator('#step-status').textContent(), '');
  return page.evaluate(() => window.steps());
}

// Numbers within 1e-9 and a relative 1e-12: emscripten's log10 and glibc's differ in the last
// bit for some i, and factorial-digits' compensation adds those differences up, by 1e-11 over
// 3e6 terms. Whole numbers that differ differ by far more.
export function close(shown, native) {
  if (typeof shown === 'number' && typeof native === 'number') {
    return Math.abs(shown - native) <= 1e-9 + 1e-12 * Math.abs(native);
  }
  if (shown && native && typeof shown === 'object') {
    const keys = Object.keys(native);
    return keys.length === Object.keys(shown).length &&
      keys.every((k) => close(shown[k], native[k]));
  }
  return shown === native;
}

// Shows step AT (counted from 0 among those shown) and returns what the view says of it.
export async function explainedAt(page, at) {
  await page.locator('#step-slider').fill(String(at));
  return page.locator('#step-explain').textContent();
}

// The first step shown on LINE of the source, counted from 0, after step FROM.
export function stepOnLine(steps, line, from = -1) {
  return steps.findIndex((step, at) => at > from && step.line === line);
}

// The lines of a source of the project.
export function sourceLines(file) {
  return readFileSync(join(SOURCE_DIR, file), 'utf8').split('\n');
}

// A server that compiles nothing, as a static host: its address, and a function that ends it.
export async function quietServer() {
  const quiet = spawn(process.execPath, [SERVER, WEB_DIR, '0', '--no-compile'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const at = await new Promise((done, failed) => {
    quiet.stdout.on('data', (data) => {
      const match = /at (http:\S+\/)/.exec(data.toString());
      if (match) done(match[1]);
    });
    quiet.on('exit', () => failed(new Error('the server ended')));
  });
  return { at, end: () => quiet.kill() };
}
