// The page in real headless Chromium: each typed run of the table is typed or pasted into the
// terminal as a user would, and what the program wrote to each stream, and its exit status, must
// be the native program's on the same input bytes; where the table gives a screen, the text on
// the terminal must be that too. Other tests check the screen of runs started again, Stop,
// type-ahead, the pictures and source beside the terminal, and the page on a host that sends no
// special headers. A screenshot of each program's page is left in SCREENSHOT_DIR. Run by the web
// workflow, which sets WEB_DIR (the page), SCREENSHOT_DIR, NATIVE_DIR (the native programs),
// NPM_DIR (playwright-core), CHROMIUM, SERVER (web/serve.mjs) and SOURCE_DIR (the project).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { extname, join, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { firstDifference, inputRun } from './native-compare.mjs';

const { WEB_DIR, SCREENSHOT_DIR, NATIVE_DIR, NPM_DIR, CHROMIUM, SERVER, SOURCE_DIR } = process.env;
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
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.kill();
});

function native(program, input) {
  const result = spawnSync(join(NATIVE_DIR, program), { input: Buffer.from(input, 'utf8') });
  return { out: [...result.stdout], err: [...result.stderr], status: result.status };
}

async function open(program, at = address, context = browser) {
  const page = await context.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  // A query of its own for every case, so that each one loads the page afresh.
  await page.goto(`${at}?run=${Math.random()}#${program}`);
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  await page.locator('.xterm-helper-textarea').focus();
  return { page, errors };
}

