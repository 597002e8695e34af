// web/serve.mjs against what a hostile page or a careless command line can send it: request
// targets that a URL parser cannot take, links that lead out of the served folder, a folder
// beside it whose name starts like it, methods other than GET, connections that are held open,
// and start-up errors. Each case runs against a small folder made here. Run by the web
// workflow, which sets SERVER.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const { SERVER } = process.env;

const scratch = mkdtempSync(join(tmpdir(), 'serve-test-'));
const root = join(scratch, 'page');
const outside = join(scratch, 'outside');
mkdirSync(join(root, 'docs'), { recursive: true });
mkdirSync(outside);
// A sibling whose path starts with the served folder's: page-other/ beside page/.
mkdirSync(join(scratch, 'page-other'));
writeFileSync(join(root, 'index.html'), '<!doctype html><title>page</title>\n');
writeFileSync(join(root, 'docs', 'guide.md'), '# guide\n');
writeFileSync(join(root, 'compile_commands.json.txt'), 'not a type the page serves\n');
writeFileSync(join(outside, 'secret.js'), 'secret\n');
writeFileSync(join(scratch, 'page-other', 'secret.js'), 'secret\n');
symlinkSync(join(outside, 'secret.js'), join(root, 'link.js'));
symlinkSync(outside, join(root, 'linked'));
// A link that stays inside is followed.
symlinkSync(join(root, 'index.html'), join(root, 'inside.html'));

let server;
let port;

function startServer(args) {
  return spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
}

// The port that a server started by the test says it serves on.
function portOf(child) {
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (data) => {
      const match = /127\.0\.0\.1:(\d+)\//.exec(data.toString());
      if (match) resolve(Number(match[1]));
    });
    child.on('exit', () => reject(new Error('the server ended')));
  });
}

before(async () => {
  server = startServer([root, '0']);
  port = await portOf(server);
});

after(() => {
  server?.kill();
  rmSync(scratch, { recursive: true, force: true });
});

// Sends raw bytes and returns the whole answer as text, once the server closes the connection.
function raw(bytes, timeout = 10000) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    let answer = '';
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no end of the answer within ${timeout} ms: ${JSON.stringify(answer)}`));
    }, timeout);
    socket.on('data', (data) => { answer += data.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve(answer); });
    socket.write(bytes);
  });
}

function request(method, target) {
  return raw(`${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
}

function statusOf(answer) {
  return Number(/^HTTP\/1\.1 (\d{3})/.exec(answer)?.[1]);
}

function header(answer, name) {
  const head = answer.split('\r\n\r\n', 1)[0];
  const line = head.split('\r\n').find((l) => l.toLowerCase().startsWith(name.toLowerCase() + ':'));
  return line?.slice(name.length + 1).trim();
}

const cases = [
  // Targets that end a server which hands them to new URL(): paths that name nothing, or that
  // cannot be decoded.
  { method: 'GET', target: '//[', status: 404 },
  { method: 'GET', target: '//%', status: 400 },
  { method: 'GET', target: '//a^b/', status: 404 },
  { method: 'GET', target: '//a:b@/x', status: 404 },
  { method: 'GET', target: '/%zz', status: 400 },
  { method: 'GET', target: '/%00.html', status: 400 },
  { method: 'GET', target: '*', status: 400 },
  // Out of the folder by name, by link, and into a sibling that starts like it.
  { method: 'GET', target: '/../outside/secret.js', status: 404 },
  { method: 'GET', target: '/%2e%2e/outside/secret.js', status: 404 },
  { method: 'GET', target: '/../page-other/secret.js', status: 404 },
  { method: 'GET', target: '/link.js', status: 404 },
  { method: 'GET', target: '/linked/secret.js', status: 404 },
  // Files of types that the page does not have, and folders.
  { method: 'GET', target: '/compile_commands.json.txt', status: 404 },
  { method: 'GET', target: '/docs', status: 404 },
  // Other methods.
  { method: 'POST', target: '/', status: 405 },
  { method: 'PUT', target: '/index.html', status: 405 },
  { method: 'DELETE', target: '/index.html', status: 405 },
  // What the page is made of.
  { method: 'GET', target: '/', status: 200, body: '<!doctype html><title>page</title>\n' },
  { method: 'GET', target: '/index.html?x=1#y', status: 200, body: '<!doctype html><title>page</title>\n' },
  { method: 'GET', target: '/inside.html', status: 200, body: '<!doctype html><title>page</title>\n' },
  { method: 'GET', target: '/docs/guide.md', status: 200, body: '# guide\n' },
  { method: 'HEAD', target: '/docs/guide.md', status: 200, body: '' },
];

