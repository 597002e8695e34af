// The compile service of web/serve.mjs (web/server/compile.mjs) against a hostile client: a request
// from another site or for another host name, a form, a way in to a file of this machine in the
// source, a template instantiated without end, a source too large, and three compiles at once,
// while the server keeps serving the page; and a change that it compiles, which must run as the
// same change compiled natively runs. Then the sandbox of its tools (web/server/sandbox.mjs),
// tried directly, against a tool that reads, connects, forks and writes where it must not, and
// the service's answers to sources that stop the compiler in ways that tell of the machine: none
// may hold a word of it, and none may leave a file behind. Run by the web workflow, which sets
// SERVER, WEB_DIR, SOURCE_DIR, STEPS_PYTHON and the path to em++.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync,
  rmSync, statSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const { SERVER, WEB_DIR, SOURCE_DIR } = process.env;
const scratch = mkdtempSync(join(tmpdir(), 'compile-test-'));
// The scratch folders of every compile, the servers' and this process's, go to a folder of the
// test's own, which each compile must leave as empty as it found it.
// The tools run as nobody where the test runs as root, and must reach it.
const compilesTmp = join(scratch, 'tmp');
mkdirSync(compilesTmp);
chmodSync(scratch, 0o755);
process.env.TMPDIR = compilesTmp;
let server;
let port;

// A server of the test's own, of the page in FOLDER, with ARGS after the folder, and ENV;
// resolves to it and the address it serves, once it says that it compiles.
function startServer(args = [], env = process.env, folder = WEB_DIR) {
  const child = spawn(process.execPath, [SERVER, folder, '0', ...args],
    { stdio: ['ignore', 'pipe', 'inherit'], env });
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (data) => {
      const match = /at http:\/\/(\S+?):(\d+)\/( \(and compiling)?/.exec(data.toString());
      if (match?.[3]) {
        resolve({ child, host: match[1], port: Number(match[2]) });
      } else if (match) {
        child.kill();
        reject(new Error(`the server does not compile: ${data}`));
      }
    });
    child.on('exit', () => reject(new Error('the server ended, or does not compile')));
  });
}

before(async () => {
  ({ child: server, port } = await startServer());
});

after(() => {
  server?.kill();
  rmSync(scratch, { recursive: true, force: true });
});

const own = () => `127.0.0.1:${port}`;

// A compile request as the page sends it, to the server at port AT, or with other headers: one
// whose value is null is not sent. { status, text, json }.
function compile(body, headers = {}, at = port) {
  const host = `127.0.0.1:${at}`;
  const sent = { Host: host, Origin: `http://${host}`, 'Content-Type': 'application/json',
    ...headers };
  return new Promise((resolve, reject) => {
    // A connection of its own: node's agent would keep one open between requests, which the
    // server closes after 5 s idle, a race that a slow machine loses.
    const asking = request({ host: '127.0.0.1', port: at, path: '/compile', method: 'POST',
      agent: false,
      headers: Object.fromEntries(Object.entries(sent).filter(([, value]) => value !== null)) },
    (response) => {
      const parts = [];
      response.on('data', (data) => parts.push(data));
      response.on('end', () => {
        const text = Buffer.concat(parts).toString();
        resolve({ status: response.statusCode, text,
          json: response.headers['content-type'] === 'application/json' ? JSON.parse(text) : null });
      });
    });
    asking.on('error', reject);
    asking.end(JSON.stringify(body));
  });
}

// The page's own build NAME (rem-dups, rem-dups-steps), as the page in WEB_DIR loads it.
function pageBuild(name) {
  const { id } = JSON.parse(readFileSync(join(WEB_DIR, 'build.json'), 'utf8'));
  return join(WEB_DIR, 'b', id, `${name}.js`);
}

// A script for node that runs the page's build NAME with the module WASM (base64) in place of
// its own, as the page's worker does, with MODULE, the text of more of emscripten's Module: at
// the top level, with Module set.
const withPageBuild = (name, wasm, module = '') => `(() => {
  const files = require('fs');
  const file = ${JSON.stringify(pageBuild(name))};
  Object.assign(globalThis, { require, __filename: file, __dirname: require('path').dirname(file) });
  globalThis.Module = { wasmBinary: Buffer.from(${JSON.stringify(wasm)}, 'base64'), ${module} };
  require('vm').runInThisContext(files.readFileSync(file, 'utf8'));
})();`;

