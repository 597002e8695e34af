// The compile service's times: in the page in headless Chromium, from Run my version on a
// changed rem-dups to the first step of its run on show, best of three; then the compiles a
// server takes per minute with --compiles N, N at once for a minute's worth of requests.
//   node bench/web-compile.mjs [N]      (after cmake --workflow --preset web; N: the cores, by
//                                        default all of them)
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { request } from 'node:http';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from './page.mjs';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const at = Number(process.argv[2] ?? availableParallelism());
const source = readFileSync(join(root, 'array_input', 'rem_dups.cpp'), 'utf8')
  .replace('if (values[i] != lastKept)', 'if (values[i] == lastKept)');

const { address, browser, close } = await openPage(root);
let first = Infinity;
try {
  for (let i = 0; i < 3; ++i) {
    const tab = await browser.newPage();
    await tab.goto(`${address}?run=${i}#rem-dups`);
    await tab.waitForFunction(() => crossOriginIsolated && window.runState && window.runState() &&
      document.getElementById('source').textContent !== '');
    const start = Date.now();
    const compiled = await tab.evaluate((text) => window.compile(text), source);
    if (!compiled.ok) throw new Error(JSON.stringify(compiled.errors));
    await tab.click('#step-run');
    await tab.waitForFunction(() => window.steps().length > 0, null, { timeout: 120000, polling: 10 });
    first = Math.min(first, (Date.now() - start) / 1000);
    await tab.close();
  }
} finally {
  await close();
}

// A server of its own, with N compiles at once.
const server = spawn(process.execPath, [join(root, 'web', 'serve.mjs'), join(root, 'build', 'web',
  'page'), '0', '--compiles', String(at)], { stdio: ['ignore', 'pipe', 'inherit'] });
const host = await new Promise((resolve) => server.stdout.on('data', (data) => {
  const match = /at http:\/\/(\S+?)\//.exec(data.toString());
  if (match) resolve(match[1]);
}));
function compileOnce() {
  return new Promise((resolve, reject) => {
    const asking = request({ host: '127.0.0.1', port: Number(host.split(':')[1]), path: '/compile',
      method: 'POST', agent: false, headers: { Host: host, Origin: `http://${host}`,
        'Content-Type': 'application/json' } }, (response) => {
      const parts = [];
      response.on('data', (data) => parts.push(data));
      response.on('end', () => resolve(JSON.parse(Buffer.concat(parts).toString()).ok === true));
    });
    asking.on('error', reject);
    asking.end(JSON.stringify({ program: 'rem-dups', source }));
  });
}
const started = Date.now();
let done = 0;
await Promise.all(Array.from({ length: at }, async () => {
  while (Date.now() - started < 60000) {
    if (!(await compileOnce())) throw new Error('a compile failed');
    done += 1;
  }
}));
const minutes = (Date.now() - started) / 60000;
server.kill();
console.log(`from Run my version to the first step, best of 3: ${first.toFixed(1)} s`);
console.log(`compiles per minute with --compiles ${at} on ${availableParallelism()} cores: ` +
  `${(done / minutes).toFixed(1)}`);
