// Serves the page that the web build assembles, on this machine only:
//   node web/serve.mjs [FOLDER] [PORT] [--listen ADDRESS] [--no-compile] [--compiles N]
//                      [--public HOST:PORT]
//     (by default build/web/page, port 8080, 0 for any free port, and 127.0.0.1, this machine
//     alone; a teacher may give the address of the machine on the class's network. Behind a
//     load balancer (web/server/nginx-class.conf), --public names the address at which the
//     learners reach the page, the one Host and Origin a compile request may name.)
// It prints the address it serves. Every response carries the two headers that let the page
// share memory with the program's worker (cross-origin isolation). Only files that really lie
// in FOLDER are served, a link that leads out of it is refused, and a request that is malformed,
// idle or too slow gets its answer or is dropped without ending the server.
//
// Where emscripten's em++ is on the path, and unless --no-compile is given, it also compiles a
// learner's version of a program (compile.mjs): POST /compile with the JSON body { program,
// source } answers { ok, errors } or { ok, steps, program, stepsRefused }, and GET /compile
// { compiles: true, steps }, where STEPS tells whether the step view's builds are made too.
// Such a request is taken only from the page's own origin at the address served, whose Host and
// Origin it must name (no other site's page, and no name that a rebinding DNS points here), with
// a JSON body, which no form of another site can send.
//
// N compiles run at once, 1 by default; a class's others wait their turn in a queue, in order
// of arrival, with their connections open, up to QUEUE_LIMIT of them (one more is answered 503).
// The page names its tab in the header X-Compile-Client, and such a client, by that name and
// its address, holds at most one place: a second compile while its first waits or runs is
// answered 409. GET /compile/queue?client=NAME answers where the client's compile is:
// { place, ahead, averageSeconds, seconds }, place 1 for the next to start, 0 while it compiles,
// null where it has none; seconds, the wait for its answer that the compiles' average gives,
// and averageSeconds are null until a compile has ended. A request leaves the queue as soon as
// its connection closes.
import { createServer } from 'node:http';
import { isIP } from 'node:net';
import { readFileSync, realpathSync, statSync } from 'node:fs';
import { readFile, realpath, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  BUILD_GONE, canCompile, compileUnavailable, compileVersion, prepareCompiles, PROGRAMS,
  SOURCE_LIMIT, stepsUnavailable,
} from './compile.mjs';
import { removeAllScratch } from './sandbox.mjs';

// A server stopped (Ctrl-C, kill, its terminal closed) leaves no compile's scratch folder
// behind, from its start on: the probes of the toolchain at start-up make folders too, which a
// signal that came while one ran removes once it ends.
for (const [signal, number] of [['SIGHUP', 1], ['SIGINT', 2], ['SIGTERM', 15]]) {
  process.on(signal, () => {
    removeAllScratch();
    process.exit(128 + number);
  });
}

const here = fileURLToPath(new URL('.', import.meta.url));
const pageCommand = 'cmake --preset web && cmake --build --preset web --target page';

function fail(message) {
  process.stderr.write(`serve.mjs: ${message}\n`);
  process.exit(1);
}

const words = process.argv.slice(2);
const options = { compile: true, compiles: 1, listen: '127.0.0.1' };
const positional = [];
for (let at = 0; at < words.length; at += 1) {
  if (words[at] === '--no-compile') {
    options.compile = false;
  } else if (words[at] === '--listen') {
    const address = words[at + 1] ?? '';
    // One address, for the Host that a compile request must name.
    if (isIP(address) === 0 || /^(0\.0\.0\.0|::)$/.test(address)) {
      fail(`--listen takes one address of this machine, as 127.0.0.1 or 192.168.1.20, not ` +
        JSON.stringify(address));
    }
    options.listen = address;
    at += 1;
  } else if (words[at] === '--public') {
    const address = words[at + 1] ?? '';
    if (!/^(?:[a-z0-9](?:[a-z0-9.-]*[a-z0-9])?|\[[0-9a-f:]+\]):[0-9]{1,5}$/i.test(address)) {
      fail(`--public takes the host and port at which the learners reach the page, as ` +
        `class.example:80 or 10.0.0.5:8080, not ${JSON.stringify(address)}`);
    }
    options.public = address.toLowerCase();
    at += 1;
  } else if (words[at] === '--compiles') {
    const count = words[at + 1] ?? '';
    if (!/^[1-9][0-9]{0,2}$/.test(count)) {
      fail(`--compiles takes a whole number from 1 to 999, not ${JSON.stringify(count)}`);
    }
    options.compiles = Number(count);
    at += 1;
  } else {
    positional.push(words[at]);
  }
}
if (positional.length > 2) {
  fail(`takes at most a folder and a port, not ${JSON.stringify(positional.slice(2).join(' '))}`);
}
const folder = positional[0] ?? join(here, '..', '..', 'build', 'web', 'page');
const portText = positional[1] ?? '8080';
if (!/^[0-9]{1,5}$/.test(portText) || Number(portText) > 65535) {
  fail('the port must be a whole number from 0 to 65535 (0: any free port), not ' +
    JSON.stringify(portText));
}
const port = Number(portText);
let root;
try {
  root = realpathSync(folder);
} catch {
  root = null;
}
function isFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}
if (root === null || !statSync(root).isDirectory() || !isFile(join(root, 'index.html'))) {
  fail(`${JSON.stringify(folder)} holds no page; build it with: ${pageCommand}`);
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  // Sources and the guide are shown as text.
  '.cpp': 'text/plain; charset=utf-8',
  '.md': 'text/plain; charset=utf-8',
};

