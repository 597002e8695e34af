// The compile requests of web/serve.mjs as a class sends them: many at once, which wait their
// turn in a queue and learn their place in it, and requests that end badly (a body too large,
// cut off or too slow, a client that goes away, a compile that throws), after each of which the
// compile slot is free again; and the exact checks of where a request comes from and of its
// source's size; and the page's words for its place in the queue. Most servers here stand a wait
// for each compile (COMPILE_FAKE_MS), so that a queue fills without em++ and its time; one
// compiles for real. Run by the web workflow, which sets SERVER, WEB_DIR, SOURCE_DIR,
// STEPS_PYTHON, NPM_DIR (playwright-core), CHROMIUM and the path to em++; without NPM_DIR the
// page's case is skipped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { request } from 'node:http';
import { createRequire } from 'node:module';
import { connect } from 'node:net';
import { join, resolve } from 'node:path';

const { SERVER, WEB_DIR, SOURCE_DIR, NPM_DIR, CHROMIUM } = process.env;
const servers = [];

// A server of the test's own with ARGS after the folder, and ENV on top of the test's: its port,
// once it says that it compiles.
function startServer(args, env = {}) {
  const child = spawn(process.execPath, [SERVER, WEB_DIR, '0', ...args],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, ...env } });
  servers.push(child);
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (data) => {
      const match = /at http:\/\/127\.0\.0\.1:(\d+)\/( \(and compiling)?/.exec(data.toString());
      if (match?.[2]) resolve(Number(match[1]));
      else if (match) reject(new Error(`the server does not compile: ${data}`));
    });
    child.on('exit', () => reject(new Error('the server ended, or does not compile')));
  });
}

// One slot, and a compile of a second that answers no build.
let single;
// Two slots, and compiles of two seconds, for a class: time enough for twelve to queue behind
// the first two on a loaded machine.
let pair;

before(async () => {
  [single, pair] = await Promise.all([
    startServer(['--compiles', '1'], { COMPILE_FAKE_MS: '1000' }),
    startServer(['--compiles', '2'], { COMPILE_FAKE_MS: '2000' }),
  ]);
});

after(() => {
  for (const child of servers) child.kill();
});

const own = (port) => `127.0.0.1:${port}`;
const remDups = () => readFileSync(join(SOURCE_DIR, 'array_input/rem_dups.cpp'), 'utf8');
const version = { program: 'rem-dups', source: 'int main() {}\n' };

// A compile request to PORT as the page sends it, or with other HEADERS (null: not sent), which
// must be answered within WITHIN ms: { status, text, json, at }, at the time of its answer. The
// request is `asking`, for a test to end it early.
function compile(port, body, headers = {}, within = 120000) {
  const sent = { Host: own(port), Origin: `http://${own(port)}`,
    'Content-Type': 'application/json', ...headers };
  let asking;
  const answered = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      asking.destroy();
      reject(new Error(`no answer within ${within} ms`));
    }, within);
    asking = request({ host: '127.0.0.1', port, path: '/compile', method: 'POST', agent: false,
      headers: Object.fromEntries(Object.entries(sent).filter(([, value]) => value !== null)) },
    (response) => {
      const parts = [];
      response.on('data', (data) => parts.push(data));
      response.on('end', () => {
        clearTimeout(timer);
        const text = Buffer.concat(parts).toString();
        resolve({ status: response.statusCode, text, at: Date.now(),
          json: response.headers['content-type'] === 'application/json' ? JSON.parse(text) :
            null });
      });
    });
    asking.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    asking.end(JSON.stringify(body));
  });
  answered.asking = asking;
  return answered;
}

async function queue(port, client) {
  const answer = await fetch(`http://${own(port)}/compile/queue?client=${client}`);
  assert.equal(answer.status, 200);
  return answer.json();
}

