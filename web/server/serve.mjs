// The server room (web/server/): the code that runs on the machine that serves the page, and the
// only code a request reaches, so all that must be trusted lies here: this server, the compile
// service (compile.mjs) and its check of a learner's source (source-check.mjs). It imports node's
// own modules, its room's files and steps/step-main.mjs, never the browser's (web/browser/) or
// the page build's (web/build/) code.
//
// Serves the page that the web build assembles, on this machine only:
//   node web/serve.mjs [FOLDER] [PORT] [--listen ADDRESS] [--no-compile] [--compiles N]
//     (by default build/web/page, port 8080, 0 for any free port, and 127.0.0.1, this machine
//     alone; a teacher may give the address of the machine on the class's network)
// It prints the address it serves. Every response carries the two headers that let the page
// share memory with the program's worker (cross-origin isolation). Only files that really lie
// in FOLDER are served, a link that leads out of it is refused, and a request that is malformed,
// idle or too slow gets its answer or is dropped without ending the server.
//
// Where emscripten's em++ is on the path, and unless --no-compile is given, it also compiles a
// learner's version of a program (compile.mjs): POST /compile with the JSON body { program,
// source } answers { ok, errors } or { ok, program, steps }, and GET /compile { compiles: true }. Such a request is taken only from
// the page's own origin at the address served, whose Host and Origin it must name (no other
// site's page, and no name that a rebinding DNS points here), with a JSON body, which no form
// of another site can send; N compiles at once, 1 by default, the others answered 503.
import { createServer } from 'node:http';
import { isIP } from 'node:net';
import { readFileSync, realpathSync, statSync } from 'node:fs';
import { readFile, realpath, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { canCompile, compileVersion, PROGRAMS, SOURCE_LIMIT } from './compile.mjs';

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
  fail(`the port must be a whole number from 0 to 65535 (0: any free port), not ${JSON.stringify(portText)}`);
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

export const isolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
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

async function handle(request, response) {
  if (compiling && request.url === '/compile') {
    // A GET tells the page that this host compiles.
    if (request.method === 'GET') answerJson(response, 200, { compiles: true });
    else if (request.method === 'POST') await compileRequest(request, response);
    else answer(response, 405, 'only GET and POST', { Allow: 'GET, POST' });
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

// The compile service, where em++ is here to run it.
const compiling = options.compile && canCompile();
let compilesNow = 0;
// A body may hold the source's every byte as a six-character escape.
const BODY_LIMIT = 6 * SOURCE_LIMIT + 1024;

function answerJson(response, status, value) {
  const body = JSON.stringify(value);
  response.writeHead(status, { ...isolationHeaders, 'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(body), 'X-Content-Type-Options': 'nosniff',
    'Cache-Control': 'no-store' });
  response.end(body);
}

// The body as text, or null where it is over the limit: such a body is read to its end and
// dropped, so that the client gets its answer, unless it goes on past 16 times the limit.
function readBody(request) {
  return new Promise((done) => {
    const parts = [];
    let length = 0;
    request.on('data', (data) => {
      length += data.length;
      if (length <= BODY_LIMIT) parts.push(data);
      else if (length > 16 * BODY_LIMIT) request.destroy();
    });
    request.on('end', () => done(length > BODY_LIMIT ? null : Buffer.concat(parts).toString('utf8')));
    request.on('error', () => done(null));
  });
}

// The address served, as a Host header or a URL names it.
function served() {
  const { address, port: chosen } = server.address();
  return `${isIP(address) === 6 ? `[${address}]` : address}:${chosen}`;
}

async function compileRequest(request, response) {
  const host = request.headers.host;
  const loopback = ['127.0.0.1', '::1'].includes(server.address().address);
  if (host !== served() && !(loopback && host === `localhost:${server.address().port}`)) {
    answer(response, 403, 'a compile is only for this server\'s own address');
    return;
  }
  if (request.headers.origin !== `http://${host}`) {
    answer(response, 403, 'a compile is only for this server\'s own page');
    return;
  }
  if (!/^application\/json(;\s*charset=utf-8)?$/i.test(request.headers['content-type'] ?? '')) {
    answer(response, 415, 'a compile takes a JSON body');
    return;
  }
  if (compilesNow >= options.compiles) {
    answerJson(response, 503, { ok: false, busy: true,
      errors: [{ line: 1, column: 1, text: 'busy: another compile is running; try again' }] });
    return;
  }
  compilesNow += 1;
  // Each tool of the compile has its own time limit; the connection waits for them.
  request.socket.setTimeout(5 * 60000);
  try {
    const body = await readBody(request);
    if (body === null) {
      answer(response, 413, 'the source is over 64 KiB');
      return;
    }
    let asked;
    try {
      asked = JSON.parse(body);
    } catch {
      answer(response, 400, 'the body is no JSON');
      return;
    }
    if (!asked || typeof asked.source !== 'string' || !PROGRAMS.includes(asked.program)) {
      answer(response, 400, 'the body must be { "program": one of the eight, "source": text }');
      return;
    }
    answerJson(response, 200, await compileVersion({ program: asked.program, source: asked.source }));
  } finally {
    compilesNow -= 1;
  }
}

// A connection that sends nothing, or sends its headers too slowly, is dropped within seconds,
// so that held connections cannot use up the server's file descriptors and lock the page out.
const server = createServer({ headersTimeout: 5000, requestTimeout: 10000, connectionsCheckingInterval: 1000 },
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
    fail(`${options.listen} is no address of this machine; give one of its own, or leave out --listen`);
  }
  fail(`cannot serve on port ${port}: ${error.message}`);
});

server.listen(port, options.listen, () => {
  console.log(`serving ${root} at http://${served()}/` +
    (compiling ? ` (and compiling, ${options.compiles} at a time)` : ''));
});