// The lines and variables of the steps that a step build's module records on INPUT, run as the
// page runs it.
function stepsOf(wasm, input) {
  const script = withPageBuild('rem-dups-steps', wasm, `
    arguments: ['rem-dups'],
    preRun: [() => { Object.assign(ENV, { STEPS_OUT: '/steps.json', STEPS_HEAD: '400',
      STEPS_TAIL_FROM: '-1' }); }],
    onExit: () => files.writeSync(2, FS.readFile('/steps.json', { encoding: 'utf8' })),`);
  const file = join(scratch, 'steps.js');
  writeFileSync(file, script);
  const run = spawnSync(process.execPath, [file], { input });
  return shortly(JSON.parse(run.stderr.toString()));
}

function nativeStepsOf(source, input) {
  writeFileSync(join(scratch, 'rem_dups.cpp'), source);
  const copy = join(scratch, 'stepped.cpp');
  const instrumented = spawnSync(process.env.STEPS_PYTHON ?? 'python3', [join(SOURCE_DIR, 'steps',
    'instrument.py'), join(scratch, 'rem_dups.cpp'), copy, '--function', 'remDups']);
  assert.equal(instrumented.status, 0, instrumented.stderr.toString());
  const binary = join(scratch, 'stepped');
  const built = spawnSync('c++', ['-std=c++20', '-O2', '-include', join(SOURCE_DIR, 'steps',
    'steps.hpp'), '-o', binary, copy]);
  assert.equal(built.status, 0, built.stderr.toString());
  const out = join(scratch, 'steps.json');
  spawnSync(binary, { input, env: { ...process.env, STEPS_OUT: out, STEPS_HEAD: '400',
    STEPS_TAIL_FROM: '-1' } });
  return shortly(JSON.parse(readFileSync(out, 'utf8')));
}

const shortly = (recorded) => ({ total: recorded.total, steps: recorded.steps.map((step) =>
  [step.line, step.variables, step.array, step.holds]) });

const remDups = () => readFileSync(join(SOURCE_DIR, 'array_input/rem_dups.cpp'), 'utf8');

// What no answer may hold: a line of a file of this machine that a source asks for.
const secrets = ['/etc/passwd', '/etc/hostname'].map((file) => readFileSync(file, 'utf8'))
  .flatMap((text) => text.split('\n')).filter((line) => line.trim().length >= 4);

test('a request from another site, for another host or as a form is refused', async () => {
  const source = { program: 'rem-dups', source: remDups() };
  const cases = [
    ['another site', { Origin: 'http://evil.example' }, 403],
    ['no origin', { Origin: null }, 403],
    ['a host name that a rebinding DNS points here', { Host: `evil.example:${port}`,
      Origin: `http://evil.example:${port}` }, 403],
    ['a form', { 'Content-Type': 'application/x-www-form-urlencoded' }, 415],
    ['text', { 'Content-Type': 'text/plain' }, 415],
  ];
  for (const [what, headers, status] of cases) {
    const answer = await compile(source, headers);
    assert.equal(answer.status, status, `${what}: ${answer.text}`);
    assert.ok(!answer.text.includes('var Module'), what);
  }
  const preflight = await fetch(`http://${own()}/compile`, { method: 'OPTIONS' });
  assert.equal(preflight.status, 405);
  assert.equal(preflight.headers.get('access-control-allow-origin'), null);
});

test('a way in to a file of this machine leaks nothing', async () => {
  // Each with the line where it is refused.
  const ways = [
    ['a quoted path', '#include "/etc/passwd"\n', 1],
    ['an absolute path', '#include </etc/passwd>\n', 1],
    ['an include through a macro', '#define FILE "/etc/passwd"\n#include FILE\n', 2],
    ['__has_include of a file outside', '#if __has_include("/etc/passwd")\nint x;\n#endif\n', 1],
    ['.incbin in inline assembly', 'asm(".incbin \\"/etc/hostname\\"");\n', 1],
  ];
  for (const [what, start, line] of ways) {
    const answer = await compile({ program: 'rem-dups', source: start + remDups() });
    assert.equal(answer.status, 200, what);
    assert.equal(answer.json.ok, false, what);
    assert.equal(answer.json.errors[0].line, line, what);
    for (const line of secrets) assert.ok(!answer.text.includes(line), `${what}: ${line}`);
  }
});