for (const c of cases) {
  test(`${c.method} ${c.target} is answered ${c.status}, with the isolation headers`, async () => {
    const answer = await request(c.method, c.target);
    assert.equal(statusOf(answer), c.status, answer);
    assert.equal(header(answer, 'Cross-Origin-Opener-Policy'), 'same-origin');
    assert.equal(header(answer, 'Cross-Origin-Embedder-Policy'), 'require-corp');
    assert.match(header(answer, 'Content-Security-Policy'), /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval';/);
    if (c.status === 405) assert.equal(header(answer, 'Allow'), 'GET, HEAD');
    if (c.body !== undefined) assert.equal(answer.split('\r\n\r\n').slice(1).join('\r\n\r\n'), c.body);
    assert.doesNotMatch(answer, /secret/);
  });
}

// Requests that node's parser refuses before any handler sees them, and CONNECT, which node hands
// over apart: each gets its answer with the isolation headers too.
const malformed = [
  { name: 'a lowercase method', bytes: 'get / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n', status: 400 },
  { name: 'HTTP/9.9', bytes: 'GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n', status: 400 },
  { name: 'a header without a colon', bytes: 'GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n', status: 400 },
  { name: 'headers over 16 KB', bytes: `GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: ${'a'.repeat(17000)}\r\n\r\n`, status: 431 },
  { name: 'a bare LF in a header', bytes: 'GET / HTTP/1.1\r\nHost: 127.0.0.1\nX-A: b\r\n\r\n', status: 400 },
  { name: 'Transfer-Encoding with Content-Length', bytes: 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n', status: 400 },
  { name: 'CONNECT', bytes: 'CONNECT 127.0.0.1:80 HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n', status: 405 },
];

for (const c of malformed) {
  test(`${c.name} is answered ${c.status}, with the isolation headers`, async () => {
    const answer = await raw(c.bytes);
    assert.equal(statusOf(answer), c.status, answer);
    assert.equal(header(answer, 'Cross-Origin-Opener-Policy'), 'same-origin', answer);
    assert.equal(header(answer, 'Cross-Origin-Embedder-Policy'), 'require-corp', answer);
    assert.equal(header(answer, 'Cross-Origin-Resource-Policy'), 'same-origin', answer);
    if (c.status === 405) assert.equal(header(answer, 'Allow'), 'GET, HEAD');
  });
}

test('the server goes on after every bad request', async () => {
  for (const c of cases) await request(c.method, c.target);
  for (const c of malformed) await raw(c.bytes);
  assert.equal(statusOf(await request('GET', '/')), 200);
  assert.equal(server.exitCode, null);
});

test('a connection that sends nothing, or its headers too slowly, is closed', async () => {
  const started = Date.now();
  const idle = raw('', 15000);
  // Valid headers, a byte a second, which would take a minute: the server drops the connection
  // once its 5 s for the headers are over (checked every second), and not before, since every
  // byte is one that a request may hold.
  const headers = 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: a slow client of the test\r\n\r\n';
  const slow = new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    let sent = 0;
    let answer = '';
    const timer = setInterval(() => socket.write(headers[sent++ % headers.length]), 1000);
    const limit = setTimeout(() => { clearInterval(timer); socket.destroy(); reject(new Error('still open')); }, 15000);
    socket.on('data', (data) => { answer += data.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      clearTimeout(limit);
      resolve({ seconds: (Date.now() - started) / 1000, answer });
    });
  });
  const [, dropped] = await Promise.all([idle, slow]);
  assert.ok(dropped.seconds >= 4.5 && dropped.seconds < 9, `dropped after ${dropped.seconds} s`);
  assert.ok(dropped.answer === '' || statusOf(dropped.answer) === 408, dropped.answer);
  assert.equal(statusOf(await request('GET', '/')), 200);
});

