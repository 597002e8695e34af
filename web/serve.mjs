// Serves the page that the web build assembles, on this machine only:
//   node web/serve.mjs [FOLDER] [PORT]      (by default build/web/page and port 8080; 0: any free port)
// It prints the address it serves. Every response carries the two headers that let the page
// share memory with the program's worker (cross-origin isolation). Only files that really lie
// in FOLDER are served, a link that leads out of it is refused, and a request that is malformed,
// idle or too slow gets its answer or is dropped without ending the server.
import { createServer } from 'node:http';
import { existsSync, realpathSync, statSync } from 'node:fs';
import { readFile, realpath, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const pageCommand = 'cmake --preset web && cmake --build --preset web --target page';

function fail(message) {
  process.stderr.write(`serve.mjs: ${message}\n`);
  process.exit(1);
}

const folder = process.argv[2] ?? join(here, '..', 'build', 'web', 'page');
const portText = process.argv[3] ?? '8080';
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
if (root === null || !statSync(root).isDirectory() || !existsSync(join(root, 'index.html'))) {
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

function answer(response, status, text, extra = {}) {
  response.writeHead(status, {
    ...isolationHeaders,
    'Content-Type': 'text/plain; charset=utf-8',
    'X-Content-Type-Options': 'nosniff',
    ...extra,
  });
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
server.on('clientError', (error, socket) => {
  if (socket.writable && !socket.writableEnded) {
    socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
  } else {
    socket.destroy();
  }
});

server.on('error', (error) => {
  if (error.code === 'EADDRINUSE') {
    fail(`port ${port} is in use; give another port, or 0 for any free port`);
  }
  if (error.code === 'EACCES') {
    fail(`port ${port} may not be used by this user; give one above 1023, or 0 for any free port`);
  }
  fail(`cannot serve on port ${port}: ${error.message}`);
});

server.listen(port, '127.0.0.1', () => {
  const { port: chosen } = server.address();
  console.log(`serving ${root} at http://127.0.0.1:${chosen}/`);
});
