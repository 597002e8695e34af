// A class pressing Run my version at once: COUNT learners send a changed rem-dups to a server
// of its own with --compiles N, all at the same moment, and wait in its queue; it prints the
// compiles per minute and the wait of the last learner, from the press to the answer.
//   node bench/web-class.mjs [N] [COUNT]    (after cmake --workflow --preset web; N: by default
//                                            half the cores, as a compile builds two at once;
//                                            COUNT: 30)
// Under taskset -c 0,1 the server has two cores, as a teacher's laptop may.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { request } from 'node:http';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const cores = availableParallelism();
const at = Number(process.argv[2] ?? Math.max(1, Math.floor(cores / 2)));
const count = Number(process.argv[3] ?? 30);
const source = readFileSync(join(root, 'array_input', 'rem_dups.cpp'), 'utf8')
  .replace('if (values[i] != lastKept)', 'if (values[i] == lastKept)');

const server = spawn(process.execPath, [join(root, 'web', 'serve.mjs'), join(root, 'build', 'web',
  'page'), '0', '--compiles', String(at)], { stdio: ['ignore', 'pipe', 'inherit'] });
const host = await new Promise((resolve, reject) => {
  server.stdout.on('data', (data) => {
    const match = /at http:\/\/(\S+?)\/ \(and compiling/.exec(data.toString());
    if (match) resolve(match[1]);
  });
  server.on('exit', () => reject(new Error('the server ended, or does not compile')));
});

// One learner's compile: the ms from START to its answer.
function compileOnce(learner, start) {
  return new Promise((resolve, reject) => {
    const asking = request({ host: '127.0.0.1', port: Number(host.split(':')[1]), path: '/compile',
      method: 'POST', agent: false, headers: { Host: host, Origin: `http://${host}`,
        'Content-Type': 'application/json', 'X-Compile-Client': `learner-${learner}` } },
    (response) => {
      const parts = [];
      response.on('data', (data) => parts.push(data));
      response.on('end', () => {
        const text = Buffer.concat(parts).toString();
        if (response.statusCode !== 200 || !JSON.parse(text).ok) {
          reject(new Error(`learner ${learner}: ${response.statusCode} ${text.slice(0, 200)}`));
        } else {
          resolve(Date.now() - start);
        }
      });
    });
    asking.on('error', reject);
    asking.end(JSON.stringify({ program: 'rem-dups', source }));
  });
}

try {
  const start = Date.now();
  const waits = await Promise.all(Array.from({ length: count }, (_, i) => compileOnce(i, start)));
  const last = Math.max(...waits) / 1000;
  const first = Math.min(...waits) / 1000;
  console.log(`${count} compiles at once, --compiles ${at}, ${cores} cores: ` +
    `${(count / last * 60).toFixed(1)} compiles per minute; the first answer after ` +
    `${first.toFixed(1)} s, the last after ${last.toFixed(1)} s`);
} finally {
  server.kill();
}