test('a template without end, a source too large and three compiles at once stay in their bounds', async () => {
  const endless = 'template <int N> struct Deeper { static const int value = Deeper<N + 1>::value; };\n' +
    'int main() { return Deeper<0>::value; }\n';
  const started = Date.now();
  const deep = await compile({ program: 'rem-dups', source: endless });
  assert.equal(deep.json.ok, false);
  assert.ok(deep.text.length < 20000, `${deep.text.length} bytes of errors`);
  assert.ok(Date.now() - started < 120000);
  const large = await compile({ program: 'rem-dups', source: 'x'.repeat(1 << 20) });
  assert.equal(large.status, 413);
  const over = await compile({ program: 'rem-dups', source: `// ${'x'.repeat(65 * 1024)}\n` });
  assert.deepEqual(over.json.errors.map((e) => e.text), ['the source is over 64 KiB']);
  // Three at once: they wait their turns and each compiles; the page is served throughout.
  const three = Array.from({ length: 3 }, () => compile({ program: 'rem-dups', source: remDups() }));
  const page = await fetch(`http://${own()}/`);
  assert.equal(page.status, 200);
  const answers = await Promise.all(three);
  assert.deepEqual(answers.map((a) => [a.status, a.json?.ok]), Array(3).fill([200, true]));
});

test('a change compiled here runs as the same change compiled natively', async () => {
  const changed = remDups().replace('if (values[i] != lastKept)', 'if (values[i] != values[i - 1])');
  assert.notEqual(changed, remDups());
  const answer = await compile({ program: 'rem-dups', source: changed });
  assert.equal(answer.json.ok, true, JSON.stringify(answer.json.errors));
  // The terminal runs the step build too, as the program.
  assert.equal(answer.json.program, null);
  writeFileSync(join(scratch, 'version.js'), withPageBuild('rem-dups-steps', answer.json.steps));
  writeFileSync(join(scratch, 'version.cpp'), changed);
  const native = spawnSync('c++', ['-std=c++20', '-O2', '-o', join(scratch, 'version'),
    join(scratch, 'version.cpp')]);
  assert.equal(native.status, 0, native.stderr.toString());
  for (const input of ['5 1 1 2 1 1\n', '4 3 1 3 3\n', '0\n', '3 1 x\n']) {
    const wasm = spawnSync(process.execPath, [join(scratch, 'version.js')], { input });
    const plain = spawnSync(join(scratch, 'version'), { input });
    assert.deepEqual([wasm.stdout.toString(), wasm.stderr.toString(), wasm.status],
      [plain.stdout.toString(), plain.stderr.toString(), plain.status], input);
  }
  // Its step build records the steps that the same change's instrumented copy records natively.
  const input = '5 1 1 2 1 1\n';
  assert.deepEqual(stepsOf(answer.json.steps, input), nativeStepsOf(changed, input));
  const broken = await compile({ program: 'rem-dups', source: remDups().replace('int kept = 1;',
    'int kept = 1') });
  assert.equal(broken.json.ok, false);
  const line = remDups().split('\n').findIndex((text) => text.includes('int kept = 1;')) + 1;
  assert.equal(broken.json.errors[0].line, line);
  assert.match(broken.json.errors[0].text, /expected ';'/);
});

test('each of the eight programs compiles as written, and a source the step view cannot copy or call runs in the terminal alone, with the reason', async () => {
  const files = { 'rem-dups': 'array_input/rem_dups.cpp', 'last-occur': 'array_input/last_occur.cpp',
    'left-rotate': 'array_fixed/left_rotate.cpp', 'max-even-odd': 'array_fixed/max_even_odd.cpp',
    'factorial-digits': 'factorial/factorial_digits.cpp', 'vector-grid': 'demos/vector_grid.cpp',
    'name-echo': 'demos/name_echo.cpp', 'string-walk': 'demos/string_walk.cpp' };
  for (const [program, file] of Object.entries(files)) {
    const answer = await compile({ program, source: readFileSync(join(SOURCE_DIR, file), 'utf8') });
    assert.equal(answer.json.ok, true, `${program}: ${JSON.stringify(answer.json.errors)}`);
  }
  // A macro that writes two statements of the stepped function: its steps would land beside it.
  const lines = remDups().split('\n');
  const at = lines.findIndex((text) => text.includes('++kept;'));
  lines[at] = lines[at].replace('++kept;', 'BUMP(kept);');
  const macro = `#define BUMP(x) ++x; ++x\n${lines.join('\n')}`;
  const refused = await compile({ program: 'rem-dups', source: macro });
  assert.equal(refused.json.ok, true, JSON.stringify(refused.json.errors));
  assert.equal(refused.json.steps, null);
  assert.equal(refused.json.stepsRefused.line, at + 2);
  assert.match(refused.json.stepsRefused.text,
    /^the step view cannot copy it: line \d+: the macro BUMP/);
  // The terminal's build runs it as it is compiled natively.
  writeFileSync(join(scratch, 'macro.js'), withPageBuild('rem-dups', refused.json.program));
  writeFileSync(join(scratch, 'macro.cpp'), macro);
  const native = spawnSync('c++', ['-std=c++20', '-O2', '-o', join(scratch, 'macro'),
    join(scratch, 'macro.cpp')]);
  assert.equal(native.status, 0, native.stderr.toString());
  for (const input of ['5 1 1 2 1 1\n', '0\n']) {
    const ran = [process.execPath, join(scratch, 'macro.js')];
    const wasm = spawnSync(ran[0], ran.slice(1), { input });
    const plain = spawnSync(join(scratch, 'macro'), { input });
    assert.deepEqual([wasm.stdout.toString(), wasm.stderr.toString(), wasm.status],
      [plain.stdout.toString(), plain.stderr.toString(), plain.status], input);
  }
  // An operation that the comparison cannot call as the program declares it, and a stepped
  // function renamed: each says which name the step view needs.
  const rotate = readFileSync(join(SOURCE_DIR, files['left-rotate']), 'utf8')
    .replace('void leftRotateby1(int values[], int count) {', 'void leftRotateby1(int values[], long count) {');
  const unlinked = await compile({ program: 'left-rotate', source: rotate });
  assert.equal(unlinked.json.ok, true, JSON.stringify(unlinked.json.errors));
  assert.deepEqual(unlinked.json.stepsRefused, { line: 1, column: 1, text: 'the step view ' +
    'cannot run it: it calls leftRotateby1 with the program\'s data, so leftRotateby1 must keep ' +
    'the name and the parameters it has in the program as written' });
  const renamed = await compile({ program: 'rem-dups', source: remDups().replaceAll('remDups',
    'dropRepeats') });
  assert.equal(renamed.json.ok, true, JSON.stringify(renamed.json.errors));
  assert.equal(renamed.json.stepsRefused.text, 'the step view cannot copy it: it shows the ' +
    'steps of remDups, which this version does not define; keep the name it has in the ' +
    'program as written');
});