// The page's scripts are its own files, and WebAssembly the only code it makes: a script that
// a page or a worker of it would write at run time, inline or by eval, does not run, nor does
// anything from another site. The same policy as isolate.js's, for a static host.
const PAGE_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'; " +
  "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

export const isolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'Content-Security-Policy': PAGE_POLICY,
};

// The headers of an answer in words, an error's.
const textHeaders = {
  ...isolationHeaders,
  'Content-Type': 'text/plain; charset=utf-8',
  'X-Content-Type-Options': 'nosniff',
};

function answer(response, status, text, extra = {}) {
  response.writeHead(status, { ...textHeaders, ...extra });
  response.end(text + '\n');
}

// The file a request target names inside the served folder, or a status to answer with. The
// target is taken apart by hand: a URL parser reads "//host..." as an authority and throws on
// what cannot be one.
async function fileFor(target) {
  if (!target.startsWith('/')) return 400;
  let path;
  try {
    path = decodeURIComponent(target.split(/[?#]/, 1)[0]);
  } catch {
    return 400;
  }
  if (path.includes('\0')) return 400;
  if (path.endsWith('/')) path += 'index.html';
  let file;
  try {
    // The real path, so that a link inside the folder cannot lead out of it.
    file = await realpath(resolve(root, '.' + path));
  } catch {
    return 404;
  }
  if (!file.startsWith(root + sep) || !types[extname(file)]) return 404;
  try {
    if (!(await stat(file)).isFile()) return 404;
  } catch {
    return 404;
  }
  return file;
}

// Whether PATH is a folder.
async function isFolder(path) {
  try {
    return (await stat(path)).isDirectory();
  } catch {
    return false;
  }
}

async function handle(request, response) {
  if (compiling && request.url === '/compile') {
    // A GET tells the page that this host compiles.
    if (request.method === 'GET') answerJson(response, 200, { compiles: true, steps });
    else if (request.method === 'POST') await compileRequest(request, response);
    else answer(response, 405, 'only GET and POST', { Allow: 'GET, POST' });
    return;
  }
  if (compiling && request.url.split('?', 1)[0] === '/compile/queue') {
    if (request.method === 'GET') queueRequest(request, response);
    else answer(response, 405, 'only GET', { Allow: 'GET' });
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, 'only GET and HEAD', { Allow: 'GET, HEAD' });
    return;
  }
  const file = await fileFor(request.url);
  if (typeof file === 'number') {
    answer(response, file, file === 400 ? 'bad request' : 'not found');
    return;
  }
  const body = await readFile(file);
  response.writeHead(200, {
    ...isolationHeaders,
    'Content-Type': types[extname(file)],
    'Content-Length': body.length,
    'X-Content-Type-Options': 'nosniff',
    'Cache-Control': 'no-cache',
  });
  response.end(request.method === 'HEAD' ? undefined : body);
}

// The compile service, where em++ is here to run it. COMPILE_FAKE_MS=N, for the tests alone,
// stands a wait of N ms that builds nothing in for each compile, so that they can fill the queue
// without em++ and its time; after which the source "throw" throws, as a compile that fails on
// the server does.
const fakeMs = process.env.COMPILE_FAKE_MS;
const compiling = options.compile && (fakeMs !== undefined || canCompile());
// Where the tools cannot run in their sandbox, nothing is compiled, and the teacher is told why.
if (options.compile && !compiling) {
  process.stderr.write(`serve.mjs: not compiling: ${compileUnavailable()}\n`);
}
const steps = compiling && fakeMs === undefined ? stepsUnavailable() === null : compiling;
if (compiling && !steps) {
  process.stderr.write(`serve.mjs: compiling for the terminal alone: ${stepsUnavailable()}\n`);
}
const compile = fakeMs === undefined ? compileVersion : ({ source }) =>
  new Promise((done, fail) => setTimeout(() => (source === 'throw' ?
    fail(new Error('thrown for the tests')) : done({ ok: false, errors: [] })), Number(fakeMs)));
// A body may hold the source's every byte as a six-character escape.
const BODY_LIMIT = 6 * SOURCE_LIMIT + 1024;
// A body must have come within this time, a little less than the server's requestTimeout for
// the headers and the body, so that the answer says which was slow.
const BODY_TIME = 9000;
// A class of 30 to 40 with a press or two each, and room to spare.
const QUEUE_LIMIT = 64;

function answerJson(response, status, value) {
  const body = JSON.stringify(value);
  response.writeHead(status, { ...isolationHeaders, 'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(body), 'X-Content-Type-Options': 'nosniff',
    'Cache-Control': 'no-store' });
  response.end(body);
}

// The body: { text }; { over: true } where it is over the limit, which is read to its end and
// dropped, so that the client gets its answer; { slow: true } where it has not come within
// BODY_TIME; or { gone: true } where the connection ended first, or the body went on past 16
// times the limit. It always settles: a request destroyed, by the client, by node's request
// time-out or here, emits neither 'end' nor 'error', and a compile that waited on it would hold
// its place for ever.
function readBody(request) {
  return new Promise((done) => {
    const parts = [];
    let length = 0;
    const timer = setTimeout(() => done({ slow: true }), BODY_TIME);
    const settle = (value) => {
      clearTimeout(timer);
      done(value);
    };
    request.on('data', (data) => {
      length += data.length;
      if (length <= BODY_LIMIT) parts.push(data);
      else if (length > 16 * BODY_LIMIT) {
        request.destroy();
        settle({ gone: true });
      }
    });
    request.on('end', () => settle(length > BODY_LIMIT ? { over: true } :
      { text: Buffer.concat(parts).toString('utf8') }));
    for (const event of ['aborted', 'error', 'close']) {
      request.on(event, () => settle({ gone: true }));
    }
  });
}

// The address served, as a Host header or a URL names it.
function served() {
  const { address, port: chosen } = server.address();
  return `${isIP(address) === 6 ? `[${address}]` : address}:${chosen}`;
}

// Whether REQUEST names this server as its Host: the public address alone, where one is given.
function ownHost(request) {
  const host = request.headers.host;
  if (options.public) return host?.toLowerCase() === options.public;
  const loopback = ['127.0.0.1', '::1'].includes(server.address().address);
  return host === served() || (loopback && host === `localhost:${server.address().port}`);
}

// The client that NAME, the page's name of its tab, and the request's address make, or null
// where the request names none. undefined where the name is no name.
function clientOf(request, name) {
  if (name === undefined || name === null) return null;
  if (!/^[A-Za-z0-9_-]{1,64}$/.test(name)) return undefined;
  return `${request.socket.remoteAddress} ${name}`;
}

// The compiles in turn: those that wait, oldest first, and those that run, each with the time
// it started; and the client of each whose connection is open, which holds its one place.
const waiting = [];
const running = new Set();
const clients = new Map();
const lastTimes = []; // the last compiles' times, in ms

function averageMs() {
  return lastTimes.length === 0 ? null : lastTimes.reduce((a, b) => a + b) / lastTimes.length;
}

// Starts the compiles that wait, oldest first, while there are free slots.
function startWaiting() {
  while (running.size < options.compiles && waiting.length > 0) {
    const turn = waiting.shift();
    turn.started = Date.now();
    running.add(turn);
    turn.start();
  }
}

// The ms from now to the answer of TURN, a compile that waits or runs, where each compile takes
// the average: each slot is free when its compile has had that time, and each compile ahead
// takes the slot that is free first.
function waitMs(turn) {
  const average = averageMs();
  if (average === null) return null;
  const now = Date.now();
  const free = [...running].map((other) => Math.max(0, other.started + average - now));
  if (running.has(turn)) return Math.max(0, turn.started + average - now);
  while (free.length < options.compiles) free.push(0);
  for (const other of waiting) {
    free.sort((a, b) => a - b);
    if (other === turn) return free[0] + average;
    free[0] += average;
  }
  return null;
}

function queueRequest(request, response) {
  if (!ownHost(request)) {
    answer(response, 403, 'the queue is only for this server\'s own address');
    return;
  }
  const client = clientOf(request, new URLSearchParams(request.url.split('?')[1] ?? '')
    .get('client'));
  if (!client) {
    answer(response, 400, 'the queue answers for a client: /compile/queue?client=NAME');
    return;
  }
  const turn = clients.get(client);
  const place = !turn ? null : running.has(turn) ? 0 : waiting.indexOf(turn) + 1;
  const seconds = (ms) => (ms === null ? null : Math.round(ms / 100) / 10);
  answerJson(response, 200, { place, ahead: place ? place - 1 : 0,
    averageSeconds: seconds(averageMs()), seconds: turn ? seconds(waitMs(turn)) : null });
}

async function compileRequest(request, response) {
  if (!ownHost(request)) {
    answer(response, 403, 'a compile is only for this server\'s own address');
    return;
  }
  if (request.headers.origin !== `http://${request.headers.host}`) {
    answer(response, 403, 'a compile is only for this server\'s own page');
    return;
  }
  if (!/^application\/json(;\s*charset=utf-8)?$/i.test(request.headers['content-type'] ?? '')) {
    answer(response, 415, 'a compile takes a JSON body');
    return;
  }
  const client = clientOf(request, request.headers['x-compile-client']);
  if (client === undefined) {
    answer(response, 400, 'X-Compile-Client takes 1 to 64 letters, digits, - and _');
    return;
  }
  // The body before a place: a client that sends it slowly keeps no one else waiting.
  const body = await readBody(request);
  if (body.gone) return;
  if (body.slow) {
    answer(response, 408, 'the body came too slowly', { Connection: 'close' });
    return;
  }
  if (body.over) {
    answer(response, 413, 'the source is over 64 KiB');
    return;
  }
  let asked;
  try {
    asked = JSON.parse(body.text);
  } catch {
    answer(response, 400, 'the body is no JSON');
    return;
  }
  if (!asked || typeof asked.source !== 'string' || !PROGRAMS.includes(asked.program) ||
      (asked.build !== undefined &&
        (typeof asked.build !== 'string' || !/^[0-9a-f]{16}$/.test(asked.build)))) {
    answer(response, 400, 'the body must be { "program": one of the eight, "source": text }, ' +
      'and "build", where given, the id of a build of the page');
    return;
  }
  // A version runs with the JavaScript of the build of the page that asks for it, which is
  // the one on show or one kept for the tabs still open on it.
  if (asked.build !== undefined && !(await isFolder(join(root, 'b', asked.build)))) {
    answer(response, 410, BUILD_GONE);
    return;
  }
  if (client !== null && clients.has(client)) {
    answer(response, 409, 'a compile of yours is already waiting or running: its answer comes ' +
      'first');
    return;
  }
  if (waiting.length >= QUEUE_LIMIT) {
    answer(response, 503, `the class's queue for the compiler is full (${QUEUE_LIMIT} waiting); ` +
      'try again in a minute');
    return;
  }
  const turn = {};
  const comes = new Promise((start) => { turn.start = start; });
  waiting.push(turn);
  if (client !== null) clients.set(client, turn);
  // A client that goes away leaves the queue at once; a compile that runs goes on to its end,
  // for its tools cannot be stopped half-way, but the client may queue again.
  response.on('close', () => {
    if (client !== null && clients.get(client) === turn) clients.delete(client);
    const at = waiting.indexOf(turn);
    if (at >= 0) {
      waiting.splice(at, 1);
      turn.start(false);
    }
  });
  // The wait and the compile take longer than the server's time for an idle connection.
  request.socket.setTimeout(0);
  startWaiting();
  if ((await comes) === false) return;
  try {
    const result = await compile({ program: asked.program, source: asked.source },
      { page: root, build: asked.build });
    lastTimes.push(Date.now() - turn.started);
    if (lastTimes.length > 10) lastTimes.shift();
    answerJson(response, 200, result);
  } catch (error) {
    // The teacher's terminal has the reason; the learner, a line that is not about the source.
    process.stderr.write(`serve.mjs: a compile failed: ${error.message}\n`);
    answer(response, 500, 'the server could not compile: its terminal says why');
  } finally {
    running.delete(turn);
    if (client !== null && clients.get(client) === turn) clients.delete(client);
    startWaiting();
  }
}

// A connection that sends nothing, or sends its headers too slowly, is dropped within seconds,
// so that held connections cannot use up the server's file descriptors and lock the page out.
const server = createServer({ headersTimeout: 5000, requestTimeout: 10000,
  connectionsCheckingInterval: 1000 },
  (request, response) => {
    handle(request, response).catch(() => {
      if (!response.headersSent) answer(response, 500, 'cannot read the file');
      else response.destroy();
    });
  });
server.keepAliveTimeout = 5000;
server.setTimeout(10000);
// An answer written by hand, for what node's parser refuses before a response object exists.
function rawAnswer(socket, status, reason, extra = {}) {
  if (!socket.writable || socket.writableEnded) {
    socket.destroy();
    return;
  }
  const text = `${reason.toLowerCase()}\n`;
  const headers = {
    ...textHeaders, 'Content-Length': Buffer.byteLength(text), Connection: 'close', ...extra,
  };
  const lines = Object.entries(headers).map(([name, value]) => `${name}: ${value}\r\n`).join('');
  socket.end(`HTTP/1.1 ${status} ${reason}\r\n${lines}\r\n${text}`);
}
server.on('clientError', (error, socket) => {
  if (error.code === 'HPE_HEADER_OVERFLOW') {
    rawAnswer(socket, 431, 'Request Header Fields Too Large');
  } else if (error.code === 'ERR_HTTP_REQUEST_TIMEOUT') {
    rawAnswer(socket, 408, 'Request Timeout');
  } else {
    rawAnswer(socket, 400, 'Bad Request');
  }
});
// CONNECT is no method of a page either; node hands it over apart from other requests.
server.on('connect', (request, socket) => {
  rawAnswer(socket, 405, 'Method Not Allowed', { Allow: 'GET, HEAD' });
});

// Connections held open, a thousand at a time, must not use up the file descriptors: new ones
// would then be refused. So the server keeps some under the limit free, and when a connection
// comes that would take one of them, it closes the connection that has been idle longest.
function descriptorLimit() {
  try {
    const line = /^Max open files\s+(\d+)/m.exec(readFileSync('/proc/self/limits', 'utf8'));
    if (line) return Number(line[1]);
  } catch {
    // Not Linux: the usual soft limit.
  }
  return 1024;
}
const connectionLimit = Math.max(8, descriptorLimit() - 64);
const connections = new Map(); // each open socket, oldest first, and whether a request is in hand
server.on('connection', (socket) => {
  if (connections.size >= connectionLimit) {
    for (const [other, busy] of connections) {
      if (!busy) {
        connections.delete(other);
        other.destroy();
        break;
      }
    }
  }
  connections.set(socket, false);
  socket.on('close', () => connections.delete(socket));
});
server.on('request', (request, response) => {
  const socket = request.socket;
  if (connections.has(socket)) connections.set(socket, true);
  response.on('finish', () => {
    // Idle again, and now the newest of the idle ones.
    if (connections.delete(socket) && !socket.destroyed) connections.set(socket, false);
  });
});

server.on('error', (error) => {
  if (error.code === 'EADDRINUSE') {
    fail(`port ${port} is in use; give another port, or 0 for any free port`);
  }
  if (error.code === 'EACCES') {
    fail(`port ${port} may not be used by this user; give one above 1023, or 0 for any free port`);
  }
  if (error.code === 'EADDRNOTAVAIL') {
    fail(`${options.listen} is no address of this machine; give one of its own, or leave out ` +
      '--listen');
  }
  fail(`cannot serve on port ${port}: ${error.message}`);
});

server.listen(port, options.listen, () => {
  if (compiling && fakeMs === undefined) prepareCompiles();
  console.log(`serving ${root} at http://${served()}/` +
    (compiling ? ` (and compiling, ${options.compiles} at a time)` : ''));
});
