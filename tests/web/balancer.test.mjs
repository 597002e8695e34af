// A class's page and compiles behind Debian's nginx, with the configuration that the project
// ships (web/server/nginx-class.conf): three servers on loopback addresses of their own, each
// with --public naming nginx's address, and a class whose every learner is served the page and
// has a version compiled through nginx, while it asks its place in the queue there. Run by the web
// workflow, which sets SERVER, WEB_DIR, SOURCE_DIR, STEPS_PYTHON and the path to em++; NGINX
// names nginx where it is not /usr/sbin/nginx.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const { SERVER, WEB_DIR, SOURCE_DIR } = process.env;
const NGINX = process.env.NGINX ?? '/usr/sbin/nginx';
const prefix = mkdtempSync(join(tmpdir(), 'balancer-test-'));
chmodSync(prefix, 0o755);
const children = [];
let front;

// A port that nothing listens on just now.
async function freePort() {
  const probe = createServer();
  await new Promise((done) => probe.listen(0, '127.0.0.1', done));
  const { port } = probe.address();
  await new Promise((done) => probe.close(done));
  return port;
}

// A server on ADDRESS, resolved with its port once it says that it compiles.
function startServer(address, publicAddress) {
  const child = spawn(process.execPath, [SERVER, WEB_DIR, '0', '--listen', address, '--public',
    publicAddress], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(child);
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (data) => {
      const match = /at http:\/\/\S+?:(\d+)\/ \(and compiling/.exec(data.toString());
      if (match) resolve(Number(match[1]));
    });
    child.on('exit', () => reject(new Error(`the server on ${address} ended`)));
  });
}

// A request to nginx, or to PORT at ADDRESS, with HEADERS and BODY: { status, headers, text }.
function ask(path, { method = 'GET', headers = {}, body, address = '127.0.0.1', port = front }) {
  return new Promise((resolve, reject) => {
    const asking = request({ host: address, port, path, method, agent: false, headers },
      (response) => {
        const parts = [];
        response.on('data', (data) => parts.push(data));
        response.on('end', () => resolve({ status: response.statusCode,
          headers: response.headers, text: Buffer.concat(parts).toString() }));
      });
    asking.on('error', reject);
    asking.end(body);
  });
}

const backends = ['127.0.0.2', '127.0.0.3', '127.0.0.4'];
const ports = {};

before(async () => {
  front = await freePort();
  const publicAddress = `127.0.0.1:${front}`;
  for (const address of backends) ports[address] = await startServer(address, publicAddress);
  // The shipped configuration, with the servers' ports and nginx's, inside a main file of the
  // test's own, which keeps nginx's files in the test's folder.
  let shipped = readFileSync(join(SOURCE_DIR, 'web/server/nginx-class.conf'), 'utf8');
  for (const address of backends) {
    shipped = shipped.replaceAll(`server ${address}:8081;`, `server ${address}:${ports[address]};`);
  }
  shipped = shipped.replace('listen 127.0.0.1:8080;', `listen ${publicAddress};`);
  assert.equal(shipped.split(':8081;').length, 1, 'every server of the configuration is named');
  writeFileSync(join(prefix, 'class.conf'), shipped);
  writeFileSync(join(prefix, 'nginx.conf'), [
    'worker_processes 1;', `pid ${prefix}/nginx.pid;`, `error_log ${prefix}/error.log;`,
    'events { worker_connections 256; }',
    'http {', '    access_log off;',
    ...['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((kind) =>
      `    ${kind}_temp_path ${prefix}/${kind};`),
    `    include ${prefix}/class.conf;`, '}', ''].join('\n'));
  const nginx = spawn(NGINX, ['-p', prefix, '-c', join(prefix, 'nginx.conf'), '-g',
    'daemon off;'], { stdio: ['ignore', 'inherit', 'inherit'] });
  children.push(nginx);
  for (const deadline = Date.now() + 20000; ;) {
    const page = await ask('/', {}).catch(() => null);
    if (page?.status === 200) break;
    if (Date.now() > deadline) throw new Error('nginx did not serve the page in 20 s');
    await new Promise((done) => setTimeout(done, 200));
  }
});

after(() => {
  for (const child of children) child.kill();
  rmSync(prefix, { recursive: true, force: true });
});

test('a class is served the page and has its versions compiled through nginx', async () => {
  const own = `127.0.0.1:${front}`;
  const source = readFileSync(join(SOURCE_DIR, 'array_input/rem_dups.cpp'), 'utf8')
    .replace('if (values[i] != lastKept)', 'if (values[i] == lastKept)');
  const learners = Array.from({ length: 4 }, (_, at) =>
    `learner-${at}-${Math.random().toString(36).slice(2)}`);
  const class_ = learners.map(async (client) => {
    const page = await ask('/', { headers: { Host: own } });
    assert.equal(page.status, 200, client);
    // Isolated, so that the page can run the programs.
    assert.equal(page.headers['cross-origin-embedder-policy'], 'require-corp', client);
    const compiled = ask('/compile', { method: 'POST', body: JSON.stringify({ program:
      'rem-dups', source }), headers: { Host: own, Origin: `http://${own}`,
      'Content-Type': 'application/json', 'X-Compile-Client': client } });
    // Its place, asked as the page asks it, of the same server as its compile every time: a
    // number once the compile is in that server's queue, which it is seconds before a compile
    // can end, and five times in a row then.
    let answered = false;
    compiled.then(() => {
      answered = true;
    }, () => {});
    const places = [];
    while (!answered && places.filter((place) => place !== null).length < 6) {
      const asked = await ask(`/compile/queue?client=${client}`, { headers: { Host: own } });
      assert.equal(asked.status, 200, `${client}: ${asked.text}`);
      places.push(JSON.parse(asked.text).place);
      await new Promise((done) => setTimeout(done, places.at(-1) === null ? 50 : 10));
    }
    const told = places.slice(places.findIndex((place) => place !== null));
    assert.ok(told.length === 6 && told.every((place) => typeof place === 'number'),
      `${client} was told ${JSON.stringify(places)}`);
    const answer = await compiled;
    assert.equal(answer.status, 200, `${client}: ${answer.text.slice(0, 300)}`);
    const json = JSON.parse(answer.text);
    assert.equal(json.ok, true, `${client}: ${JSON.stringify(json.errors)}`);
    assert.equal(Buffer.from(json.steps, 'base64').subarray(0, 4).toString('latin1'), '\0asm');
  });
  await Promise.all(class_);
  // A server behind nginx takes a compile for nginx's address alone.
  const [address] = backends;
  const direct = `${address}:${ports[address]}`;
  const refused = await ask('/compile', { method: 'POST', body: '{}', address,
    port: ports[address], headers: { Host: direct, Origin: `http://${direct}`,
      'Content-Type': 'application/json' } });
  assert.equal(refused.status, 403);
});