// A class's server, on an address of the network: a compile must name that address, not
// localhost, which names another machine for every client but this one.
test('a server that listens on another address takes a compile for that address alone', async () => {
  const { child: classroom, port: classPort } = await startServer(['--listen', '127.0.0.2']);
  try {
    const ask = (host) => new Promise((resolve, reject) => {
      const asking = request({ host: '127.0.0.2', port: classPort, path: '/compile',
        method: 'POST', agent: false, headers: { Host: host, Origin: `http://${host}`,
          'Content-Type': 'application/json' } }, (response) => {
        response.resume();
        response.on('end', () => resolve(response.statusCode));
      });
      asking.on('error', reject);
      asking.end('{}');
    });
    assert.equal(await ask(`localhost:${classPort}`), 403);
    assert.equal(await ask(`127.0.0.1:${classPort}`), 403);
    assert.equal(await ask(`127.0.0.2:${classPort}`), 400);
  } finally {
    classroom.kill();
  }
});

// A server stopped while it compiles, as a teacher stops it with Ctrl-C or kill, leaves none
// of the compile's files.
test('a server stopped in the midst of a compile leaves nothing behind', async () => {
  // What the other servers build as they start is done first.
  for (const deadline = Date.now() + 60000; leftovers().length > 0;) {
    assert.ok(Date.now() < deadline, 'the other servers still build');
    await new Promise((done) => setTimeout(done, 100));
  }
  const statuses = { SIGHUP: 129, SIGINT: 130, SIGTERM: 143 };
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    const { child, port: at } = await startServer();
    const asked = compile({ program: 'rem-dups', source: remDups() }, {}, at).catch(() => null);
    for (const deadline = Date.now() + 20000; leftovers().length === 0;) {
      assert.ok(Date.now() < deadline, 'no compile began');
      await new Promise((done) => setTimeout(done, 20));
    }
    const ended = new Promise((done) => child.on('exit', (code) => done(code)));
    child.kill(signal);
    assert.equal(await ended, statuses[signal]);
    await asked;
    assert.deepEqual(leftovers(), [], signal);
  }
  // Stopped as it starts, while it tries its tools in the sandbox, each in a folder of its own.
  const starting = spawn(process.execPath, [SERVER, WEB_DIR, '0'], { stdio: 'ignore' });
  const ended = new Promise((done) => starting.on('exit', (code) => done(code)));
  for (const deadline = Date.now() + 20000; leftovers().length === 0;) {
    assert.ok(Date.now() < deadline, 'no probe began');
    await new Promise((done) => setTimeout(done, 5));
  }
  starting.kill('SIGTERM');
  assert.equal(await ended, 143);
  assert.deepEqual(leftovers(), [], 'a probe at the start');
});

