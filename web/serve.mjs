// Serves the page that `cmake --workflow --preset web` assembles, on this machine only:
//   node web/serve.mjs [FOLDER] [PORT]      (by default build/web and port 8080; 0 picks one)
// It prints the address it serves. Every response carries the two headers that let the page
// share memory with the program's worker (cross-origin isolation); a static host that serves
// the page elsewhere must send them too.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = resolve(process.argv[2] ?? join(here, '..', 'build', 'web'));
const port = Number(process.argv[3] ?? 8080);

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
};

const server = createServer(async (request, response) => {
  const url = new URL(request.url, 'http://localhost');
  let path;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    path = '';
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = resolve(root, '.' + path);
  // Nothing outside the served folder, whatever the path says.
  const inside = file.startsWith(root + sep);
  const type = types[extname(file)];
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, isolationHeaders).end();
    return;
  }
  if (!inside || !type) {
    response.writeHead(404, { ...isolationHeaders, 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, {
      ...isolationHeaders,
      'Content-Type': type,
      'Cross-Origin-Resource-Policy': 'same-origin',
      'Cache-Control': 'no-cache',
    });
    response.end(request.method === 'HEAD' ? undefined : body);
  } catch {
    response.writeHead(404, { ...isolationHeaders, 'Content-Type': 'text/plain' }).end('not found\n');
  }
});

server.listen(port, '127.0.0.1', () => {
  const { port: chosen } = server.address();
  console.log(`serving ${root} at http://127.0.0.1:${chosen}/`);
});