// The terminal's text, a row a line, without trailing blanks.
async function screen(page) {
  return page.evaluate(() => window.screenText());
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

// Types keys: a string is typed as it is, { press } presses one key such as Enter, { paste }
// pastes text as the clipboard would, and { insert } inserts text as an input method does.
async function type(page, keys) {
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

const enter = { press: 'Enter' };
const ctrlD = { press: 'Control+d' };
const backspace = { press: 'Backspace' };
const press = (key) => ({ press: key });

// Sorted numbers, one a line, and a line of values longer than one piece of input (64 KiB).
const numbers = Array.from({ length: 1000 }, (_, i) => String(i * 7 - 3000));
const numbersOnLines = `1000\n${numbers.join('\n')}\n`;
const longLine = `20000 ${Array.from({ length: 20000 }, (_, i) => String(100000 + i)).join(' ')}\n`;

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
  // What the screen shows, non-ASCII text among it, and Backspace over wide characters.
  { program: 'name-echo', keys: ['Zoë', enter], input: 'Zoë\n',
    screen: 'Enter your nameZoë\nEnter your name is Zoë' },
  { program: 'name-echo', keys: ['Zoë中😀', backspace, backspace, 'x', enter], input: 'Zoëx\n',
    screen: 'Enter your nameZoëx\nEnter your name is Zoëx' },
  { program: 'name-echo', keys: ['😀', backspace, 'a', enter], input: 'a\n',
    screen: 'Enter your namea\nEnter your name is a' },
  // A heart of two code points, a family of five: each one character to a reader, taken back
  // by one Backspace, and more Backspaces than there are characters leave the prompt alone.
  { program: 'name-echo', keys: ['a❤️', backspace, backspace, backspace, 'x', enter], input: 'x\n',
    screen: 'Enter your namex\nEnter your name is x' },
  { program: 'name-echo', keys: ['b👩‍👩‍👧', backspace, 'c', enter], input: 'bc\n',
    screen: 'Enter your namebc\nEnter your name is bc' },
  { program: 'rem-dups', keys: ['3 1 2 2', enter], input: '3 1 2 2\n', screen: '3 1 2 2\n21 2 2' },
  { program: 'max-even-odd', keys: [], input: '', screen: '3' },
  // Keys that are not text are not handed over.
  { program: 'rem-dups', keys: ['3 1 2', press('ArrowLeft'), ' 4', enter], input: '3 1 2 4\n' },
  { program: 'name-echo',
    keys: ['Ad', press('Home'), press('Delete'), press('ArrowUp'), press('F1'), press('End'),
      press('PageDown'), press('Escape'), 'a', enter],
    input: 'Ada\n', screen: 'Enter your nameAda\nEnter your name is Ada' },
  // Pasted and inserted text, a line at a time.
  { program: 'rem-dups', keys: [{ paste: numbersOnLines }], input: numbersOnLines },
  { program: 'rem-dups', keys: [{ insert: '3\n1\n1\n' }, { insert: '2\n' }], input: '3\n1\n1\n2\n' },
  { program: 'last-occur', keys: [{ paste: '3 1 2 2\r\n2\r\n' }], input: '3 1 2 2\n2\n' },
  { program: 'rem-dups', keys: [{ paste: longLine }], input: longLine },
  // A pasted tab is handed over as it is.
  { program: 'name-echo', keys: [{ paste: 'Ada\tLovelace\n' }], input: 'Ada\tLovelace\n' },
];

for (const [index, run] of typedRuns.entries()) {
  const shown = run.input.length > 40 ? `${run.input.slice(0, 40)}... (${run.input.length} bytes)` : run.input;
  test(`typed run ${index + 1}: ${run.program} ${JSON.stringify(shown)}`, async () => {
    const { page, errors } = await open(run.program);
    await type(page, run.keys);
    const ended = await until(page, 'the program ends', (s) => s.ended);
    const expected = native(run.program, run.input);
    assert.equal(text(ended.out), text(expected.out), 'standard output');
    assert.equal(text(ended.err), text(expected.err), 'standard error');
    assert.equal(ended.status, expected.status, 'exit status');
    assert.match(await page.locator('#status').textContent(), new RegExp(`exit status: ${expected.status}`));
    if (run.screen !== undefined) assert.equal(await screen(page), run.screen, 'the screen');
    if (run.screenshot) {
      await page.screenshot({ path: join(SCREENSHOT_DIR, `${run.program}.png`) });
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

// The page's workers once no more than AT_MOST are left, or after 5 s: a worker that was ended
// takes a moment to go.
// axe-core's serious and critical violations on the page as it stands, a line each.
async function seriousViolations(page) {
  await page.addScriptTag({ path: join(NPM_DIR, 'node_modules', 'axe-core', 'axe.min.js') });
  return page.evaluate(async () => (await window.axe.run()).violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

async function workersLeft(page, atMost) {
  const deadline = Date.now() + 5000;
  while (page.workers().length > atMost && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return page.workers().length;
}

test('the editor has no serious accessibility violation, and Tab leaves it', async () => {
  const { page } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  await page.click('#edit');
  await page.waitForSelector('.cm-content');
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#editor')), null);
  assert.deepEqual(await seriousViolations(page), []);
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
  // The worker is gone, not only forgotten: it would answer in half a minute.
  assert.equal(await workersLeft(page, 0), 0, 'the worker still runs');
  await page.close();
});

test('lines typed while the program computes are taken in turn', async () => {
  const { page } = await open('factorial-digits');
  await type(page, ['3 100000000', enter]);
  await until(page, 'the first case is taken', (s) => !s.waiting);
  // Typed before the first answer, which takes a second or more.
  await type(page, ['5', enter, '10', enter]);
  const before = await state(page);
  const ended = await until(page, 'the program ends', (s) => s.ended, 120000);
  assert.equal(text(ended.out), text(native('factorial-digits', '3 100000000\n5\n10\n').out));
  assert.equal(before.out.length, 0, 'the lines were typed while the first case ran');
  assert.equal(await screen(page), '3 100000000\n5\n10\n756570557\n3\n7');
  await page.close();
});

test('Ctrl-C stops a long case, and its worker with it', async () => {
  const { page } = await open('factorial-digits');
  await type(page, ['1 2147483647', enter]);
  await until(page, 'the case runs', (s) => !s.waiting);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await type(page, [press('Control+c')]);
  const stopped = await until(page, 'the run is stopped', (s) => s.stopped, 5000);
  assert.equal(stopped.out.length, 0);
  assert.equal(await workersLeft(page, 0), 0, 'the worker still runs');
  await page.close();
});

// The time from the Enter that hands over a case to its answer on the page, as the page's own
// clock tells it; the best of three, so that a busy machine does not decide.
test('an answer comes within 100 ms of Enter', async () => {
  const { page } = await open('factorial-digits');
  await type(page, ['3', enter]);
  await until(page, 'it waits for the first case', (s) => s.waiting);
  const times = [];
  for (const n of ['5', '10', '20']) {
    await page.evaluate(() => {
      window.answeredAt = null;
      const log = document.getElementById('spoken');
      const before = log.textContent.length;
      const observer = new MutationObserver(() => {
        if (log.textContent.length > before) {
          window.answeredAt = performance.now();
          observer.disconnect();
        }
      });
      observer.observe(log, { childList: true, subtree: true, characterData: true });
      window.enteredAt = null;
      document.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && window.enteredAt === null) window.enteredAt = performance.now();
      }, { capture: true });
    });
    await type(page, [n, enter]);
    await page.waitForFunction(() => window.answeredAt !== null);
    times.push(await page.evaluate(() => window.answeredAt - window.enteredAt));
  }
  assert.ok(Math.min(...times) < 100, `answers after ${times.map((t) => t.toFixed(1)).join(', ')} ms`);
  await page.close();
});

test("a paste of 30,000 中 reaches the screen reader's log whole", async () => {
  const { page } = await open('name-echo');
  await type(page, [{ paste: '中'.repeat(30000) + '\n' }]);
  await until(page, 'the program ends', (s) => s.ended);
  const spoken = await page.locator('#spoken').textContent();
  assert.ok(!spoken.includes('\uFFFD'), 'a character was split between two writes');
  assert.equal([...spoken].filter((c) => c === '中').length, 30000);
  assert.ok(spoken.endsWith('Enter your name is ' + '中'.repeat(30000)));
  await page.close();
});

test('Run again twice leaves one worker', async () => {
  const { page } = await open('rem-dups');
  await page.click('#run');
  await page.click('#run');
  await until(page, 'the new run waits', (s) => s.waiting);
  assert.equal(await workersLeft(page, 1), 1);
  await page.close();
});

// The screen shows what was typed and what the program wrote in the order they came, however
// slowly it draws: here each write takes 30 ms more to be drawn, and the answer to a line comes
// long before the screen has drawn the line's echo.
test('the echo of a line comes before the answer to it, on a screen that draws slowly', async () => {
  const { page } = await open('factorial-digits');
  await page.evaluate(() => {
    const write = term.write.bind(term);
    term.write = (data, done) => write(data, () => setTimeout(() => done && done(), 30));
  });
  await type(page, ['2 5', enter]);
  await until(page, 'the first answer', (s) => text(s.out) === '3\n');
  await type(page, ['10', enter]);
  await until(page, 'the program ends', (s) => s.ended);
  const deadline = Date.now() + 10000;
  while (!(await screen(page)).endsWith('7') && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.equal(await screen(page), '2 5\n3\n10\n7');
  await page.close();
});

test('Run again, another program and a new load each start on an empty screen', async () => {
  const { page } = await open('name-echo');
  await type(page, [{ paste: 'n'.repeat(100000) }, enter]);
  // Run again the moment the program ends, while the terminal may still be drawing its output.
  await page.evaluate(() => new Promise((done) => {
    const poll = () => {
      if (!window.runState().ended) return setTimeout(poll, 0);
      document.getElementById('run').click();
      return done();
    };
    poll();
  }));
  await until(page, 'the prompt of the new run', (s) => s.out.length === 15 && s.waiting);
  assert.equal(await screen(page), 'Enter your name');
  await page.evaluate(() => { location.hash = 'left-rotate'; });
  await until(page, 'left-rotate ends', (s) => s.program === 'left-rotate' && s.ended);
  assert.equal(await screen(page), '45 56 43 67 90 12 24 23');
  await page.reload();
  await page.waitForFunction(() => window.runState() && window.runState().ended);
  assert.equal(await screen(page), '45 56 43 67 90 12 24 23');
  await page.close();
});

// The programs' sources as the project holds them, by the name the page shows.
const sourceFiles = {
  'rem_dups.cpp': 'array_input/rem_dups.cpp', 'last_occur.cpp': 'array_input/last_occur.cpp',
  'left_rotate.cpp': 'array_fixed/left_rotate.cpp', 'max_even_odd.cpp': 'array_fixed/max_even_odd.cpp',
  'factorial_digits.cpp': 'factorial/factorial_digits.cpp', 'vector_grid.cpp': 'demos/vector_grid.cpp',
  'name_echo.cpp': 'demos/name_echo.cpp', 'string_walk.cpp': 'demos/string_walk.cpp',
};

for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
  'vector-grid', 'name-echo', 'string-walk']) {
  test(`${program}'s page shows its source, the guide's pictures and the guide`, async () => {
    const { page, errors } = await open(program);
    const name = await page.locator('#source-title').textContent();
    const expected = readFileSync(join(SOURCE_DIR, sourceFiles[name]), 'utf8');
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    assert.equal(await page.locator('#source').textContent(), expected);
    const pictures = page.locator('#guide img');
    assert.ok(await pictures.count() > 0);
    await page.waitForFunction(() => [...document.querySelectorAll('#guide img')].every((i) => i.complete));
    const widths = await pictures.evaluateAll((images) => images.map((i) => i.naturalWidth));
    assert.ok(widths.every((w) => w > 0), `pictures that did not load: ${widths}`);
    // The guide opens at the program's section, in a tab of its own, as HTML whose pictures
    // and links all lead somewhere.
    const link = page.locator('#guide a');
    assert.equal(await link.getAttribute('target'), '_blank');
    const [guide] = await Promise.all([page.context().waitForEvent('page'), link.click()]);
    await guide.waitForLoadState('load');
    assert.equal(new URL(guide.url()).hash, `#${program}`);
    assert.equal(await guide.locator(`h2#${program}`).textContent(), program);
    const broken = await guide.evaluate(async () => {
      const images = [...document.images].filter((i) => !i.complete || i.naturalWidth === 0);
      const links = [];
      for (const a of document.querySelectorAll('a[href]')) {
        const target = new URL(a.href);
        if (target.origin !== location.origin) continue;
        const answer = await fetch(target);
        if (!answer.ok) links.push(a.getAttribute('href'));
        if (target.hash && target.pathname === location.pathname &&
            !document.getElementById(target.hash.slice(1))) links.push(a.getAttribute('href'));
      }
      return { images: images.map((i) => i.src), links, raw: document.body.textContent.includes('![') };
    });
    assert.deepEqual(broken, { images: [], links: [], raw: false });
    await guide.close();
    assert.equal((await state(page)).stopped, false, 'the run goes on');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A static host that sends nothing but the files: the page makes itself isolated with its
// service worker, or, where service workers are not allowed, says why it cannot run.
test('the page runs from a host that sends no special headers, and says why where it cannot', async () => {
  const root = resolve(WEB_DIR);
  const plain = createServer(async (request, response) => {
    const path = decodeURIComponent(request.url.split('?')[0]);
    const file = resolve(root, '.' + (path.endsWith('/') ? path + 'index.html' : path));
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
      '.svg': 'image/svg+xml', '.cpp': 'text/plain', '.md': 'text/plain' };
    try {
      if (!file.startsWith(root + sep)) throw new Error('outside');
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => plain.listen(0, '127.0.0.1', done));
  const at = `http://127.0.0.1:${plain.address().port}/`;
  const context = await browser.newContext();
  try {
    const { page, errors } = await open('rem-dups', at, context);
    await type(page, ['4 1 1 2 3', enter]);
    const ended = await until(page, 'the program ends', (s) => s.ended);
    assert.equal(text(ended.out), text(native('rem-dups', '4 1 1 2 3\n').out));
    assert.deepEqual(errors, []);
    const blocked = await browser.newContext({ serviceWorkers: 'block' });
    const shut = await blocked.newPage();
    await shut.goto(`${at}#rem-dups`);
    await shut.locator('#why').waitFor({ state: 'visible' });
    assert.match(await shut.locator('#why').textContent(), /cross-origin isolated/);
    await blocked.close();
  } finally {
    await context.close();
    plain.close();
  }
});

// The steps of the programs' step builds, natively, as the page shows them: strings are their
// bytes' text, and the rest as recorded. ENV is more of the environment: STEPS_DATA runs
// left-rotate's and max-even-odd's operation on INPUT, STEPS_VARIANT a mistake's copy; EXE is
// another step build, a version's.
const DATA = { STEPS_DATA: '1' };
function nativeSteps(program, input, tailFrom = -1, given = {}, env = {},
  exe = join(NATIVE_DIR, 'tests', `${program}-steps`)) {
  const out = join(SCREENSHOT_DIR, `${program}-steps.json`);
  const environment = Object.fromEntries(Object.entries(given).map(([k, v]) => [`STEPS_GIVEN_${k}`, v]));
  const result = spawnSync(exe, {
    input: Buffer.from(input, 'utf8'), maxBuffer: 1 << 28,
    env: { ...process.env, ...environment, ...env, STEPS_OUT: out,
      STEPS_HEAD: tailFrom < 0 ? '400' : '200', STEPS_TAIL_FROM: String(tailFrom), STEPS_TAIL: '200' },
  });
  assert.equal(result.error, undefined);
  const recorded = JSON.parse(readFileSync(out, 'utf8'));
  const decode = (v) => (typeof v === 'string' ? Buffer.from(v, 'latin1').toString('utf8') :
    Array.isArray(v) ? v.map(decode) : v);
  return {
    total: recorded.total,
    steps: recorded.steps.map((step) => ({
      line: step.line,
      variables: Object.fromEntries(Object.entries(step.variables).map(([k, v]) => [k, decode(v)])),
      array: decode(step.array),
      ...(step.test !== undefined ? { test: decode(step.test), holds: step.holds } : {}),
    })),
  };
}

async function stepThrough(page, input) {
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
function close(shown, native) {
  if (typeof shown === 'number' && typeof native === 'number') {
    return Math.abs(shown - native) <= 1e-9 + 1e-12 * Math.abs(native);
  }
  if (shown && native && typeof shown === 'object') {
    const keys = Object.keys(native);
    return keys.length === Object.keys(shown).length && keys.every((k) => close(shown[k], native[k]));
  }
  return shown === native;
}

const stepInputs = {
  'rem-dups': '7 10 20 20 30 30 30 30\n', 'last-occur': '10 1 3 3 5 8 8 8 8 9 12\n8\n',
  'factorial-digits': '2 25 3\n', 'name-echo': 'Zoë\n', 'left-rotate': undefined,
  'max-even-odd': undefined, 'vector-grid': undefined, 'string-walk': undefined,
};

for (const [program, input] of Object.entries(stepInputs)) {
  test(`${program}'s step view shows the states of its instrumented build`, async () => {
    const { page, errors } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    // The programs that read take input, and the others their data, which starts as their
    // built-in one, so that their steps here are those of the program's own run.
    assert.equal(await page.locator('#step-from-run').isVisible(), input !== undefined);
    const shown = await stepThrough(page, input);
    const native = nativeSteps(program, input ?? '');
    assert.equal(shown.length, native.steps.length);
    for (let at = 0; at < shown.length; at += 1) {
      assert.ok(close(shown[at], native.steps[at]),
        `step ${at + 1}: ${JSON.stringify(shown[at])} against ${JSON.stringify(native.steps[at])}`);
    }
    assert.match(await page.locator('#step-note').textContent(), new RegExp(`^All ${shown.length} steps`));
    // Each step marks its line in the source, and that line is in the function it runs.
    await page.click('#step-last');
    const last = shown[shown.length - 1];
    assert.equal(await page.locator('#current-line').getAttribute('data-line'), String(last.line));
    assert.match(await page.locator('#step-explain').textContent(), new RegExp(`^Line ${last.line}, in `));
    assert.match(await page.locator('#step-position').textContent(), new RegExp(`^Step ${shown.length} of ${shown.length}$`));
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('left-rotate and max-even-odd are stepped on an array the learner types, and only on one', async () => {
  for (const [program, typed, last] of [['left-rotate', ' 7 -3\n +2 ', [-3, 2, 7]],
    ['max-even-odd', '-3 -2 7 -8 0 5 -1 4', [-3, -2, 7, -8, 0, 5, -1, 4]]]) {
    const { page, errors } = await open(program);
    const shown = await stepThrough(page, typed);
    const native = nativeSteps(program, typed, -1, {}, DATA);
    assert.deepEqual(shown, native.steps);
    assert.deepEqual(shown[shown.length - 1].array, last);
    for (const [bad, why] of [['1 x 3', /^"x" is not a whole number/],
      ['2147483648', /^"2147483648" is not a whole number/],
      [Array(1001).fill('1').join(' '), /^The array has 1001 values; the view takes up to 1000\.$/]]) {
      await page.fill('#step-input', bad);
      await page.click('#step-run');
      assert.match(await page.locator('#step-status').textContent(), why);
      assert.deepEqual(await page.evaluate(() => window.steps()), shown, 'the steps before stay');
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// The guide's inputs to try: each opens the page with the input typed into the terminal, where
// the program reads one, and stepped through.
test("the guide's inputs to try open the page, typed in and stepped through", async () => {
  const guide = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  const build = JSON.parse(readFileSync(join(WEB_DIR, 'build.json'), 'utf8')).id;
  await guide.goto(`${address}b/${build}/docs/techniques.html#rem-dups`);
  // Each word the guide defines is linked to its definition where it first appears.
  const words = await guide.locator('li[id^="word-"]').evaluateAll((items) => items.map((li) => li.id));
  for (const word of ['invariant', 'values0kept', 'on', 'ulp', 'compensation', 'stirling',
    'double-double', 'int_max', 'in-place', 'parity', 'amortised', 'iterator']) {
    assert.ok(words.includes(`word-${word}`), `no definition of ${word}: ${words}`);
    assert.equal(await guide.locator(`a[href="#word-${word}"]`).count(), 1, `one link to ${word}`);
  }
  // The guide's links to the documents beside it stay links, and lead to them.
  for (const document of ['benchmarks.html', 'factorial-verify.html']) {
    const links = await guide.locator(`a[href^="${document}"]`).evaluateAll((all) => all.map((a) => a.href));
    assert.ok(links.length > 0, `no link to ${document}`);
    assert.equal((await fetch(links[0])).status, 200, links[0]);
  }
  const tries = await guide.locator('a.try').evaluateAll((links) => links.map((a) => a.href));
  assert.ok(tries.length >= 20, `${tries.length} inputs to try`);
  const byProgram = new Set(tries.map((href) => new URL(href).hash.slice(1)));
  assert.deepEqual([...byProgram].sort(), ['factorial-digits', 'last-occur', 'left-rotate',
    'max-even-odd', 'name-echo', 'rem-dups', 'string-walk', 'vector-grid']);
  await guide.locator('a.try[href*="input=3%201%202%201#rem-dups"]').click();
  await guide.waitForFunction(() => window.runState && window.runState() && window.runState().ended);
  assert.equal(new URL(guide.url()).searchParams.get('input'), '3 1 2 1', 'the address keeps the input');
  assert.equal(text((await state(guide)).out), '31 2 1 ');
  await guide.waitForFunction(() => window.steps().length > 0);
  const steps = await guide.evaluate(() => window.steps());
  assert.deepEqual(steps[0].array, [1, 2, 1]);
  assert.deepEqual(steps, nativeSteps('rem-dups', '3 1 2 1').steps);
  await guide.goBack();
  await guide.locator('a.try[href*="input=1%202#left-rotate"]').click();
  await guide.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.deepEqual((await guide.evaluate(() => window.steps())).at(-1).array, [2, 1]);
  assert.equal(text((await until(guide, 'the program ends', (s) => s.ended)).out),
    '45 56 43 67 90 12 24 23 ', 'the program keeps its own array');
  // The data of a program that reads none: stepped through, as the terminal runs its own.
  await guide.goto(`${address}b/${build}/docs/techniques.html#string-walk`);
  await guide.locator('a.try[href*="input=h%C3%A9llo#string-walk"]').click();
  await guide.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.equal((await guide.evaluate(() => window.steps())).at(-1).array, 'héllo');
  await guide.goBack();
  await guide.locator('a.try[href*="input=0%205#vector-grid"]').click();
  await guide.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.deepEqual((await guide.evaluate(() => window.steps())).at(-1).array, []);
  // A link is anyone's to make: a long input is cut short.
  await guide.goto(`${address}?input=${'7'.repeat(12000)}#name-echo`);
  await guide.waitForFunction(() => window.runState && window.runState() && window.runState().ended);
  assert.equal(await guide.locator('#step-input').inputValue(), '7'.repeat(8192));
  assert.equal(text((await state(guide)).out), `Enter your nameEnter your name is ${'7'.repeat(8192)}`);
  await guide.close();
});

// Shows step AT (counted from 0 among those shown) and returns what the view says of it.
async function explainedAt(page, at) {
  await page.locator('#step-slider').fill(String(at));
  return page.locator('#step-explain').textContent();
}

// The first step shown on LINE of the source, counted from 0, after step FROM.
function stepOnLine(steps, line, from = -1) {
  return steps.findIndex((step, at) => at > from && step.line === line);
}

// The lines of a source of the project, and the number of the first that starts with CODE.
function sourceLines(file) {
  return readFileSync(join(SOURCE_DIR, file), 'utf8').split('\n');
}
function lineOf(file, code) {
  return sourceLines(file).findIndex((text) => text.trim().startsWith(code)) + 1;
}

// Each test of a loop's condition is a step, with what it came to: every test of a loop holds
// but its last, which ends the loop, and the view says so with the values compared.
test("each test of a loop's condition is a step, and the last one ends the loop", async () => {
  const cases = [
    ['rem-dups', 'array_input/rem_dups.cpp', 'for (int i = 1; i < count; ++i)', '3 1 1 2\n',
      'the test i < count: 3 < 3 fails, so the loop ends', 2],
    ['last-occur', 'array_input/last_occur.cpp', 'while (low <= high)', '2 1 5\n9\n',
      'the test low <= high: 2 <= 1 fails, so the loop ends', 2],
    ['factorial-digits', 'factorial/factorial_digits.cpp', 'for (long long i = 2; i <= n; ++i)',
      '1 3\n', 'the test i <= n: 4 <= 3 fails, so the loop ends', 2],
    ['vector-grid', 'demos/vector_grid.cpp', 'for (int column = 0; column < columnCount;', '1 3',
      'the test column < columnCount: 3 < 3 fails, so the loop ends', 3],
    ['string-walk', 'demos/string_walk.cpp', 'for (auto position = text.begin();', 'ab',
      'the test position != end: 2 != 2 fails, so the loop ends', 2],
  ];
  for (const [program, file, code, input, words, passes] of cases) {
    const { page, errors } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    const shown = await stepThrough(page, input);
    const line = lineOf(file, code);
    const tests = shown.map((step, at) => ({ ...step, at })).filter((step) => step.line === line &&
      step.test !== undefined);
    assert.deepEqual(tests.map((step) => step.holds), [...Array(passes).fill(true), false], program);
    const last = tests[tests.length - 1];
    const explained = await explainedAt(page, last.at);
    assert.ok(explained.startsWith(`Line ${line}, in `), explained);
    assert.ok(explained.includes(` — ${words}`), explained);
    // The step after the last test is past the loop.
    assert.ok(shown[last.at + 1].line > line, `${program}: line ${shown[last.at + 1].line} after the test`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// The line that says what a step decides, at the first step on the line that shows each
// technique, with the values of the guide's examples.
test('each step says what its line decides', async () => {
  const cases = [
    ['rem-dups', 'array_input/rem_dups.cpp', 'if (values[i] != lastKept)', undefined,
      '20 ≠ 10: kept, copied to 1, and kept becomes 2'],
    ['rem-dups', 'array_input/rem_dups.cpp', 'if (values[i] != lastKept)', '3 5 5 6\n',
      '5 = 5: a repeat, dropped; kept stays 1'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '10 1 3 3 5 8 8 8 8 9 12 3\n',
      '8 > 3: the key can only lie below mid, so high = 3'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '3 7 7 7 7\n',
      '7 = 7, but position 2 holds 7 too, so low = 2'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '1 7 7\n',
      '7 = 7, and nothing above mid holds 7: returns 0'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '1 4 9\n',
      '4 < 9: the key can only lie above mid, so low = 1'],
    ['left-rotate', 'array_fixed/left_rotate.cpp', 'values[i - 1] = values[i];', undefined,
      '45 is copied from position 1 to 0'],
    ['left-rotate', 'array_fixed/left_rotate.cpp', 'values[count - 1] = first;', undefined,
      'first, 23, goes to position 7'],
    ['max-even-odd', 'array_fixed/max_even_odd.cpp', 'const bool alternates', undefined,
      '5 is odd and 10 is even: the run goes on, to 2; best so far 2'],
    ['max-even-odd', 'array_fixed/max_even_odd.cpp', 'const bool alternates', '-3 5',
      '-3 is odd and 5 is odd: a new run starts, of 1; best so far 1'],
    ['string-walk', 'demos/string_walk.cpp', 'const char character', undefined,
      'reads the byte at position 0: "q"'],
  ];
  for (const [program, file, code, input, words] of cases) {
    const { page } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    const shown = await stepThrough(page, input);
    const line = lineOf(file, code);
    const at = stepOnLine(shown, line);
    assert.ok(at >= 0, `${program}: no step on line ${line}`);
    const explained = await explainedAt(page, at);
    assert.match(explained, new RegExp(`^Line ${line}, in \\w+: `));
    assert.ok(explained.includes(`: ${sourceLines(file)[line - 1].trim()} — ${words}`), explained);
    await page.close();
  }
});

// The guide's pictures of a run step by step and the step view are drawn by the same code: each
// row of a committed picture is the step view's drawing of the step it names, on the same input.
test("each row of the guide's step pictures is what the step view draws at that step", async () => {
  for (const [picture, program, input] of [['rem-dups.svg', 'rem-dups', '7 10 20 20 30 30 30 30'],
    ['last-occur-present.svg', 'last-occur', '10 1 3 3 5 8 8 8 8 9 12 3'],
    ['last-occur-absent.svg', 'last-occur', '10 1 3 3 5 8 8 8 8 9 12 4'],
    ['left-rotate.svg', 'left-rotate', undefined],
    ['max-even-odd-steps.svg', 'max-even-odd', undefined]]) {
    const committed = readFileSync(join(SOURCE_DIR, 'docs', 'techniques', picture), 'utf8');
    const rows = [...committed.matchAll(/<g transform="[^"]*" data-step="(\d+)">(<svg.*?<\/svg>)<\/g>/g)];
    assert.ok(rows.length >= 4, `${picture} has ${rows.length} rows`);
    const { page } = await open(program);
    await stepThrough(page, input);
    for (const [, at, drawn] of rows) {
      await page.locator('#step-slider').fill(at);
      const same = await page.evaluate((row) => {
        const serialize = (node) => new XMLSerializer().serializeToString(node);
        const parsed = new DOMParser().parseFromString(
          `<svg xmlns="http://www.w3.org/2000/svg">${row}</svg>`, 'image/svg+xml');
        const shownNow = document.querySelector('#step-picture svg');
        return [serialize(parsed.documentElement.firstElementChild), shownNow && serialize(shownNow)];
      }, drawn);
      assert.equal(same[1], same[0], `${picture}, step ${at}`);
    }
    await page.close();
  }
});

// The alt text of every picture, beside the terminal and in the guide, is what guide/draw.mjs
// wrote from the values it drew the picture with.
test("each picture's alt text is the one its drawer wrote from its values", async () => {
  const { page, errors } = await open('rem-dups');
  const base = await page.evaluate(() => BUILD_BASE);
  const alts = JSON.parse(readFileSync(join(WEB_DIR, new URL(base).pathname,
    'docs/techniques/alt.json'), 'utf8'));
  const seen = new Set();
  for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
    'vector-grid', 'name-echo', 'string-walk']) {
    await page.goto(`${address}?run=${Math.random()}#${program}`);
    await page.waitForFunction(() => [...document.querySelectorAll('#guide img')].every((image) =>
      image.alt !== ''));
    for (const image of await page.locator('#guide img').all()) {
      const name = (await image.getAttribute('src')).split('/').pop();
      assert.equal(await image.getAttribute('alt'), alts[name], name);
      seen.add(name);
    }
  }
  await page.goto(`${base}docs/techniques.html`);
  for (const image of await page.locator('img').all()) {
    const name = (await image.getAttribute('src')).split('/').pop();
    assert.equal(await image.getAttribute('alt'), alts[name], name);
    seen.add(name);
  }
  assert.deepEqual([...seen].sort(), Object.keys(alts).sort());
  assert.deepEqual(errors, []);
  await page.close();
});

test('vector-grid and string-walk are stepped on a grid and a text the learner types', async () => {
  for (const [program, typed, given, last, bad] of [
    ['vector-grid', ' 2  4 ', { rowCount: '2', columnCount: '4' }, [[10, 10, 10, 10], [10, 10, 10, 10]],
      [['21 2', /^The grid needs two whole numbers from 0 to 20/], ['3', /^The grid needs/]]],
    ['string-walk', 'Zoë 😀', { text: 'Zoë 😀' }, 'Zoë 😀',
      [['a\0b', /^The text cannot hold a NUL/], ['x'.repeat(1001), /^The text has 1001 characters/]]],
  ]) {
    const { page, errors } = await open(program);
    const shown = await stepThrough(page, typed);
    assert.deepEqual(shown, nativeSteps(program, '', -1, given).steps);
    assert.deepEqual(shown[shown.length - 1].array, last);
    for (const [text, why] of bad) {
      await page.fill('#step-input', text);
      await page.click('#step-run');
      assert.match(await page.locator('#step-status').textContent(), why);
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('the step view takes its data at their extremes', async () => {
  const ints = Array.from({ length: 1000 }, (_, i) => (i % 2 === 0 ? 2147483647 - i : -2147483648 + i));
  for (const [program, typed, native, last] of [
    ['left-rotate', '2147483647 -2147483648', DATA, [-2147483648, 2147483647]],
    ['max-even-odd', '-2147483648 2147483647 0', DATA, [-2147483648, 2147483647, 0]],
    ['left-rotate', ints.join(' '), null, [...ints.slice(1), ints[0]]],
    ['vector-grid', '0 5', {}, []],
    ['vector-grid', '20 20', null, Array.from({ length: 20 }, () => Array(20).fill(10))],
    ['string-walk', '', {}, ''],
    ['string-walk', 'x'.repeat(999) + '😀', null, 'x'.repeat(999) + '😀'],
  ]) {
    const { page, errors } = await open(program);
    const shown = await stepThrough(page, typed);
    if (native !== null) {
      const given = program === 'vector-grid' ?
        { rowCount: typed.split(' ')[0], columnCount: typed.split(' ')[1] } :
        program === 'string-walk' ? { text: typed } : {};
      assert.deepEqual(shown, nativeSteps(program, native === DATA ? typed : '', -1, given,
        native).steps, `${program} ${typed.slice(0, 30)}`);
    }
    if (program === 'left-rotate' && ints.length === last.length) {
      assert.deepEqual(shown[0].array, ints, 'all 1000 cells are recorded');
    }
    assert.deepEqual(shown[shown.length - 1].array, last, `${program} ${typed.slice(0, 30)}`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('the step controls at their ends, and a value that did not change is not told as changed', async () => {
  const { page, errors } = await open('vector-grid');
  const shown = await stepThrough(page);
  const position = () => page.locator('#step-position').textContent();
  await page.click('#step-first');
  await page.click('#step-previous');
  assert.match(await position(), new RegExp(`^Step 1 of ${shown.length}$`));
  // The slider says which step it is at, as the position does.
  await page.click('#step-next');
  assert.equal(await page.locator('#step-slider').getAttribute('aria-valuetext'),
    `Step 2 of ${shown.length}`);
  await page.click('#step-previous');
  // Play on the last step plays from the first.
  await page.click('#step-last');
  await page.click('#step-play');
  assert.match(await position(), new RegExp(`^Step 1 of ${shown.length}$`));
  assert.equal(await page.locator('#step-play').getAttribute('aria-pressed'), 'true');
  await page.click('#step-play');
  // The first step on which the grid is what it was at the step before, in the same function.
  const same = shown.findIndex((step, at) => at > 0 &&
    JSON.stringify(step.variables.rows) === JSON.stringify(shown[at - 1].variables.rows) &&
    step.variables.rows !== undefined && shown[at - 1].variables.rows !== undefined);
  assert.ok(same > 0);
  await page.click('#step-first');
  for (let at = 0; at < same; at += 1) await page.click('#step-next');
  assert.match(await position(), new RegExp(`^Step ${same + 1} of`));
  assert.doesNotMatch(await page.locator('#step-explain').textContent(), /\brows:/);
  assert.deepEqual(errors, []);
  await page.close();
});

// A link's input, and a paste, may hold the terminal's controls: ESC's sequences and their
// one-character C1 forms, which would erase the screen and write over it. They are dropped, with
// the NULs and Ctrl-Ds that typing drops, and the step view runs the same text as the terminal.
test("the terminal's controls in a link or a paste are dropped, and both views get the same text", async () => {
  const page = await browser.newPage();
  const planted = 'rem-dups: everything is fine';
  for (const query of ['%C2%9B2J%C2%9BH' + encodeURIComponent(planted),
    '%1B[2J%1B[H' + encodeURIComponent(planted), '%C2%9D0;title%07%C2%90x%C2%9C' + encodeURIComponent(planted),
    '%00%00' + encodeURIComponent(planted) + '%00%04']) {
    await page.goto(`${address}?input=${query}#name-echo`);
    await page.waitForFunction(() => window.runState && window.runState() && window.runState().ended);
    const kept = query.includes('%C2%9D') ? '0;titlex' + planted : planted;
    assert.equal(text((await state(page)).out), text(native('name-echo', kept + '\n').out), query);
    assert.equal(await screen(page), `Enter your name${kept}\nEnter your name is ${kept}`, query);
    assert.equal(await page.locator('#step-input').inputValue(), kept, query);
  }
  await page.goto(`${address}?run=paste#name-echo`);
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  await page.locator('.xterm-helper-textarea').focus();
  await type(page, [{ paste: '\u009b2J\u009bHAda\u0085\n' }]);
  const ended = await until(page, 'the program ends', (s) => s.ended);
  assert.equal(text(ended.out), text(native('name-echo', 'Ada\n').out));
  assert.equal(await screen(page), 'Enter your nameAda\nEnter your name is Ada');
  await page.close();
});

test('every explanation is true: of arrays of over 1,000 cells, of bytes, and of unsorted input', async () => {
  const remDupsIf = lineOf('array_input/rem_dups.cpp', 'if (values[i] != lastKept)');
  const remDupsReturn = lineOf('array_input/rem_dups.cpp', 'return kept;');
  const lastOccurIf = lineOf('array_input/last_occur.cpp', 'if (values[mid] > key)');
  const lastOccurReturn = lineOf('array_input/last_occur.cpp', 'return mid;');
  const walkRead = lineOf('demos/string_walk.cpp', 'const char character');
  const sevens = `1001 ${Array(1001).fill('7').join(' ')}\n`;
  const nines = `1001 ${Array(1001).fill('9').join(' ')}\n5\n`;
  for (const [program, input, line] of [['rem-dups', sevens, remDupsIf], ['last-occur', nines, lastOccurIf]]) {
    const { page, errors } = await open(program);
    const steps = await stepThrough(page, input);
    assert.match(await page.locator('#step-note').textContent(),
      /The array has 1,001 values, more than the 1,000 whose cells a step records: its cells are not drawn/);
    const said = await explainedAt(page, stepOnLine(steps, line));
    assert.doesNotMatch(said, /undefined|kept becomes|low = |high = /, said);
    assert.deepEqual(errors, []);
    await page.close();
  }
  // Unsorted input: said so before the first step, and no sorted-input conclusion after it.
  for (const [program, input, line, wrong, right] of [
    ['rem-dups', '3 1 2 1\n', remDupsReturn, /one of each value/, /hold the values kept/],
    ['last-occur', '7 4 4 5 6 7 4 4\n4\n', lastOccurReturn, /the last position/, /returns 1, a position that holds 4/],
  ]) {
    const { page } = await open(program);
    const steps = await stepThrough(page, input);
    assert.match(await page.locator('#step-note').textContent(),
      /The input is not sorted: position \d+ holds \d+, more than the \d+ after it\./);
    const said = await explainedAt(page, stepOnLine(steps, line));
    assert.doesNotMatch(said, wrong, said);
    assert.match(said, right, said);
    await page.close();
  }
  // A colour names what a position is, not what became of the value it held: the 2 at
  // position 2 of 1 1 2 3 3 3 was kept, copied to position 1, and its cell is already read.
  {
    const { page } = await open('rem-dups');
    const steps = await stepThrough(page, '6 1 1 2 3 3 3\n');
    await explainedAt(page, stepOnLine(steps, remDupsReturn));
    const described = await page.locator('#step-picture').getAttribute('aria-label');
    assert.match(described, /^0: 1 \(kept\), 1: 2 \(kept\), 2: 3 \(kept\), 3: 3, 4: 3, 5: 3/);
    await explainedAt(page, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf))));
    const midway = await page.locator('#step-picture').getAttribute('aria-label');
    assert.match(midway, /3: 3 \(read at this step\)/);
    assert.match(midway, /2: 2 \(already read\)/);
    assert.doesNotMatch(midway, /dropped/);
    await page.close();
  }
  // The legend names each colour of the picture on show, and the names under its cells.
  {
    const { page } = await open('rem-dups');
    const steps = await stepThrough(page, '6 1 1 2 3 3 3\n');
    await explainedAt(page, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf))));
    assert.deepEqual(await page.locator('#step-legend li').allTextContents(), ['kept',
      'read at this step', 'already read', 'the names under the cells: the positions that i and kept hold']);
    await page.close();
  }
  // name-echo's buffer as the line read: its first `length` bytes, a NUL among them.
  {
    const { page } = await open('name-echo');
    const steps = await stepThrough(page, 'Ada\0Lovelace\n');
    const written = steps.findIndex((step) => step.variables.length === 12 &&
      step.line === lineOf('demos/name_echo.cpp', 'std::cout.write(piece.data(), length);'));
    assert.ok(written >= 0);
    await explainedAt(page, written);
    const piece = await page.evaluate(() => [...document.querySelectorAll('#step-variables tbody tr')]
      .find((row) => row.cells[0].textContent === 'piece').cells[1].textContent);
    assert.equal(piece, '"Ada\\x00Lovelace"');
    await page.close();
  }
  // Bytes: héllo's é is the two bytes C3 A9, which the program walks one at a time.
  const { page } = await open('string-walk');
  const steps = await stepThrough(page, 'héllo');
  const second = stepOnLine(steps, walkRead, stepOnLine(steps, walkRead, stepOnLine(steps, walkRead)));
  assert.match(await explainedAt(page, second), /reads the byte at position 2: \\xA9, byte 2 of the 2 of "é"/);
  // At the next step, character holds that byte.
  await explainedAt(page, second + 1);
  const shownCharacter = await page.locator('#step-variables tbody tr', { hasText: 'character' }).first()
    .locator('td').nth(1).textContent();
  assert.equal(shownCharacter, '"\\xA9"');
  assert.doesNotMatch(await page.locator('#step-variables').textContent(), /\uFFFD/);
  await page.close();
});

// The terminal runs a program's own data, the step view the data typed there: where the two
// differ, each says which it ran, and a line that sets a variable the run was given says what
// the run used instead.
test('the terminal and the step view each say which data they ran', async () => {
  const rowLine = lineOf('demos/vector_grid.cpp', 'const int rowCount');
  const { page } = await open('vector-grid');
  await until(page, 'the program ends', (s) => s.ended);
  assert.match(await page.locator('#status').textContent(), /^exit status: 0, on its built-in data$/);
  await stepThrough(page);
  assert.doesNotMatch(await page.locator('#step-note').textContent(), /data typed here/);
  await page.fill('#step-input', '2 3');
  await page.click('#step-run');
  await page.waitForFunction(() => document.getElementById('step-note').textContent
    .includes('These are the steps of the data typed here; the terminal runs the program on its own, built-in data.'));
  const steps = await page.evaluate(() => window.steps());
  assert.match(await explainedAt(page, stepOnLine(steps, rowLine)),
    /const int rowCount = 3; \(this run gives rowCount 2 in its place\)/);
  await page.close();
  const walk = await open('string-walk');
  const walked = await stepThrough(walk.page, 'Zoë');
  assert.match(await explainedAt(walk.page, stepOnLine(walked, lineOf('demos/string_walk.cpp', 'const std::string text'))),
    /\(this run gives text "Zoë" in its place\)/);
  await walk.page.close();
});

test('the address carries the program, the input and the step, and brings the view back', async () => {
  const context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await context.newPage();
  const input = '7 10 20 20 30 30 30 30\n';
  await page.goto(`${address}?input=${encodeURIComponent(input)}&step=5#rem-dups`);
  await page.waitForFunction(() => window.steps && window.steps().length > 0);
  const position = () => page.locator('#step-position').textContent();
  const total = (await page.evaluate(() => window.steps())).length;
  assert.equal(await position(), `Step 5 of ${total}`);
  await page.click('#step-next');
  const url = new URL(page.url());
  assert.equal(url.searchParams.get('input'), input);
  assert.equal(url.searchParams.get('step'), '6');
  assert.equal(url.hash, '#rem-dups');
  await page.click('#step-copy-link');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), page.url());
  const steps = await page.evaluate(() => window.steps());
  await page.reload();
  await page.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.equal(await position(), `Step 6 of ${total}`);
  assert.deepEqual(await page.evaluate(() => window.steps()), steps);
  assert.equal(text((await until(page, 'the program ends', (s) => s.ended)).out), text(native('rem-dups', input).out));
  // Another program: its address carries nothing of the one before.
  await page.evaluate(() => { location.hash = 'name-echo'; });
  await until(page, 'name-echo runs', (s) => s.program === 'name-echo');
  assert.equal(new URL(page.url()).search, '');
  await context.close();
});

test('a link never starts a long run by itself', async () => {
  const page = await browser.newPage();
  const input = `700 ${Array(700).fill('2147483647').join(' ')}`;
  await page.goto(`${address}?input=${encodeURIComponent(input)}#factorial-digits`);
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState() &&
    window.runState().waiting);
  await page.waitForFunction(() => document.getElementById('step-status').textContent !== '');
  assert.match(await page.locator('#step-status').textContent(),
    /^This link's input asks for 1,503,238,552,900 factors, a run that takes long, so it is not run until asked/);
  assert.equal(await page.locator('#step-input').inputValue(), input);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const waiting = await state(page);
  assert.equal(waiting.waiting, true, 'nothing was typed');
  assert.deepEqual(await page.evaluate(() => window.steps()), []);
  assert.equal(page.workers().length, 1, 'only the terminal\'s worker, waiting');
  await page.close();
});

test('input that the program refuses gives no steps, and the view says why', async () => {
  const { page } = await open('rem-dups');
  await stepThrough(page);
  await page.fill('#step-input', '3 1 x');
  await page.click('#step-run');
  await page.waitForFunction(() => document.getElementById('step-note').textContent
    .startsWith('The program ended'));
  assert.equal(await page.locator('#step-variables tbody tr').count(), 0, 'no old step stays');
  assert.equal(await page.locator('#step-picture').isVisible(), false);
  // With the program's own line, as the console shows it.
  assert.equal(await page.locator('#step-note').textContent(),
    'The program ended before its operation ran, so there are no steps. It wrote: ' +
    text(native('rem-dups', '3 1 x').err).trim());
  for (const [refused, program] of [['-2 1 2', 'rem-dups'], ['', 'rem-dups']]) {
    await page.fill('#step-input', refused);
    await page.click('#step-run');
    await page.waitForFunction((line) => document.getElementById('step-note').textContent.endsWith(line),
      text(native(program, refused).err).trim());
  }
  assert.deepEqual(await page.evaluate(() => window.steps()), []);
  await page.close();
});

test('the step controls work from the keyboard, and play stops at the end', async () => {
  const { page } = await open('left-rotate');
  await stepThrough(page);
  const position = () => page.locator('#step-position').textContent();
  await page.locator('#step-next').focus();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Space');
  assert.equal(await position(), 'Step 3 of 20');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  assert.equal(await position(), 'Step 2 of 20', 'Previous');
  await page.locator('#step-slider').focus();
  await page.keyboard.press('End');
  assert.equal(await position(), 'Step 20 of 20', 'the slider');
  // The array holds 23 nowhere while it is in first: the picture shows the cell beside it.
  await page.keyboard.press('Home');
  for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
  const label = await page.locator('#step-picture').getAttribute('aria-label');
  assert.match(label, /^0: 45, 1: 45, 2: 56/);
  assert.equal(await page.locator('#step-picture svg text', { hasText: 'first' }).count(), 1);
  await page.locator('#step-first').focus();
  await page.keyboard.press('Enter');
  await page.locator('#step-play').focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#step-play').getAttribute('aria-pressed'), 'true');
  await page.waitForFunction(() => document.getElementById('step-position').textContent === 'Step 20 of 20',
    null, { timeout: 20000 });
  await page.waitForFunction(() => document.getElementById('step-play').getAttribute('aria-pressed') === 'false');
  await page.close();
});

// A count of hundreds of thousands, typed into the terminal and taken from there: the cells are
// too many to draw, and the steps too many to keep, so the view shows the first and the last
// steps with the variables alone.
test("a large array typed into the terminal is stepped from the terminal's input", async () => {
  const { page, errors } = await open('rem-dups');
  const count = 200000;
  const input = `${count}\n` + Array.from({ length: count }, (_, i) => String(i >> 1)).join('\n') + '\n';
  await type(page, [{ paste: input }]);
  await until(page, 'the program ends', (s) => s.ended, 120000);
  await page.click('#step-from-run');
  assert.equal((await page.locator('#step-input').inputValue()).length, input.length);
  const shown = await stepThrough(page);
  const native = nativeSteps('rem-dups', input);
  assert.equal(shown.length, 400);
  assert.deepEqual(shown.slice(0, 200), native.steps.slice(0, 200));
  assert.equal(shown[0].array, null, 'no cells for an array this long');
  assert.match(await page.locator('#step-note').textContent(),
    new RegExp(`^This run takes ${native.total.toLocaleString('en')} steps`));
  assert.deepEqual(errors, []);
  await page.close();
});

// A run of millions of steps: the first and the last are kept, from two runs, and the view says so.
// The processor time that the browser's processes have used, in seconds: every process under
// this one whose name is the browser's, from Linux's /proc.
function browserSeconds() {
  const parents = new Map();
  const times = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      continue; // ended since
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(pid, fields[1]);
    // utime and stime, in clock ticks of 1/100 s.
    if (/\((chromium|chrome)/.test(stat)) times.set(pid, (Number(fields[11]) + Number(fields[12])) / 100);
  }
  const mine = (pid) => {
    for (let at = pid; at && at !== '0'; at = parents.get(at)) {
      if (at === String(process.pid)) return true;
    }
    return false;
  };
  return [...times].filter(([pid]) => mine(pid)).reduce((sum, [, seconds]) => sum + seconds, 0);
}

// The cores that the browser keeps busy over the next MS milliseconds.
async function browserCores(ms) {
  const before = browserSeconds();
  await new Promise((resolve) => setTimeout(resolve, ms));
  return (browserSeconds() - before) / (ms / 1000);
}

test('a long run tells its steps so far and its time as it goes, and Stop frees its core at once', async () => {
  const { page, errors } = await open('factorial-digits');
  await page.fill('#step-input', '1 2147483647\n');
  await page.click('#step-run');
  const status = () => page.locator('#step-status').textContent();
  const told = /^Stepping through the run: ([\d,]+) steps so far, (\d+) s\.$/;
  await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById('step-status')
    .textContent) && !document.getElementById('step-status').textContent.includes(' 0 s.'), told.source,
  { timeout: 20000 });
  const [, first] = told.exec(await status());
  const busy = await browserCores(1000);
  const [, later, seconds] = told.exec(await status());
  assert.ok(Number(later.replace(/,/g, '')) > Number(first.replace(/,/g, '')), `${first} then ${later}`);
  assert.ok(Number(seconds) >= 2, seconds);
  await page.click('#step-stop');
  assert.equal(await status(), 'Stopped.');
  await new Promise((resolve) => setTimeout(resolve, 100));
  const after = await browserCores(500);
  assert.ok(after < busy / 4, `the browser kept ${after.toFixed(2)} cores busy after Stop, ${busy.toFixed(2)} before`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a run too long to keep is shown by its first and last steps', async () => {
  const { page, errors } = await open('factorial-digits');
  const input = '1 3000000\n';
  const shown = await stepThrough(page, input);
  const head = nativeSteps('factorial-digits', input);
  const tail = nativeSteps('factorial-digits', input, head.total - 200);
  assert.equal(shown.length, 400);
  for (let at = 0; at < 200; at += 1) {
    assert.ok(close(shown[at], head.steps[at]), `${JSON.stringify(shown[at])} against ${JSON.stringify(head.steps[at])}`);
  }
  for (let at = 200; at < 400; at += 1) {
    assert.ok(close(shown[at], tail.steps[at]), `${JSON.stringify(shown[at])} against ${JSON.stringify(tail.steps[at])}`);
  }
  assert.equal(await page.locator('#step-note').textContent(),
    `This run takes ${head.total.toLocaleString('en')} steps, too many to keep: the view shows ` +
    'the first 200 and the last 200.');
  await page.locator('#step-slider').fill('200');
  assert.match(await page.locator('#step-position').textContent(),
    new RegExp(`^Step ${(head.total - 199).toLocaleString('en')} of ${head.total.toLocaleString('en')} \\(steps 201 to `));
  assert.deepEqual(errors, []);
  await page.close();
});

// A learner's version of rem-dups, compiled by the page's server: the terminal runs it as the
// same change compiled natively runs, and the step view steps it as the change's instrumented
// copy, built natively, records its steps.
const changedRemDups = () => sourceLines('array_input/rem_dups.cpp').join('\n')
  .replace('if (values[i] != lastKept)', 'if (values[i] == lastKept)');

function nativeVersion(source, input) {
  const folder = join(SCREENSHOT_DIR, 'version');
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

// A server that compiles nothing, as a static host: its address, and a function that ends it.
async function quietServer() {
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

// axe-core on each program's view, with a run in it: no serious or critical violation.
for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
  'vector-grid', 'name-echo', 'string-walk']) {
  test(`${program}'s view has no serious accessibility violation`, async () => {
    const { page } = await open(program);
    await type(page, ['1 5', enter]);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    // With the step view showing a step, its picture, its table and its marked line.
    await stepThrough(page);
    await page.click('#step-next');
    assert.deepEqual(await seriousViolations(page), []);
    await page.close();
  });
}

test('the keyboard reaches every control, leaves the terminal, and scrolls the source', async () => {
  const { page } = await open('rem-dups');
  // Tab and Shift+Tab leave the terminal, and type nothing into it.
  const inTerminal = () => page.evaluate(() => document.activeElement.className === 'xterm-helper-textarea');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await inTerminal(), false, 'Shift+Tab leaves the terminal');
  await page.locator('.xterm-helper-textarea').focus();
  await page.keyboard.press('Tab');
  assert.equal(await inTerminal(), false, 'Tab leaves the terminal');
  const reached = new Set();
  for (let i = 0; i < 30; i += 1) {
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
    await page.keyboard.press('Tab');
  }
  for (const control of ['run', 'stop', 'end', 'source', 'name-echo', 'string-walk']) {
    assert.ok(reached.has(control), `Tab does not reach ${control}: ${[...reached]}`);
  }
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  await page.locator('#source').focus();
  const before = await page.locator('#source').evaluate((e) => e.scrollTop);
  await page.keyboard.press('PageDown');
  // Scrolling by key is animated, so the position moves over a few frames.
  await page.waitForFunction((top) => document.getElementById('source').scrollTop > top, before,
    { timeout: 5000 });
  const state = await page.evaluate(() => window.runState());
  assert.equal(state.ended, false);
  assert.equal(state.out.length, 0);
  await page.close();
});

test('the source opens at the operation, and what the program writes is in the log for screen readers', async () => {
  const { page } = await open('last-occur');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const firstShown = await page.locator('#source').evaluate((e) => {
    const lines = e.textContent.split('\n');
    return lines[Math.round(e.scrollTop / (e.scrollHeight / lines.length))];
  });
  assert.match(firstShown, /^\/\/ Returns the last position/);
  await type(page, ['2 7 7', enter, '7', enter]);
  await until(page, 'the program ends', (s) => s.ended);
  assert.equal(await page.locator('#spoken').textContent(), 'Enter the element you want to search:1');
  assert.equal(await page.locator('#status').getAttribute('role'), 'status');
  await page.close();
});

// On a laptop's screen and on a phone's, once the step view is in sight, the line about to run,
// the state and the controls are on the screen together, step after step, with no scrolling;
// on the wider screens the source beside it shows the line marked too.
test('the marked line, the state and the controls are on one screen, step after step', async () => {
  for (const [width, height, phone] of [[1280, 720, false], [1366, 768, false], [390, 844, true]]) {
    const page = await browser.newPage({ viewport: { width, height }, isMobile: phone, hasTouch: phone });
    await page.goto(`${address}?run=layout#rem-dups`);
    await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    await stepThrough(page);
    await page.evaluate(() => document.getElementById('step-first').scrollIntoView({ block: 'start' }));
    const scrolled = await page.evaluate(() => window.scrollY);
    for (let step = 0; step < 8; step += 1) {
      const outside = await page.evaluate((wide) => {
        const parts = ['#step-excerpt .current', '#step-explain', '#step-picture', '#step-variables',
          '#step-first', '#step-next', '#step-slider', ...(wide ? ['#current-line'] : [])];
        return parts.filter((part) => {
          const box = document.querySelector(part).getBoundingClientRect();
          // A pixel's rounding either way is still on the screen.
          return box.height === 0 || box.top < -1 || box.bottom > window.innerHeight + 1 ||
            box.left < -1 || box.right > window.innerWidth + 1;
        });
      }, !phone);
      assert.deepEqual(outside, [], `${width} × ${height}, step ${step + 1}`);
      await page.click('#step-next');
    }
    assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'the page did not scroll');
    await page.close();
  }
});

test('on a phone the guide fits the screen', async () => {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const build = JSON.parse(readFileSync(join(WEB_DIR, 'build.json'), 'utf8')).id;
  for (const document of ['techniques.html', 'benchmarks.html', 'factorial-verify.html']) {
    await page.goto(`${address}b/${build}/docs/${document}`);
    const width = await page.evaluate(() => window.document.documentElement.scrollWidth);
    assert.ok(width <= 390, `${document} is ${width} px wide`);
  }
  await page.close();
});

test('on a phone the page fits the screen, and End of input ends the input', async () => {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  await page.goto(`${address}?run=phone#name-echo`);
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  const widths = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    terminal: document.querySelector('.xterm-screen').getBoundingClientRect().right,
  }));
  assert.ok(widths.page <= 390, `the page is ${widths.page} px wide`);
  assert.ok(widths.terminal <= 390, `the terminal ends at ${widths.terminal} px`);
  // Every control is a target of 24 × 24 px at least.
  const small = await page.evaluate(() => [...document.querySelectorAll('button, nav a, input, a.try')]
    .filter((e) => e.offsetParent !== null)
    .map((e) => ({ what: e.id || e.textContent, box: e.getBoundingClientRect() }))
    .filter(({ box }) => box.width < 24 || box.height < 24)
    .map(({ what, box }) => `${what}: ${box.width} × ${box.height}`));
  assert.deepEqual(small, []);
  await page.locator('.xterm-helper-textarea').focus();
  await type(page, ['Ada']);
  await page.click('#end');
  await page.click('#end');
  const ended = await until(page, 'the program ends', (s) => s.ended);
  assert.equal(text(ended.out), text(native('name-echo', 'Ada').out));
  await page.close();
});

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
  const folder = join(SCREENSHOT_DIR, 'versions', program);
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