// A server whose Python cannot instrument a version still compiles it for the terminal, and
// says that the step view cannot show it.
test('a server without the step view\'s tools compiles for the terminal and says so', async () => {
  const { child, port: at } = await startServer([], { ...process.env,
    STEPS_PYTHON: '/usr/bin/false' });
  try {
    const said = await (await fetch(`http://127.0.0.1:${at}/compile`)).json();
    assert.deepEqual(said, { compiles: true, steps: false });
    const answer = await compile({ program: 'rem-dups', source: remDups() }, {}, at);
    assert.equal(answer.json.ok, true, JSON.stringify(answer.json.errors));
    assert.equal(answer.json.steps, null);
    assert.equal(Buffer.from(answer.json.program, 'base64').subarray(0, 4).toString('latin1'),
      '\0asm');
    assert.deepEqual(answer.json.stepsRefused, { line: 1, column: 1, text: 'the step view ' +
      'cannot show it: this server lacks the tools that copy a version for the step view' });
  } finally {
    child.kill();
  }
});

// A tab open on the build before the one on show runs a version with that build's JavaScript,
// so the server holds the version to that build's, and a tab on a build that is gone is told to
// reload.
test('a compile is held to the build of the page that asks for it', async () => {
  const folder = join(scratch, 'page-of-two-builds');
  cpSync(WEB_DIR, folder, { recursive: true });
  const { id } = JSON.parse(readFileSync(join(folder, 'build.json'), 'utf8'));
  const before = '0123456789abcdef';
  cpSync(join(folder, 'b', id), join(folder, 'b', before), { recursive: true });
  // The older build's module gives its JavaScript's fd_write under another name, as a build of
  // another runtime might.
  const older = join(folder, 'b', before, 'rem-dups-steps.js');
  writeFileSync(older, readFileSync(older, 'utf8').replace(/(base64,)([A-Za-z0-9+/=]+)/,
    (all, head, wasm) => head + Buffer.from(Buffer.from(wasm, 'base64').toString('latin1')
      .replace('fd_write', 'fd_wrote'), 'latin1').toString('base64')));
  const { child, port: at } = await startServer([], process.env, folder);
  try {
    const asked = (build) => compile({ program: 'rem-dups', source: remDups(), build }, {}, at);
    const [current, older, gone, odd, number] = await Promise.all([asked(id), asked(before),
      asked('ffffffffffffffff'), asked('../../../../etc'), asked(1234567890123456)]);
    assert.equal(current.json?.ok, true, current.text);
    assert.deepEqual(older.json, { ok: false, errors: [{ line: 1, column: 1, text: 'the page ' +
      'cannot run this version: it asks of the browser what the program as written does not ' +
      '(JavaScript of its own, or a part of the system such as the clock)' }] });
    assert.deepEqual([gone.status, gone.text], [410, 'this tab runs a build of the page that ' +
      'the server no longer has: reload the page, and run your version again\n']);
    assert.deepEqual([odd.status, number.status], [400, 400]);
  } finally {
    child.kill();
  }
});

// A version whose module exports more than the page's, or asks the page's runtime for less, asks
// nothing of the browser that the program as written does not, and runs.
test('a version that exports more or asks for less than the program as written compiles', async () => {
  const written = remDups();
  const rows = [
    // A pointer to a function of a 64-bit value gives the module one more export.
    ['an export more', written.replace('int main() {', 'long long twice(long long x) {\n' +
      '    return 2 * x;\n}\n\nlong long (*volatile doubled)(long long) = twice;\n\n' +
      'int main() {\n    if (doubled(1) != 2) {\n        return 3;\n    }')],
    // No std::string to write a number with: fewer of the runtime's functions.
    ['an import less', '#include <cstdio>\n\nint remDups(int values[], int count) {\n' +
      '    return count > 0 ? values[0] : 0;\n}\n\nint main() {\n    int count = 0;\n' +
      '    int values[8] = {};\n    std::printf("%d", remDups(values, count));\n' +
      '    return 0;\n}\n'],
  ];
  const answers = await Promise.all(rows.map(([, source]) =>
    compile({ program: 'rem-dups', source })));
  for (const [at, [what]] of rows.entries()) {
    assert.equal(answers[at].json?.ok, true, `${what}: ${answers[at].text}`);
    assert.equal(answers[at].json.stepsRefused, null, what);
  }
});