// Waits until CLIENT's compile ASKED has a place, in the queue or running: its place, or how
// it ended before it had one.
async function placed(port, client, asked) {
  let ended = null;
  asked.then((said) => { ended = `answered ${said.status ?? JSON.stringify(said)} first`; },
    (error) => { ended = `failed first: ${error.message}`; });
  for (;;) {
    const { place } = await queue(port, client);
    if (place !== null) return place;
    if (ended) return ended;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// A compile request written by hand to PORT, its body LENGTH bytes long as its header says, of
// which it sends SENT at once: { socket, ended }, ended resolving to the status of the answer,
// or 'closed' where the connection closed without one.
function partial(port, length, sent) {
  const socket = connect(port, '127.0.0.1');
  socket.on('error', () => {});
  let text = '';
  socket.on('data', (data) => { text += data.toString('latin1'); });
  const ended = new Promise((resolve) => socket.on('close', () => {
    const status = /^HTTP\/1\.1 (\d{3})/.exec(text);
    resolve(status ? Number(status[1]) : 'closed');
  }));
  socket.write(`POST /compile HTTP/1.1\r\nHost: ${own(port)}\r\nOrigin: http://${own(port)}\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${length}\r\nConnection: close\r\n\r\n`);
  socket.write(' '.repeat(sent));
  return { socket, ended };
}

// Writes to SOCKET until it has sent LENGTH bytes or the server has closed it.
async function pour(socket, length) {
  for (let sent = 0; sent < length && !socket.destroyed; sent += 64 * 1024) {
    if (!socket.write(' '.repeat(Math.min(64 * 1024, length - sent)))) {
      await new Promise((resolve) => {
        socket.once('drain', resolve);
        socket.once('close', resolve);
      });
    }
  }
}

// The body limit of serve.mjs, 6 × 64 KiB + 1024, and its 16 times, past which it drops one.
const BODY_LIMIT = 6 * 64 * 1024 + 1024;

test('the compile slot comes back after every way a request can end badly', async () => {
  // Each: how it goes wrong, what the client gets, and whether it stays in hand for a while,
  // during which the one slot must be free for another compile.
  const cases = [
    ['a body over 16 times the limit, dropped', 'closed', false, () => {
      const bad = partial(single, 16 * BODY_LIMIT + 64 * 1024, 0);
      pour(bad.socket, 16 * BODY_LIMIT + 64 * 1024);
      return bad;
    }],
    ['a body over the limit, read to its end', 413, false, () => {
      const bad = partial(single, 2 * BODY_LIMIT, 0);
      pour(bad.socket, 2 * BODY_LIMIT);
      return bad;
    }],
    ['a client that closes mid-body', 'closed', true, () => {
      const bad = partial(single, 1000, 100);
      return { ...bad, finish: () => bad.socket.destroy() };
    }],
    ['a body that comes too slowly', 408, true, () => partial(single, 1000, 10)],
  ];
  for (const [what, end, holds, start] of cases) {
    const bad = start();
    if (holds) {
      const meanwhile = await compile(single, version, {}, 5000);
      assert.equal(meanwhile.status, 200, `${what}: another compile meanwhile`);
      bad.finish?.();
    }
    assert.equal(await bad.ended, end, what);
    const next = await compile(single, version, {}, 5000);
    assert.equal(next.status, 200, `${what}: the next compile`);
    assert.deepEqual(next.json, { ok: false, errors: [] }, what);
  }
});

test('a compile that throws is answered 500 and frees its slot', async () => {
  const thrown = { program: 'rem-dups', source: 'throw' };
  const answers = await Promise.all([thrown, thrown, version].map((body) =>
    compile(single, body, {}, 5000)));
  assert.deepEqual(answers.map((a) => [a.status, a.text]), [
    [500, 'the server could not compile: its terminal says why\n'],
    [500, 'the server could not compile: its terminal says why\n'],
    [200, JSON.stringify({ ok: false, errors: [] })]]);
});

test('a class of twelve at --compiles 2 gets every answer, in order of arrival', async () => {
  // Each sent once the one before has its place, so that the order of arrival is known.
  const answers = [];
  const places = [];
  for (let i = 0; i < 12; i += 1) {
    answers.push(compile(pair, version, { 'X-Compile-Client': `learner-${i}` }));
    places.push(await placed(pair, `learner-${i}`, answers[i]));
  }
  // Two run; the others wait behind them.
  assert.deepEqual(places, [0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  const done = await Promise.all(answers);
  assert.deepEqual(done.map((a) => a.status), Array(12).fill(200));
  // The compiles take two seconds each, two at a time: each answer comes before the one two
  // behind it, which could start only once one ahead of it had ended.
  for (let i = 0; i + 2 < 12; i += 1) {
    assert.ok(done[i].at <= done[i + 2].at, `answer ${i} at ${done[i].at}, ${i + 2} at ` +
      `${done[i + 2].at}`);
  }
  const elapsed = done[11].at - done[0].at;
  assert.ok(elapsed >= 9000, `${elapsed} ms from the first answer to the last`);
});

test('the place reported goes down, and the wait with it', async () => {
  const answers = [];
  for (let i = 0; i < 6; i += 1) {
    answers.push(compile(pair, version, { 'X-Compile-Client': `waiting-${i}` }));
    const place = await placed(pair, `waiting-${i}`, answers[i]);
    assert.equal(typeof place, 'number', String(place));
  }
  // The last: behind two running and three waiting.
  const seen = [];
  let last = false;
  answers[5].then(() => { last = true; });
  while (!last) {
    const said = await queue(pair, 'waiting-5');
    if (said.place !== null) seen.push(said);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(seen[0].place, 4);
  assert.equal(seen[0].ahead, 3);
  for (let i = 1; i < seen.length; i += 1) {
    assert.ok(seen[i].place <= seen[i - 1].place, JSON.stringify(seen));
    if (seen[i].place > 0) assert.equal(seen[i].ahead, seen[i].place - 1);
  }
  // The two ahead of each pair end together but for the moment between their starts, in which
  // the odd places may be seen.
  const places = [...new Set(seen.map((s) => s.place))];
  assert.deepEqual(places.filter((place) => place % 2 === 0), [4, 2, 0], JSON.stringify(seen));
  // Once a compile has ended, the average is its two seconds, and the wait is counted in steps
  // of it: about 4 s as two start, one ahead of it, and 2 s and less while it runs.
  const timed = seen.filter((s) => s.averageSeconds !== null);
  assert.ok(timed.every((s) => Math.abs(s.averageSeconds - 2) < 0.3), JSON.stringify(seen));
  const next = timed.find((s) => s.place === 2).seconds;
  const running = timed.filter((s) => s.place === 0).map((s) => s.seconds);
  assert.ok(next >= 3.2 && next <= 4.6, `${next} s with one ahead`);
  assert.ok(running.every((s) => s <= 2.1), JSON.stringify(running));
  assert.ok(running.at(-1) < running[0]);
  assert.deepEqual((await Promise.all(answers)).map((a) => a.status), Array(6).fill(200));
  // Answered, it has no place.
  assert.deepEqual(await queue(pair, 'waiting-5'), { place: null, ahead: 0,
    averageSeconds: seen.at(-1).averageSeconds, seconds: null });
});

test('one client holds one place, and one that goes away frees its place at once', async () => {
  const running = compile(single, version, { 'X-Compile-Client': 'alice' });
  assert.equal(await placed(single, 'alice', running), 0);
  // The same tab again, while its first runs: told so at once, and its first goes on.
  const again = await compile(single, version, { 'X-Compile-Client': 'alice' }, 500);
  assert.deepEqual([again.status, again.text], [409,
    'a compile of yours is already waiting or running: its answer comes first\n']);
  const bob = compile(single, version, { 'X-Compile-Client': 'bob' });
  bob.catch(() => {});
  assert.equal(await placed(single, 'bob', bob), 1);
  const carol = compile(single, version, { 'X-Compile-Client': 'carol' });
  assert.equal(await placed(single, 'carol', carol), 2);
  // Bob's tab closes: Carol is next, well before Alice's compile ends, and Bob may come again.
  bob.asking.destroy();
  const gone = Date.now();
  while ((await queue(single, 'carol')).place !== 1) {
    assert.ok(Date.now() - gone < 500, 'Carol still behind Bob');
  }
  assert.equal((await queue(single, 'bob')).place, null);
  const bobAgain = compile(single, version, { 'X-Compile-Client': 'bob' });
  assert.equal(await placed(single, 'bob', bobAgain), 2);
  // Requests that name no client are each their own.
  const nameless = [compile(single, version), compile(single, version)];
  const done = await Promise.all([running, carol, bobAgain, ...nameless]);
  assert.deepEqual(done.map((a) => a.status), [200, 200, 200, 200, 200]);
  assert.ok(done[0].at <= done[1].at && done[1].at <= done[2].at);
});

test('a full queue says so, and its places are free again as their clients go', async () => {
  // A compile long enough for 64 to queue behind it.
  const port = await startServer(['--compiles', '1'], { COMPILE_FAKE_MS: '3000' });
  const running = compile(port, version, { 'X-Compile-Client': 'running' });
  assert.equal(await placed(port, 'running', running), 0);
  const waiting = [];
  for (let i = 0; i < 64; i += 1) {
    const asked = compile(port, version, { 'X-Compile-Client': `full-${i}` });
    asked.catch(() => {});
    waiting.push(asked);
    assert.equal(await placed(port, `full-${i}`, asked), i + 1);
  }
  const refused = await compile(port, version, { 'X-Compile-Client': 'one-more' }, 500);
  assert.deepEqual([refused.status, refused.text], [503,
    'the class\'s queue for the compiler is full (64 waiting); try again in a minute\n']);
  for (const asked of waiting) asked.asking.destroy();
  const late = compile(port, version, { 'X-Compile-Client': 'one-more' });
  assert.equal(await placed(port, 'one-more', late), 1);
  assert.deepEqual([(await running).status, (await late).status], [200, 200]);
});

test('a compile must come from this server\'s own page exactly, with a JSON body exactly',
  async () => {
  const port = String(single);
  const cases = [
    ['the page itself', {}, 200],
    // A page on the port whose digits start with this one's, as 18080 beside 1808, and the
    // other way round.
    ['a page on a longer port', { Origin: `http://127.0.0.1:${port}0` }, 403],
    ['a page on a shorter port', { Origin: `http://127.0.0.1:${port.slice(0, -1)}` }, 403],
    ['a page of a host that starts with this one', { Origin: `http://${own(port)}.evil.example` },
      403],
    ['a page over https', { Origin: `https://${own(port)}` }, 403],
    ['JSON in UTF-8', { 'Content-Type': 'application/json; charset=utf-8' }, 200],
    ['JSON in UTF-8, as another browser writes it',
      { 'Content-Type': 'application/json;charset=UTF-8' }, 200],
    // Types that another site's page may send without asking first (no CORS preflight), with the
    // JSON type inside them.
    ['text that names JSON as its charset',
      { 'Content-Type': 'text/plain;charset=application/json' }, 415],
    ['a form whose boundary is the JSON type',
      { 'Content-Type': 'multipart/form-data; boundary=application/json' }, 415],
    ['text with a parameter that ends as JSON does',
      { 'Content-Type': 'text/plain; x=application/json; charset=utf-8' }, 415],
    ['a type that starts as JSON', { 'Content-Type': 'application/json-seq' }, 415],
    ['JSON and another type', { 'Content-Type': 'application/json, text/plain' }, 415],
    ['JSON in another charset', { 'Content-Type': 'application/json; charset=latin1' }, 415],
    ['a client name with a space', { 'X-Compile-Client': 'a b' }, 400],
    ['a client name too long', { 'X-Compile-Client': 'x'.repeat(65) }, 400],
  ];
  for (const [what, headers, status] of cases) {
    const answer = await compile(single, version, headers);
    assert.equal(answer.status, status, `${what}: ${answer.text}`);
  }
});

test('the source limit is 64 KiB of UTF-8, and a real compile waits its turn', async () => {
  // The real compiler, one slot.
  const real = await startServer(['--compiles', '1']);
  const over = [{ line: 1, column: 1, text: 'the source is over 64 KiB' }];
  // The source padded with a comment to LENGTH bytes of UTF-8, in three-byte characters.
  const padded = (length) => {
    const start = `${remDups()}// `;
    const room = length - Buffer.byteLength(start) - 1;
    return `${start}${'中'.repeat(Math.floor(room / 3))}${'x'.repeat(room % 3)}\n`;
  };
  const cases = [
    // 30,010 characters, 90,022 bytes.
    ['three-byte characters, far under 64 Ki of them', `// ${'中'.repeat(30006)}\n`, over],
    ['one byte over', padded(64 * 1024 + 1), over],
  ];
  for (const [what, source, errors] of cases) {
    const answer = await compile(real, { program: 'rem-dups', source }, {}, 20000);
    assert.deepEqual(answer.json, { ok: false, errors }, what);
  }
  // Two at once, each the limit to the byte: the second waits for the first, and both compile.
  const first = compile(real, { program: 'rem-dups', source: padded(64 * 1024) },
    { 'X-Compile-Client': 'first' });
  assert.equal(await placed(real, 'first', first), 0);
  const second = compile(real, { program: 'rem-dups', source: padded(64 * 1024) },
    { 'X-Compile-Client': 'second' });
  assert.equal(await placed(real, 'second', second), 1);
  const done = await Promise.all([first, second]);
  for (const answer of done) {
    assert.equal(answer.json.ok, true, JSON.stringify(answer.json.errors));
    assert.equal(Buffer.from(answer.json.steps, 'base64').subarray(0, 4).toString('latin1'),
      '\0asm');
  }
  assert.ok(done[0].at <= done[1].at);
});

test('the page shows its place in the queue, and a refusal as a status, not at a line',
  { skip: !NPM_DIR && 'NPM_DIR (playwright-core) is not set' }, async () => {
    const { chromium } = createRequire(resolve(NPM_DIR, 'package.json'))('playwright-core');
    const port = await startServer(['--compiles', '1'], { COMPILE_FAKE_MS: '3000' });
    const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
    try {
      const tabs = [];
      const errors = [];
      for (let i = 0; i < 3; i += 1) {
        const tab = await browser.newPage();
        tab.on('pageerror', (error) => errors.push(error.message));
        await tab.goto(`http://${own(port)}/?run=${i}#rem-dups`);
        await tab.waitForFunction(() => window.runState && window.runState());
        tabs.push(tab);
      }
      // Three tabs in turn, each once the one before has its place; the last one's status line,
      // as it changes. Each tab's name for the queue, which the page keeps in the tab's session
      // storage, is set here, for the test to ask the queue by.
      const compiles = [];
      for (const [i, tab] of tabs.entries()) {
        await tab.evaluate((name) => sessionStorage.setItem('compile-client', name), `tab-${i}`);
        const compiling = tab.evaluate(() => window.compile('int main() {}\n'));
        compiles.push(compiling);
        const place = await placed(port, `tab-${i}`, compiling);
        assert.equal(typeof place, 'number', String(place));
      }
      const said = [];
      let answered = false;
      compiles[2].then(() => { answered = true; });
      while (!answered) {
        const line = await tabs[2].locator('#edit-status').textContent();
        if (said.at(-1) !== line) said.push(line);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      said.push(await tabs[2].locator('#edit-status').textContent());
      const shown = (pattern) => assert.ok(said.some((line) => pattern.test(line)),
        `${pattern}: ${JSON.stringify(said)}`);
      shown(/^Waiting for the compiler: 1 learner ahead of you\.$/);
      shown(/^Waiting for the compiler: you are next; your answer in about [4-6] s\.$/);
      shown(/^Compiling your version: about [1-3] s to go\.$/);
      assert.match(said.at(-1), /^Your version does not compile \([\d.]+ s\)\.$/);
      // A compile that fails on the server: the server's line in the status, and no line of the
      // source marked.
      const thrown = await tabs[0].evaluate(() => window.compile('throw'));
      assert.deepEqual(thrown, { ok: false, errors: [],
        refused: 'the server could not compile: its terminal says why' });
      assert.equal(await tabs[0].locator('#edit-status').textContent(),
        'Not compiled: the server could not compile: its terminal says why.');
      assert.equal(await tabs[0].locator('.cm-lintRange-error').count(), 0);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });
