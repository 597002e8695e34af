// The page built again while it is served and open, on web/serve.mjs and on a static host that
// sends Last-Modified and nothing else (python3 -m http.server): no request fails while the new
// build is put in place, and no moment of it shows a file part written or build.json ahead of
// index.html, an open page keeps running the build it was loaded with and offers the new one,
// every load after a rebuild runs the new build, and the service worker that a static host needs
// steps aside for another site on the same address. Each case works on a copy of the page folder,
// rebuilt by web/build/assemble.mjs with a file or two changed. Run by the web workflow, which
// sets WEB_DIR (the page), NPM_DIR (playwright-core), CHROMIUM, SERVER (web/serve.mjs) and
// SOURCE_DIR (the project).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  appendFileSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const { WEB_DIR, NPM_DIR, CHROMIUM, SERVER, SOURCE_DIR } = process.env;
const { chromium } = createRequire(join(NPM_DIR, 'package.json'))('playwright-core');

const scratch = mkdtempSync(join(tmpdir(), 'rebuild-test-'));
let browser;
let copies = 0;
let rebuilds = 0;

before(async () => {
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
});

after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

function buildOf(pageDir) {
  return JSON.parse(readFileSync(join(pageDir, 'build.json'), 'utf8')).id;
}

// A copy of the page folder, as the build left it.
function pageCopy() {
  const pageDir = join(scratch, `page-${copies += 1}`);
  cpSync(WEB_DIR, pageDir, { recursive: true });
  return pageDir;
}

// The page built again, with one line added to each of CHANGED, as a change to the page would,
// by assemble.mjs run under node with the options NODE; returns the new build's id.
function rebuild(pageDir, { changed = ['app.js'], node = [], env = {} } = {}) {
  const staging = join(scratch, `staging-${rebuilds += 1}`);
  cpSync(join(pageDir, 'b', buildOf(pageDir)), staging, { recursive: true });
  for (const file of changed) appendFileSync(join(staging, file), `// rebuilt ${rebuilds}\n`);
  const result = spawnSync(process.execPath,
    [...node, join(SOURCE_DIR, 'web', 'build', 'assemble.mjs'), staging, pageDir],
    { encoding: 'utf8', env: { ...process.env, ...env } });
  assert.equal(result.status, 0, result.stderr);
  return buildOf(pageDir);
}

// Loaded into assemble.mjs's node before it: after each call of fs that writes, moves or removes
// a file, or opens one (which may empty it), what a reader would find at that moment in the page
// folder's own files, each one's inode, a hash of its bytes and the build it names, and the
// builds in b/, a line of JSON each to WATCH_LOG.
const WATCHER = `
const fs = require('node:fs');
const { createHash } = require('node:crypto');
const { join } = require('node:path');
const { appendFileSync, readdirSync, readFileSync, statSync } = fs;
const { WATCHED_DIR, WATCH_LOG } = process.env;
const named = {
  'index.html': (text) => /<meta name="build" content="([^"]*)">/.exec(text)?.[1] ?? null,
  'build.json': (text) => { try { return JSON.parse(text).id; } catch { return null; } },
  'isolate.js': () => null,
};
function found(file) {
  try {
    const path = join(WATCHED_DIR, file);
    const bytes = readFileSync(path);
    return { inode: statSync(path).ino, hash: createHash('sha256').update(bytes).digest('hex'),
      id: named[file](bytes.toString('utf8')) };
  } catch {
    return null;
  }
}
// The log's own writes go through the calls watched, and are not looked at.
let looking = false;
function look(after) {
  if (looking) return;
  looking = true;
  const files = Object.fromEntries(Object.keys(named).map((file) => [file, found(file)]));
  let builds = [];
  try { builds = readdirSync(join(WATCHED_DIR, 'b')); } catch {}
  appendFileSync(WATCH_LOG, JSON.stringify({ after, files, builds }) + '\\n');
  looking = false;
}
for (const name of ['writeFileSync', 'appendFileSync', 'renameSync', 'copyFileSync', 'cpSync',
  'rmSync', 'unlinkSync', 'truncateSync', 'linkSync', 'symlinkSync', 'openSync', 'writeSync']) {
  const original = fs[name];
  fs[name] = function (...args) {
    const result = original.apply(this, args);
    look(name + ' ' + String(args[0]));
    return result;
  };
}
require('node:module').syncBuiltinESMExports();
look('start');
`;

function waitForAddress(child, pattern) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const look = (data) => {
      seen += data.toString();
      const match = pattern.exec(seen);
      if (match) resolve(match[1]);
    };
    child.stdout?.on('data', look);
    child.stderr?.on('data', look);
    child.on('exit', () => reject(new Error(`the server ended: ${seen}`)));
  });
}

async function serve(pageDir) {
  const server = spawn(process.execPath, [SERVER, pageDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return { server, at: await waitForAddress(server, /at (http:\S+)/) };
}

// python3's static server on a free port: it sends Last-Modified and no Cache-Control, so that
// a browser may keep what it got for a while without asking again.
async function staticHost(pageDir, port = 0) {
  const host = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory',
    pageDir, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  const chosen = await waitForAddress(host, /port (\d+)/);
  return { host, at: `http://127.0.0.1:${chosen}/`, port: Number(chosen) };
}

function stopped(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.on('exit', resolve);
    child.kill();
  });
}

// The files an index.html names, relative to the page's folder.
function namedFiles(index) {
  return [...index.matchAll(/\b(?:href|src)="(b\/[^"]+)"/g)].map((m) => m[1]);
}

test('no request fails while the page is built again and again', async () => {
  const pageDir = pageCopy();
  const { server, at } = await serve(pageDir);
  try {
    let running = true;
    const failures = [];
    // The rebuilds each reader's current load began after, and the loads that a rebuild came
    // in the midst of.
    const began = Array(3).fill(rebuilds);
    let overlapped = 0;
    // Readers that load the page as a browser does, index.html first, then what it names.
    const reader = async (which) => {
      while (running) {
        began[which] = rebuilds;
        const index = await fetch(at).then((r) => (r.ok ? r.text() : (failures.push(`/ ${r.status}`), '')));
        for (const file of ['build.json', ...namedFiles(index)]) {
          const response = await fetch(at + file);
          if (!response.ok) failures.push(`${file} ${response.status}`);
          await response.arrayBuffer();
        }
        if (rebuilds > began[which]) overlapped += 1;
      }
    };
    const readers = [reader(0), reader(1), reader(2)];
    const ids = new Set([buildOf(pageDir)]);
    for (let i = 0; i < 6; i += 1) {
      await new Promise((done) => setTimeout(done, 300));
      // The build before the one on show stays for the loads begun on it, and no longer: the
      // next rebuild waits until each reader has begun a load after the last.
      for (const deadline = Date.now() + 30000; began.some((since) => since < rebuilds);) {
        assert.ok(Date.now() < deadline, 'a reader has stopped loading');
        await new Promise((done) => setTimeout(done, 10));
      }
      ids.add(rebuild(pageDir));
    }
    await new Promise((done) => setTimeout(done, 300));
    running = false;
    await Promise.all(readers);
    assert.deepEqual(failures, []);
    assert.ok(overlapped > 0, 'no load had a rebuild in its midst');
    assert.equal(ids.size, 7, 'every rebuild is a build of its own');
    // The build on show and the one before stay, for pages still open on it; older ones go.
    assert.equal(readdirSync(join(pageDir, 'b')).length, 2);
  } finally {
    await stopped(server);
  }
});