test('with few file descriptors and a thousand held connections, the page is still served', async () => {
  // A server of its own, under a limit of 300 descriptors.
  const limited = spawn('sh', ['-c', 'ulimit -n 300 && exec "$0" "$@"', process.execPath, SERVER, root, '0'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    const limitedPort = await portOf(limited);
    const held = [];
    for (let i = 0; i < 1000; ++i) {
      const socket = connect(limitedPort, '127.0.0.1');
      socket.on('error', () => {});
      held.push(socket);
      await new Promise((resolve) => { socket.on('connect', resolve); socket.on('close', resolve); });
    }
    try {
      for (let i = 0; i < 5; ++i) {
        const started = Date.now();
        const answer = await new Promise((resolve, reject) => {
          const socket = connect(limitedPort, '127.0.0.1');
          let text = '';
          socket.on('data', (data) => { text += data.toString('latin1'); });
          socket.on('error', reject);
          socket.on('close', () => resolve(text));
          socket.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n');
        });
        assert.equal(statusOf(answer), 200, answer);
        assert.ok(Date.now() - started < 2000, `answered after ${Date.now() - started} ms`);
      }
    } finally {
      for (const socket of held) socket.destroy();
    }
  } finally {
    limited.kill();
  }
});

test('start-up errors are one line and status 1', async () => {
  const missing = join(scratch, 'nothing-here');
  const noPage = join(scratch, 'outside');
  // A folder whose index.html is a folder too.
  const directoryPage = join(scratch, 'directory-page');
  mkdirSync(join(directoryPage, 'index.html'), { recursive: true });
  const runs = [
    { args: [root, 'eighty'], line: /^serve\.mjs: the port must be a whole number from 0 to 65535 \(0: any free port\), not "eighty"\n$/ },
    { args: [root, '70000'], line: /^serve\.mjs: the port must be a whole number/ },
    { args: [missing, '0'], line: /^serve\.mjs: ".*nothing-here" holds no page; build it with: cmake --preset web && cmake --build --preset web --target page\n$/ },
    { args: [noPage, '0'], line: /^serve\.mjs: ".*outside" holds no page;/ },
    { args: [root, String(port)], line: new RegExp(`^serve\\.mjs: port ${port} is in use; give another port, or 0 for any free port\\n$`) },
    { args: [directoryPage, '0'], line: /^serve\.mjs: ".*directory-page" holds no page;/ },
    { args: [root, '0', 'extra'], line: /^serve\.mjs: takes at most a folder and a port, not "extra"\n$/ },
    { args: [root, '0', '--compiles', '0'], line: /^serve\.mjs: --compiles takes a whole number from 1 to 999, not "0"\n$/ },
    { args: [root, '0', '--compiles'], line: /^serve\.mjs: --compiles takes a whole number from 1 to 999, not ""\n$/ },
    { args: [root, '0', '--listen', '0.0.0.0'], line: /^serve\.mjs: --listen takes one address of this machine, as 127\.0\.0\.1 or 192\.168\.1\.20, not "0\.0\.0\.0"\n$/ },
    { args: [root, '0', '--listen', 'classroom'], line: /^serve\.mjs: --listen takes one address/ },
    { args: [root, '0', '--listen', '192.0.2.1'], line: /^serve\.mjs: 192\.0\.2\.1 is no address of this machine; give one of its own, or leave out --listen\n$/ },
  ];
  for (const run of runs) {
    const result = spawnSync(process.execPath, [SERVER, ...run.args], { encoding: 'utf8', timeout: 10000 });
    assert.equal(result.status, 1, run.args.join(' '));
    assert.match(result.stderr, run.line);
    assert.equal(result.stderr.split('\n').length, 2, result.stderr);
    assert.equal(result.stdout, '');
  }
});

// With --no-compile, as on a host with no compiler, a compile request is a POST like any other.
test('--no-compile answers no compile request', async () => {
  const quiet = startServer([root, '0', '--no-compile']);
  try {
    const at = await portOf(quiet);
    const answer = await fetch(`http://127.0.0.1:${at}/compile`, { method: 'POST',
      headers: { 'Content-Type': 'application/json' }, body: '{"program":"rem-dups","source":""}' });
    assert.equal(answer.status, 405);
  } finally {
    quiet.kill();
  }
});
