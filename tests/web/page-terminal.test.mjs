// The terminal: typed and pasted runs against the native programs, Stop, Ctrl-C, type-ahead, Run
// again, and a host that sends no special headers; it leaves a screenshot of each program's page
// in SCREENSHOT_DIR. Alone: ctest --test-dir build/web -R WebPage.Terminal --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import {
  servePage, SCREENSHOT_DIR, WEB_DIR, address, browser, native, open, screen, state, until, text,
  type, enter, ctrlD, backspace, press, workersLeft,
} from './page-helper.mjs';

servePage('terminal');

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

// A read of standard input takes part of what the page has handed over, and the next read the
// rest: here one line of cases, one piece of input, and lines pasted at once, which are handed
// over together once the program has taken the first; each some 20 KB, more than a read takes,
// and an odd count of bytes, a multiple of no read's size. A case is still to come after them,
// typed once they are answered, so that the program reads on past their end and waits there.
const pastedCases = Array.from({ length: 4999 }, (_, i) => String(100 + (i % 900)));
for (const [what, pasted] of [
  ['on one line', `5000 ${pastedCases.join(' ')}\n`],
  ['a line each', `5000\n${pastedCases.join('\n')}\n`],
]) {
  test(`factorial-digits reads 4,999 cases pasted ${what}, then one typed`, async () => {
    const { page, errors } = await open('factorial-digits');
    await type(page, [{ paste: pasted }]);
    const lines = (s) => s.out.filter((byte) => byte === 10).length;
    const answered = await until(page, 'the pasted cases are answered',
      (s) => s.ended || (s.waiting && lines(s) === 4999));
    if (!answered.ended) await type(page, ['7', enter]);
    const ended = await until(page, 'the program ends', (s) => s.ended);
    const expected = native('factorial-digits', `${pasted}7\n`);
    assert.equal(text(ended.err), text(expected.err), 'standard error');
    assert.equal(text(ended.out), text(expected.out), 'standard output');
    assert.equal(ended.status, expected.status, 'exit status');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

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

// Whether a script that the page writes, not one of its files, runs there: the page's policy
// allows its own files alone.
const runsInline = () => {
  const script = document.createElement('script');
  script.textContent = 'window.ranInline = true;';
  document.head.append(script);
  return window.ranInline === true;
};

test('a script that is not one of the page\'s files does not run, in the page or in its worker', async () => {
  const { page, errors } = await open('rem-dups');
  assert.equal(await page.evaluate(runsInline), false);
  assert.match(errors.map((error) => error.message).join('\n'), /Content Security Policy/);
  // A worker of the page's, as the terminal's and the step view's are, may not eval either.
  const evals = await page.evaluate(() => new Promise((done) => {
    const source = 'try { eval("1"); postMessage(true); } catch { postMessage(false); }';
    const worker = new Worker(URL.createObjectURL(new Blob([source],
      { type: 'text/javascript' })));
    worker.onmessage = (event) => done(event.data);
    worker.onerror = () => done('not started');
  }));
  assert.notEqual(evals, true);
  await page.close();
});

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
    assert.deepEqual(errors.splice(0), []);
    // The service worker gives the page the policy that serve.mjs sends.
    assert.equal(await page.evaluate(runsInline), false);
    assert.equal(errors.length, 1);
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