// Each tool of a compile has its time, here 1 ms, which no compile keeps to.
test('a compile that takes longer than its time is ended and told so', async () => {
  const { child: hurried, port: at } = await startServer([],
    { ...process.env, COMPILE_TIME_LIMIT: '1' });
  try {
    const saved = port;
    port = at;
    try {
      const answer = await compile({ program: 'rem-dups', source: remDups() });
      assert.deepEqual(answer.json, { ok: false, errors: [{ line: 1, column: 1,
        text: 'the compiler took too long' }] });
      // The server's own builds at its start, over their time too, end as they may.
      for (const deadline = Date.now() + 10000; leftovers().length > 0;) {
        assert.ok(Date.now() < deadline, JSON.stringify(leftovers()));
        await new Promise((done) => setTimeout(done, 50));
      }
    } finally {
      port = saved;
    }
  } finally {
    hurried.kill();
  }
});

const moduleOf = (file) => import(pathToFileURL(resolve(SOURCE_DIR, file)).href);
const { LIMITS, makeScratch, PROJECT, removeScratch, runSandboxed } =
  await moduleOf('web/server/sandbox.mjs');
const { canCompile, compileUnavailable, compileVersion, stepMainObject } =
  await moduleOf('web/server/compile.mjs');
// The user that the tools run as, whose files a tool that wrote outside its folder would leave.
const toolUser = process.getuid() === 0 ? 65534 : process.getuid();
const started = Date.now();

// What the compiles left: anything in their own temporary folder, and a temporary folder of
// emscripten's that a tool made in /tmp since the test started, as em++ did outside a sandbox
// at each time-out.
function leftovers() {
  const mine = readdirSync(compilesTmp).map((name) => join(compilesTmp, name));
  const shared = readdirSync('/tmp').filter((name) => name.startsWith('emscripten_temp_'))
    .map((name) => join('/tmp', name)).filter((path) => {
      try {
        const made = statSync(path);
        return made.uid === toolUser && made.ctimeMs >= started - 1000;
      } catch {
        return false;
      }
    });
  return [...mine, ...shared];
}

// A folder on its way out is still the server's until it is gone: a stop in that moment, as
// a compile ends, removes it all the same.
test('a scratch folder being removed as the server stops is removed', () => {
  const script = `
    const { makeScratch, removeScratch, removeAllScratch } =
      await import(${JSON.stringify(pathToFileURL(resolve(SOURCE_DIR, 'web/server/sandbox.mjs')).href)});
    const { writeFileSync } = await import('node:fs');
    const folder = await makeScratch();
    for (let i = 0; i < 200; i += 1) writeFileSync(folder + '/file' + i, 'x');
    removeScratch(folder);
    removeAllScratch();
    process.exit(0);`;
  const ran = spawnSync(process.execPath, ['--input-type=module', '-e', script],
    { env: process.env, encoding: 'utf8' });
  assert.equal(ran.status, 0, ran.stderr);
  assert.deepEqual(leftovers(), []);
});

test('a tool in the sandbox reads no file of the machine, reaches no network and keeps to its limits', async () => {
  // A file that any user of this machine may read, beside the scratch folder.
  const secret = join(scratch, 'secret.txt');
  writeFileSync(secret, 'a line that no tool may read\n');
  chmodSync(secret, 0o644);
  const hostname = readFileSync('/etc/hostname', 'utf8').trim();
  const listener = createServer((socket) => socket.end('connected\n'));
  await new Promise((done) => listener.listen(0, '127.0.0.1', done));
  const { port: open } = listener.address();
  const huge = { ...LIMITS.build, fileSize: 1024 * 1024 };
  // what, the tool, its limits, and what must hold of its result and its folder.
  const rows = [
    ['reads /etc/hostname', ['cat', '/etc/hostname'], LIMITS.build,
      (ran) => ran.status !== 0 && !ran.out.includes(hostname)],
    ['reads a file beside its folder', ['cat', secret], LIMITS.build,
      (ran) => ran.status !== 0 && !ran.out.includes('no tool may read')],
    ['connects to a port of this machine', ['python3', '-c', 'import socket; print(socket.' +
      `create_connection(("127.0.0.1", ${open}), timeout=5).recv(100).decode())`],
    LIMITS.build, (ran) => ran.status !== 0 && !ran.out.includes('connected')],
    ['writes outside its folder', ['sh', '-c', 'for file in /planted /usr/planted ' +
      '/project/planted /dev/planted /dev/shm/planted; do ' +
      'touch $file 2>/dev/null && echo $file; done; echo tried'],
    LIMITS.build, (ran) => ran.out === 'tried\n'],
    ['runs as root', ['id', '-u'], LIMITS.build, (ran) => ran.out.trim() === String(toolUser)],
    ['is told the machine\'s name', ['cat', '/proc/sys/kernel/hostname'], LIMITS.build,
      (ran) => ran.out.trim() === 'sandbox'],
    ['is given the server\'s environment', ['env'], LIMITS.build,
      (ran) => ran.out.trim().split('\n').map((line) => line.split('=')[0]).sort().join(' ') ===
        'EM_CACHE EM_CONFIG HOME LANG NODE_PATH PATH PWD TMPDIR'],
    // Each child sleeps longer than the row may take: the sandbox must end them with the tool.
    ['forks without end, in the instrumenter\'s place', ['sh', '-c',
      'n=0; while [ $n -lt 1000 ]; do sleep 30 & n=$((n + 1)); echo $n; done'],
    LIMITS.instrument, (ran) => Number(ran.out.trim().split('\n').pop()) <
      LIMITS.instrument.processes],
    ['allocates 3 GiB', ['python3', '-c', 'b = bytearray(3 * 1024 ** 3); print("allocated")'],
      LIMITS.build, (ran) => ran.status !== 0 && /MemoryError/.test(ran.err)],
    ['writes a file of 64 MiB', ['sh', '-c', 'head -c 67108864 /dev/zero > big'], huge,
      (ran, folder) => ran.status !== 0 && statSync(join(folder, 'big')).size <= huge.fileSize],
  ];
  try {
    for (const [what, [command, ...args], limits, holds] of rows) {
      const folder = await makeScratch();
      try {
        const begun = Date.now();
        const ran = await runSandboxed(command, args, { scratch: folder, limits, time: 25000 });
        assert.ok(ran.status !== null && Date.now() - begun < 20000, `${what}: not ended in time`);
        assert.ok(holds(ran, folder), `${what}: ${JSON.stringify(ran).slice(0, 500)}`);
      } finally {
        await removeScratch(folder);
      }
    }
  } finally {
    listener.close();
  }
  assert.deepEqual(leftovers(), []);
});