// Every moment of a rebuild, not only those a reader happens to hit: a page that finds the new
// build in build.json and loads index.html finds the new page there too, and no file of the page
// folder is ever seen part written, as each is put in place by a rename of a file written aside.
test('at every moment of a rebuild, build.json names no build that index.html does not', () => {
  const pageDir = pageCopy();
  const first = buildOf(pageDir);
  const watcher = join(scratch, 'watcher.cjs');
  const log = join(scratch, 'watched.jsonl');
  writeFileSync(watcher, WATCHER);
  writeFileSync(log, '');
  const second = rebuild(pageDir, { changed: ['app.js', 'isolate.js'], node: ['--require', watcher],
    env: { WATCHED_DIR: pageDir, WATCH_LOG: log } });
  assert.notEqual(second, first);
  const moments = readFileSync(log, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  assert.equal(moments[0].after, 'start');
  assert.equal(moments[0].files['build.json'].id, first);
  const order = [first, second];
  for (let at = 0; at < moments.length; at += 1) {
    const { after, files, builds } = moments[at];
    const where = `after ${after.replace(pageDir, 'PAGE_DIR')}`;
    for (const [file, seen] of Object.entries(files)) assert.ok(seen, `${file} missing ${where}`);
    const [page, asked] = [files['index.html'].id, files['build.json'].id];
    assert.ok(order.includes(page) && order.includes(asked), `${page}, ${asked} ${where}`);
    assert.ok(order.indexOf(page) >= order.indexOf(asked),
      `build.json names ${asked} while index.html names ${page} ${where}`);
    assert.ok(builds.includes(page), `index.html names ${page}, not in b/ ${where}`);
    if (at === 0) continue;
    for (const [file, seen] of Object.entries(files)) {
      const before = moments[at - 1].files[file];
      assert.ok(seen.hash === before.hash || seen.inode !== before.inode,
        `${file} changed in place ${where}`);
    }
  }
  const last = moments.at(-1).files;
  assert.equal(last['index.html'].id, second);
  assert.equal(last['build.json'].id, second);
  for (const file of Object.keys(last)) {
    assert.notEqual(last[file].hash, moments[0].files[file].hash, `${file} is new`);
  }
});

test('an open page keeps its own build after a rebuild, says so, and loads the new one when asked', async () => {
  const pageDir = pageCopy();
  const { server, at } = await serve(pageDir);
  const page = await browser.newPage();
  try {
    const first = buildOf(pageDir);
    await page.goto(`${at}#rem-dups`);
    await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    assert.equal(await page.evaluate(() => BUILD_ID), first);
    assert.equal(await page.locator('#newer-build').textContent(), '');
    const second = rebuild(pageDir);
    assert.notEqual(second, first);
    // A run started after the rebuild is one of the build the page was loaded with.
    await page.click('#run');
    await page.locator('#newer-build button').waitFor({ state: 'visible' });
    assert.match(await page.locator('#newer-build').textContent(),
      /built again since it was loaded\. This tab goes on running the build it was loaded with\./);
    const loaded = await page.evaluate(() => performance.getEntriesByType('resource')
      .map((entry) => new URL(entry.name).pathname).filter((path) => path.startsWith('/b/')));
    assert.ok(loaded.length > 0);
    for (const path of loaded) assert.ok(path.startsWith(`/b/${first}/`), path);
    await page.locator('.xterm-helper-textarea').focus();
    await page.keyboard.type('3 1 1 2');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.runState().ended);
    assert.equal(String.fromCharCode(...(await page.evaluate(() => window.runState().out))), '21 2 2 ');
    await Promise.all([page.waitForNavigation(), page.click('#newer-build button')]);
    await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    assert.equal(await page.evaluate(() => BUILD_ID), second);
    assert.equal(await page.locator('#newer-build').textContent(), '');
  } finally {
    await page.close();
    await stopped(server);
  }
});

test('on a static host every load after a rebuild runs the new build', async () => {
  const pageDir = pageCopy();
  // Files ten days old, which a browser may keep for a day without asking the host again.
  const old = new Date(Date.now() - 10 * 24 * 3600 * 1000);
  const age = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) age(path);
      utimesSync(path, old, old);
    }
  };
  age(pageDir);
  const { host, at } = await staticHost(pageDir);
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(`${at}#rem-dups`);
    await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    assert.equal(await page.evaluate(() => BUILD_ID), buildOf(pageDir));
    for (let i = 0; i < 2; i += 1) {
      const id = rebuild(pageDir);
      age(pageDir);
      for (let load = 0; load < 2; load += 1) {
        await page.reload();
        await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
        assert.equal(await page.evaluate(() => BUILD_ID), id, `load ${load + 1} after rebuild ${i + 1}`);
      }
    }
  } finally {
    await context.close();
    await stopped(host);
  }
});

test('the service worker steps aside for another site on the same address', async () => {
  const pageDir = pageCopy();
  let { host, at, port } = await staticHost(pageDir);
  const context = await browser.newContext();
  const page = await context.newPage();
  let other = null;
  try {
    await page.goto(`${at}#rem-dups`);
    await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 1);
    await stopped(host);
    host = null;
    // Another site on the same port, with a page and a picture of its own.
    const site = join(scratch, 'other-site');
    mkdirSync(site);
    cpSync(join(pageDir, 'b', buildOf(pageDir), 'docs', 'techniques', 'rem-dups.svg'), join(site, 'picture.svg'));
    writeFileSync(join(site, 'index.html'), '<!doctype html><title>another site</title><p>another site</p><img src="picture.svg">\n');
    other = createServer((request, response) => {
      const file = request.url.split('?')[0] === '/picture.svg' ? 'picture.svg' : 'index.html';
      response.writeHead(200, { 'Content-Type': file.endsWith('.svg') ? 'image/svg+xml' : 'text/html' });
      response.end(readFileSync(join(site, file)));
    });
    await new Promise((done) => other.listen(port, '127.0.0.1', done));
    await page.goto(at);
    assert.equal(await page.title(), 'another site');
    await page.reload();
    assert.equal(await page.title(), 'another site');
    assert.equal(await page.evaluate(() => crossOriginIsolated), false);
    assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0);
  } finally {
    await context.close();
    if (host) await stopped(host);
    other?.close();
  }
});