// The lines of a macro that names the one below it eight times, twelve deep: 8^11 copies of a
// literal, which clang holds all at once.
const macroBomb = () => ['#define L0 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"',
  ...Array.from({ length: 11 }, (_, at) => `#define L${at + 1} ${`L${at} `.repeat(8).trim()}`),
  'const char *bomb = L11;', ''].join('\n');

test('a compile that stops the compiler answers in the service\'s words, and leaves nothing', async () => {
  assert.ok(canCompile(), compileUnavailable());
  const unchecked = { check: () => null };
  const secret = join(scratch, 'secret.txt');
  writeFileSync(secret, 'a line that no tool may read\n');
  // what, the source, whether the source check is skipped, and the answer's errors, or true
  // where the version compiles.
  const rows = [
    ['a macro that clang expands to gigabytes, until it crashes', macroBomb() + remDups(), false,
      [{ line: 1, column: 1, text: 'the compiler needed more memory than the server gives it' }]],
    ['.incbin of a file beside the scratch folder, past the source check',
      `asm(".section .data.secret,\\"\\",@\\nsecret:\\n.incbin \\"${secret}\\"");\n${remDups()}`,
      true, false],
    ['#include of a file of the machine, past the source check',
      `#include "/etc/hostname"\n${remDups()}`, true, false],
    // A file that the sandbox shows, but not a header of the standard library: the
    // preprocessor's own list of included files must stop it.
    ['#include of the recorder\'s header in the sandbox, past the source check',
      `#include "${PROJECT}/steps/steps.hpp"\n${remDups()}`, true,
      [{ line: 1, column: 1, text: 'only the C++ standard library\'s headers may be included' }]],
    ['a template instantiated without end, below the program',
      `${remDups()}template <int N> struct Deeper { static const int value = ` +
      'Deeper<N + 1>::value; };\nint deep = Deeper<0>::value;\n', false,
      (errors) => errors.length === 1 && errors[0].line === remDups().split('\n').length &&
        /^recursive template instantiation exceeded maximum depth/.test(errors[0].text)],
    ['a function declared and never defined',
      `int missingFunction(int);\nint value = missingFunction(2);\n${remDups()}`, false,
      [{ line: 1, column: 1, text: 'the program could not be linked: it calls missingFunction, ' +
        'which it does not define' }]],
    ['a GNU line marker that names another file, past the source check',
      `# 1 "x.cpp"\nint broken = ;\n${remDups()}`, true,
      [{ line: 1, column: 1, text: 'the compiler stopped without naming a line of this file' }]],
    ['a template of the standard library that it instantiates wrongly',
      `#include <vector>\nvoid f() { std::vector<const int> v; v.push_back(1); }\n${remDups()}`,
      false, (errors) => errors.length > 0 && errors.every((error) => error.line === 2 &&
        /^the standard library refuses this use: /.test(error.text))],
    // JavaScript that a version would have the page run, each way em++ takes it.
    ...[['emscripten_run_script', 'extern "C" void emscripten_run_script(const char *);\n' +
      'static int ran = (emscripten_run_script("postMessage(1)"), 0);\n'],
    ['an import under emscripten_run_script\'s name', '__attribute__((import_module("env"), ' +
      'import_name("emscripten_run_script"))) void run(const char *);\n' +
      'static int ran = (run("postMessage(1)"), 0);\n'],
    ['emscripten_asm_const_int', 'extern "C" int emscripten_asm_const_int(const char *, ' +
      'const char *, ...);\nstatic int ran = emscripten_asm_const_int("postMessage(1)", "");\n']]
      .map(([way, lines]) => [`JavaScript by ${way}`, lines + remDups(), false,
        [{ line: 1, column: 1, text: 'the page cannot run this version: it asks of the browser ' +
          'what the program as written does not (JavaScript of its own, or a part of the system ' +
          'such as the clock)' }]]),
    ['JavaScript in a hand-written em_js array', '__attribute__((used, visibility("default"))) ' +
      `extern "C" const char __em_js__evil[] = "(){postMessage(1)}";\n${remDups()}`, false, false],
    ['code for other compilers than em++, which the step view\'s parser must skip as em++ does',
      `#ifndef __EMSCRIPTEN__\n#error for the page alone\n#endif\n${remDups()}`, false, true],
  ];
  for (const [what, source, skipCheck, expected] of rows) {
    const begun = Date.now();
    const answer = await compileVersion({ program: 'rem-dups', source },
      { ...(skipCheck ? unchecked : {}), page: WEB_DIR });
    assert.ok(Date.now() - begun < 60000, `${what}: ${Date.now() - begun} ms`);
    if (expected === true) {
      assert.equal(answer.ok, true, `${what}: ${JSON.stringify(answer.errors)}`);
    } else {
      assert.equal(answer.ok, false, what);
      if (typeof expected === 'function') assert.ok(expected(answer.errors), what);
      else if (expected) assert.deepEqual(answer.errors, expected, what);
      const said = JSON.stringify(answer.errors);
      for (const word of ['/usr/', '/tmp/', compilesTmp, scratch, 'emscripten', 'node',
        'no tool may read', ...secrets]) {
        assert.ok(!said.includes(word), `${what}: ${word} in ${said}`);
      }
      assert.ok(!said.includes('/'), `${what}: a path in ${said}`);
    }
    assert.deepEqual(leftovers(), [], what);
  }
  // A time-out in the midst of a build: the step build alone takes 2 s on this machine.
  process.env.COMPILE_TIME_LIMIT = '1000';
  try {
    const late = await compileVersion({ program: 'rem-dups', source: remDups() },
      { page: WEB_DIR });
    assert.deepEqual(late.errors, [{ line: 1, column: 1, text: 'the compiler took too long' }]);
  } finally {
    delete process.env.COMPILE_TIME_LIMIT;
  }
  assert.deepEqual(leftovers(), []);
});

test('a version with warnings compiles, and each warning is told at its line', async () => {
  const lines = remDups().split('\n');
  const at = (text) => lines.findIndex((line) => line.includes(text)) + 1;
  const source = remDups().replace('if (values[i] != lastKept)', 'if (values[i] = lastKept)')
    .replace('    int kept = 1;\n', '    int kept = 1;\n    int unused = 0;\n') +
    'inline bool below(int a, unsigned b) { return a < b; }\n';
  const answer = await compileVersion({ program: 'rem-dups', source }, { page: WEB_DIR });
  assert.equal(answer.ok, true, JSON.stringify(answer.errors));
  // Each at the line it was put on, as the lines above it moved: one line for unused, and below
  // after the last.
  assert.deepEqual(answer.warnings.map(({ line, severity, text }) => [line, severity,
    /\[(-W[\w-]+)\]$/.exec(text)?.[1]]), [
    [at('int kept = 1;') + 1, 'warning', '-Wunused-variable'],
    [at('if (values[i] != lastKept)') + 1, 'warning', '-Wparentheses'],
    [lines.length + 1, 'warning', '-Wsign-compare']]);
  assert.deepEqual(leftovers(), []);
});

test('a step build\'s main that fails to compile is told in the service\'s words and tried again', async () => {
  process.env.COMPILE_TIME_LIMIT = '1';
  try {
    await assert.rejects(stepMainObject('name-echo'), { message: 'the compiler took too long' });
  } finally {
    delete process.env.COMPILE_TIME_LIMIT;
  }
  const object = await stepMainObject('name-echo');
  assert.ok(object.length > 1000, `${object.length} bytes`);
  assert.deepEqual(leftovers(), []);
});
