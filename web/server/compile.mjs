// Compiles a learner's version of one of the eight programs as the web build compiles the
// program's step build: its instrumented copy (steps/instrument.py) under the main that the
// page's comparison runs (steps/compare.hpp), with emscripten's em++ and the web build's flags,
// into WebAssembly that the page's worker runs, for the step view and for the terminal alike, as
// the page runs its common mistakes. Where the step view cannot copy the version, the program
// alone is built, for the terminal, and the answer says why the step view cannot show it.
// Nothing of the learner's runs here: the tools only read and write.
//   compileVersion({ program, source }, { page }) gives { ok: true, steps, program, stepsRefused,
//   warnings }: the step build's module in base64, or null and then the program's module and
//   why the step view cannot show it, { line, column, text }; and the compiler's warnings at
//   the lines of the learner's file, [{ line, column, text, severity: 'warning' }]. Or it gives
//   { ok: false, errors: [{ line, column, text }], warnings }.
//   PAGE is the folder of the page that runs the modules (web/build/assemble.mjs), and BUILD,
//   where given, the id of the build of it that runs them, else the one on show. Nothing of
//   the JavaScript that em++ writes around a module is sent, for it holds what the learner's
//   code asks of the browser: the page runs a module with its own build's JavaScript, so a
//   version is refused unless its module asks for nothing that the page's own module does not
//   and gives all that the page's JavaScript calls (moduleFor). One with JavaScript of its own
//   (EM_JS, EM_ASM, emscripten_run_script) or that calls on a part of the system that the build
//   does not (a clock) asks for more.
//   canCompile() tells whether the server can compile at all, compileUnavailable() why not.
// The source is checked before any tool reads it (source-check.mjs), and the preprocessor's list
// of the files it includes is checked again before anything of its compile is answered: every
// one must lie in the compiler's own folders of system headers. Every tool runs in the sandbox
// of sandbox.mjs, on a scratch folder of the compile's own that is removed at every end, within
// its limits and a wall time. An answer holds the compiler's words only where they are about a
// line of the learner's file, and never a path: anything else the tools say is the machine's
// business, and the answer says in its own words what stopped the compile.
import { readFile, realpath, utimes, writeFile } from 'node:fs/promises';
import { readFileSync, realpathSync } from 'node:fs';
import { delimiter, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { refusal } from './source-check.mjs';
import { stepMain } from '../../steps/step-main.mjs';
import { inProject, LIMITS, makeScratch, ownScratch, PROJECT, removeScratch, runSandboxed,
  runSandboxedSync, sandboxProblem } from './sandbox.mjs';

const project = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
export const SOURCE_LIMIT = 64 * 1024;
const ERROR_LIMIT = 16 * 1024;
// Each tool's wall time, in ms; COMPILE_TIME_LIMIT sets another, for the tests.
const timeLimit = () => Number(process.env.COMPILE_TIME_LIMIT ?? 60000);

// Each program's file, and the functions its instrumented copy steps and the variables it may be
// given, as cmake/steps.cmake names them for the web build.
const FILES = {
  'rem-dups': 'rem_dups.cpp', 'last-occur': 'last_occur.cpp', 'left-rotate': 'left_rotate.cpp',
  'max-even-odd': 'max_even_odd.cpp', 'factorial-digits': 'factorial_digits.cpp',
  'vector-grid': 'vector_grid.cpp', 'name-echo': 'name_echo.cpp', 'string-walk': 'string_walk.cpp',
};
export const PROGRAMS = Object.keys(FILES);
export function steppedOf(program) {
  const cmake = readFileSync(join(project, 'cmake', 'steps.cmake'), 'utf8');
  const list = (kind) => (new RegExp(`^set\\(stepped_${kind}_${program}((?:\\s+[^\\s)]+)+)\\)`, 'm')
    .exec(cmake)?.[1].trim().split(/\s+/) ?? []);
  return [...list('functions').flatMap((name) => ['--function', name]),
    ...list('given').flatMap((name) => ['--given', name])];
}

// The web build's flags (web/CMakeLists.txt and the web preset), for every build, but for
// -Werror: a learner's warning is no reason to refuse the version. A crash of clang writes no
// reproducer, 8 MB of the learner's preprocessed source and clang's command.
const COMPILE_FLAGS = ['-std=c++20', '-O3', '-DNDEBUG', '-Wall', '-Wextra', '-Wpedantic',
  '-Wconversion', '-Wshadow', '-fwasm-exceptions', '-fno-crash-diagnostics'];
// The step build's link optimises at -O1, as the page's own step builds do, so that their
// JavaScript is the same: its code is compiled at -O3 already, and binaryen's -O2 at the link
// took 2.1 s against 0.9 s on one core of this machine, on the path from Run my version to the
// first step, for a module that runs a comparison's set in 0.69 s against 0.84 s.
const LINK_OPTIMISATION = '-O1';
// The step build's: the recorder, and the folder of compare.hpp and steps.hpp.
const STEP_FLAGS = ['-include', inProject('steps/steps.hpp'), `-I${PROJECT}/steps`];
const LINK_FLAGS = ['-fwasm-exceptions', '-sSINGLE_FILE=1', '-sEXIT_RUNTIME=1',
  '-sALLOW_MEMORY_GROWTH=1', '-sFORCE_FILESYSTEM=1',
  `-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${inProject('web/build/library-functions.json')}`,
  '-sENVIRONMENT=node,worker', '--pre-js', inProject('web/browser/streams.js')];

// A tool in the sandbox on FOLDER, within the limits of its KIND and the time limit.
function run(command, args, folder, kind) {
  return runSandboxed(command, args, { scratch: folder, limits: LIMITS[kind], time: timeLimit(),
    errorLimit: ERROR_LIMIT });
}

// What the server learns of its tools once, at start-up, by running them in the sandbox: why
// it cannot compile (null where it can), the compiler's folders of system headers (real paths,
// where every included file must lie), the flags by which em++ calls clang, for the step view's
// parser, and the Python that runs it.
let toolchain = null;
function probeToolchain() {
  if (toolchain) return toolchain;
  toolchain = { problem: null, systemFolders: [], clangFlags: [], python: null };
  const problem = sandboxProblem();
  if (problem) {
    toolchain.problem = `the compile sandbox (bwrap) cannot start: ${problem}`;
    return toolchain;
  }
  if (runSandboxedSync('em++', ['--version'], LIMITS.probe).status !== 0) {
    toolchain.problem = 'em++ does not run in the compile sandbox: emscripten is not installed ' +
      '(Debian\'s package emscripten)';
    return toolchain;
  }
  const probe = runSandboxedSync('em++', ['-std=c++20', '-E', '-v', '-x', 'c++', '-'],
    LIMITS.probe, '');
  const list = /#include <\.\.\.> search starts here:\n([\s\S]*?)\nEnd of search list\./
    .exec(probe.err);
  toolchain.systemFolders = list ? list[1].split('\n').map((line) => line.trim())
    .filter(Boolean).map((path) => {
      try {
        return realpathSync(path);
      } catch {
        return path;
      }
    }) : [];
  if (toolchain.systemFolders.length === 0) {
    toolchain.problem = 'em++ names no folders of system headers in the compile sandbox';
    return toolchain;
  }
  toolchain.clangFlags = parserFlags(runSandboxedSync('em++', ['--cflags', ...COMPILE_FLAGS],
    LIMITS.probe).out);
  // Without it, the server still compiles for the terminal.
  toolchain.python = stepsPython();
  return toolchain;
}

// What `em++ --cflags` prints for the build's flags, the words by which em++ calls clang, with
// the build's own after them: the target, the sysroot, the defines, the sysroot's folders of
// headers (-Xclang -iwithsysroot...), -std, -O and the exceptions. Not its -mllvm options, for
// the code generator, which a parse never runs, nor the warnings, which the parser does not
// report. em++ runs in the sandbox, so its paths are the sandbox's already.
function parserFlags(text) {
  const words = text.trim().split(/\s+/).filter(Boolean);
  const flags = [];
  for (let at = 0; at < words.length; at += 1) {
    if (words[at] === '-mllvm') at += 1;
    else if (!/^-W/.test(words[at])) flags.push(words[at]);
  }
  return flags;
}

// The Python with clang's bindings: STEPS_PYTHON where it is set, else the first python3 on
// the path, or Debian's own, that can import them in the sandbox (a python3 of pyenv's, first
// on a developer's path, lacks them and lies outside /usr besides).
function stepsPython() {
  const missing = (why) => ({ problem: `the step view's tools are missing on the server: ${why}` });
  const imports = (python) => runSandboxedSync(python, ['-c',
    'import clang.cindex; clang.cindex.Index.create()'], LIMITS.instrument).status === 0;
  const chosen = process.env.STEPS_PYTHON;
  if (chosen) {
    return imports(chosen) ? { command: chosen } : missing(`STEPS_PYTHON, ${chosen}, cannot ` +
      'import clang.cindex in the compile sandbox, which holds /usr alone');
  }
  const onPath = (process.env.PATH ?? '').split(delimiter).filter(Boolean)
    .map((folder) => join(folder, 'python3'));
  for (const python of [...new Set([...onPath, '/usr/bin/python3'])]) {
    if (python.startsWith('/usr/') && imports(python)) return { command: python };
  }
  return missing('no python3 in /usr can import clang.cindex (Debian\'s package ' +
    'python3-clang-14)');
}

// Why the server cannot compile, in one line for its start-up, or null where it can.
export function compileUnavailable() {
  return probeToolchain().problem;
}

export function canCompile() {
  return compileUnavailable() === null;
}

// Why the server cannot build a version for the step view, in one line, or null where it can.
export function stepsUnavailable() {
  return probeToolchain().python?.problem ?? null;
}

// Writes TEXT as the file NAME in FOLDER with the same time in every folder, 1970's first second,
// for a parse that takes a precompiled form of it to find it as it was when it was precompiled.
async function writeSource(folder, name, text) {
  await writeFile(join(folder, name), text);
  await utimes(join(folder, name), 0, 0);
}

// What the compile of every version shares, built once for the server's life, as it is the
// project's own code: the bytes of OUTPUT, which COMMAND with ARGS, a tool of KIND, writes in a
// scratch folder that holds FILES ({ name: text }). A build that fails, which can only be a
// limit or the server, is not kept: the next version tries again. Its error's message is the
// answer's words.
const builtOnce = new Map();
function buildOnce(key, files, [command, ...args], output, kind = 'build') {
  if (!builtOnce.has(key)) {
    builtOnce.set(key, (async () => {
      const folder = await makeScratch();
      try {
        for (const [name, text] of Object.entries(files)) await writeSource(folder, name, text);
        await ownScratch(folder);
        const built = await run(command, args, folder, kind);
        if (built.status !== 0) throw new Error(WORDS[limitHit(built)] ?? WORDS.unknown);
        return await readFile(join(folder, output));
      } finally {
        await removeScratch(folder);
      }
    })());
    builtOnce.get(key).catch(() => builtOnce.delete(key));
  }
  return builtOnce.get(key);
}

// The main of each program's step build (compare.hpp), an object file.
export function stepMainObject(program) {
  return buildOnce(`main ${program}`, { 'main.cpp': stepMain(program, 1) },
    ['em++', ...COMPILE_FLAGS, ...STEP_FLAGS, '-c', 'main.cpp', '-o', 'main.o'], 'main.o');
}

// The recorder's header, with the standard headers it includes, precompiled: parsing them took
// half of the compile of a version's copy, 1.3 s of 2.5 s on one core of this machine. Without
// its timestamp, for the copy of the header in each sandbox is new.
const PCH_FLAGS = ['-Xclang', '-fno-pch-timestamp'];
function stepHeader() {
  return buildOnce('header', {}, ['em++', ...COMPILE_FLAGS, ...PCH_FLAGS, `-I${PROJECT}/steps`,
    '-x', 'c++-header', inProject('steps/steps.hpp'), '-o', 'steps.pch'], 'steps.pch');
}

// The standard headers that the eight programs include, precompiled for the instrumenter's
// parser, which parsed them in 1.4 s of its 2.4 s on rem-dups: they are the same in every
// version, and a version that uses one it does not include fails em++'s own check. The file
// that names them is written beside the precompiled form in every compile, with the same time,
// where the parser checks that it has not changed.
const PARSED_HEADERS = ['cctype', 'cerrno', 'climits', 'cstddef', 'cstdint', 'cstdio', 'cstdlib',
  'cstring', 'exception', 'iostream', 'limits', 'memory', 'new', 'optional', 'string',
  'string_view', 'system_error', 'vector'].map((name) => `#include <${name}>\n`).join('');
function parsedHeaders() {
  const { python, clangFlags } = probeToolchain();
  return buildOnce('parsed', { 'headers.hpp': PARSED_HEADERS }, [python.command,
    inProject('steps/instrument.py'), '--precompile', 'headers.hpp', 'headers.pch',
    ...clangFlags.map((flag) => `--clang-arg=${flag}`)], 'headers.pch', 'instrument');
}

// Builds what every version's compile shares, in the background, so that the class's first
// compile does not wait for it; a failure is left for that compile to meet and tell.
export function prepareCompiles() {
  if (!canCompile()) return;
  stepHeader().catch(() => {});
  if (!probeToolchain().python.problem) parsedHeaders().catch(() => {});
}

// A build's JavaScript with its module, in it as a data URI (-sSINGLE_FILE), taken out:
// { glue, wasm }, or null where it holds no module or more than one.
const DATA_URI = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/g;
function splitBuild(text) {
  const found = [...text.matchAll(DATA_URI)];
  if (found.length !== 1) return null;
  return { glue: text.replace(DATA_URI, ''), wasm: Buffer.from(found[0][1], 'base64') };
}

// The names of a module's custom sections, which may hold anything at all (a section is an id,
// its size as LEB128, and its bytes; a custom section's bytes start with its name's).
function customSections(wasm) {
  const names = [];
  let at = 8;
  const leb = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = wasm[at++] ?? 0;
      value += (byte & 0x7f) * 2 ** shift;
      if (!(byte & 0x80) || at >= wasm.length) return value;
    }
  };
  while (at < wasm.length) {
    const id = wasm[at++];
    const end = leb() + at;
    if (id === 0) names.push(wasm.subarray(at, at + leb()).toString('latin1'));
    at = end;
  }
  return names;
}

// The page's own build NAME (rem-dups, rem-dups-steps), as the page in PAGE loads it, split:
// of the build BUILD, where given, else of the one on show.
async function pageBuild(page, name, build) {
  try {
    const id = build ?? JSON.parse(await readFile(join(page, 'build.json'), 'utf8')).id;
    return splitBuild(await readFile(join(page, 'b', String(id), `${name}.js`), 'utf8'));
  } catch {
    return null;
  }
}

// Whether two builds' JavaScript holds the same lines. emscripten writes the wrappers of a
// module's exports in the order the module lists them, which a version may change without
// asking the browser for anything more; a line of JavaScript of its own is a line that the
// other lacks.
function sameLines(a, b) {
  const lines = (text) => text.split('\n').sort();
  const [x, y] = [lines(a), lines(b)];
  return x.length === y.length && x.every((line, at) => line === y[at]);
}

// What a module asks of the JavaScript that runs it, its imports as module.name:kind, and what
// it gives it, its exports as name:kind; null for what is no module.
function linkage(wasm) {
  try {
    const module = new WebAssembly.Module(wasm);
    return {
      imports: WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}:${i.kind}`),
      exports: WebAssembly.Module.exports(module).map((e) => `${e.name}:${e.kind}`),
    };
  } catch {
    return null;
  }
}

// The module of the version's build in FOLDER, BUILT, in base64, as { wasm }, where the page's
// build NAME (of the page's build BUILD) can run it as it runs its own; else { refused }, why
// not. JavaScript of a version's own reaches the page only as an import, so a step build is
// held to its imports: each one of the page's module, and every export of that module there for
// the page's JavaScript to call, whatever more it exports or leaves unasked (a version that
// writes with printf asks less). The program's build, linked at -O3, has its imports' names
// shortened, which tell nothing: it is held to the same lines of JavaScript. Neither may carry
// a custom section that the page's module lacks.
async function moduleFor(folder, built, page, name, build, { exact = false } = {}) {
  const mine = splitBuild(await readFile(join(folder, built), 'utf8'));
  const own = await pageBuild(page, name, build);
  if (!own) return { refused: WORDS.gone };
  if (!mine) return { refused: WORDS.unknown };
  const known = customSections(own.wasm);
  if (!customSections(mine.wasm).every((section) => known.includes(section))) {
    return { refused: WORDS.glue };
  }
  const taken = { wasm: mine.wasm.toString('base64') };
  if (exact) return sameLines(mine.glue, own.glue) ? taken : { refused: WORDS.glue };
  const [asked, given] = [linkage(mine.wasm), linkage(own.wasm)];
  if (!asked || !given) return { refused: WORDS.unknown };
  if (!asked.imports.every((wanted) => given.imports.includes(wanted))) {
    return { refused: WORDS.glue };
  }
  if (!given.exports.every((wanted) => asked.exports.includes(wanted))) {
    return { refused: WORDS.lacks };
  }
  return taken;
}

// The answers in the service's own words, for what is not a diagnostic at a line of the
// learner's file.
const said = (text) => ({ ok: false, errors: [{ line: 1, column: 1, text }] });
const TOO_LONG = 'the compiler took too long';
// The words for a tab whose build of the page is gone, which serve.mjs also answers with
// before a compile.
export const BUILD_GONE = 'this tab runs a build of the page that the server no longer has: ' +
  'reload the page, and run your version again';
const WORDS = {
  late: TOO_LONG,
  memory: 'the compiler needed more memory than the server gives it',
  file: 'the compiler wrote a file larger than the server allows',
  processes: 'the compiler started more processes than the server allows',
  link: 'the program could not be linked: a function it calls is missing',
  library: 'the compiler stopped at a part of the standard library this version uses wrongly',
  unknown: 'the compiler stopped without naming a line of this file',
  steps: 'the step view cannot copy it: its parser stopped without naming a line of this file',
  glue: 'the page cannot run this version: it asks of the browser what the program as written ' +
    'does not (JavaScript of its own, or a part of the system such as the clock)',
  page: 'the server cannot compile: it serves no page to run a version in',
  gone: BUILD_GONE,
  lacks: 'the page cannot run this version: its build lacks a part of the runtime that the ' +
    'page calls in the program as written',
};

// Which limit of the sandbox a tool ran into, by how it ended (128 and SIGXCPU's number, 24, or
// SIGXFSZ's, 25) or what it or its parent said of it: clang's and node's words for an allocation
// that failed, python's, em++'s for a child that a signal ended, a shell's.
function limitHit(result) {
  if (result.status === null || result.status === 152) return 'late';
  if (result.status === 153) return 'file';
  const text = result.err;
  if (/out of memory|bad_alloc|Cannot allocate memory|MemoryError|Allocation failed|heap limit/i
    .test(text)) return 'memory';
  if (/File size limit|SIGXFSZ|File too large/.test(text)) return 'file';
  if (/CPU time limit|SIGXCPU/.test(text)) return 'late';
  if (/Resource temporarily unavailable|Cannot fork|can't start new thread/i.test(text)) {
    return 'processes';
  }
  return null;
}

// A tool's words with every path taken out: the learner's file has no folder, and anything with
// one names a file of the machine, as a header of the compiler's install.
const withoutPaths = (text) => text.replace(/[\w.+~-]*(?:\/[\w.+~-]*)+/g, '…');

// The errors of a build of FILE: each error at a line of FILE; an error in a header at the
// line of FILE that its notes name (the instantiation that FILE asked for), or else that
// includes the header; else the service's own words for what stopped the build.
function errorsOf(result, file) {
  const limit = limitHit(result);
  if (limit === 'late') return [{ line: 1, column: 1, text: WORDS.late }];
  const lines = result.err.split('\n');
  const name = file.replace(/[.]/g, '\\.');
  const own = new RegExp(`^${name}:(\\d+):(\\d+): (?:fatal )?error: (.*)$`);
  const ownNote = new RegExp(`^${name}:(\\d+):(\\d+): note: `);
  const includedFrom = new RegExp(`^In file included from ${name}:(\\d+):`);
  const elsewhere = /^(\S+):\d+:\d+: (?:fatal )?error: (.*)$/;
  const errors = [];
  let inHeader = false;
  let including = null;
  for (let at = 0; at < lines.length; at += 1) {
    const mine = own.exec(lines[at]);
    if (mine) {
      errors.push({ line: Number(mine[1]), column: Number(mine[2]), text: withoutPaths(mine[3]) });
      including = null;
      continue;
    }
    const included = includedFrom.exec(lines[at]);
    if (included) including = Number(included[1]);
    const other = elsewhere.exec(lines[at]);
    if (!other) continue;
    inHeader ||= other[1].startsWith('/usr/');
    // Its notes run to the next error.
    let place = null;
    for (let next = at + 1; next < lines.length && !elsewhere.test(lines[next]) &&
      !own.test(lines[next]); next += 1) {
      const note = ownNote.exec(lines[next]);
      if (note) {
        place = { line: Number(note[1]), column: Number(note[2]) };
        break;
      }
    }
    place ??= including === null ? null : { line: including, column: 1 };
    including = null;
    if (place && other[1].startsWith('/usr/')) {
      errors.push({ ...place,
        text: `the standard library refuses this use: ${withoutPaths(other[2])}` });
    }
  }
  if (errors.length > 0) return errors;
  if (limit) return [{ line: 1, column: 1, text: WORDS[limit] }];
  // The linker names a function of the program's own by its mangled name: _Z, the name's
  // length, the name, then its parameters.
  const missing = /undefined symbol: (?:_Z(\d+)(\w+)|(\w+))/.exec(result.err);
  if (missing) {
    const called = missing[3] ?? missing[2].slice(0, Number(missing[1]));
    return [{ line: 1, column: 1, text: /^_Z/.test(called) ? WORDS.link :
      `the program could not be linked: it calls ${called}, which it does not define` }];
  }
  return [{ line: 1, column: 1, text: inHeader ? WORDS.library : WORDS.unknown }];
}

// The warnings of a build of FILE at its lines, in their order in the file (clang tells an unused
// variable at the end of its function), the first WARNING_LIMIT of them: each a fault the
// version may well have, which does not stop it.
const WARNING_LIMIT = 20;
function warningsOf(result, file) {
  const name = file.replace(/[.]/g, '\\.');
  const warning = new RegExp(`^${name}:(\\d+):(\\d+): warning: (.*)$`, 'gm');
  return [...result.err.matchAll(warning)].map((found) => ({ line: Number(found[1]),
    column: Number(found[2]), text: withoutPaths(found[3]), severity: 'warning' }))
    .sort((one, other) => one.line - other.line || one.column - other.column)
    .slice(0, WARNING_LIMIT);
}

// The instrumenter's one line about FILE, where it stopped on purpose: its reason, which names
// no path, with the line it gives; else the service's words.
function instrumenterErrors(result) {
  const limit = limitHit(result);
  const last = result.err.trim().split('\n').pop() ?? '';
  const reason = /^instrument\.py: (.*)$/.exec(last);
  if (limit === 'late' || !reason || withoutPaths(reason[1]) !== reason[1]) {
    return [{ line: 1, column: 1, text: limit ? WORDS[limit] : WORDS.steps }];
  }
  const line = /^line (\d+)/.exec(reason[1]);
  // A stepped function renamed or gone: the step view shows that function's steps.
  const gone = /^\S+ defines no (.+)$/.exec(reason[1]);
  return [{ line: line ? Number(line[1]) : 1, column: 1, text: gone ? 'the step view cannot ' +
    `copy it: it shows the steps of ${gone[1]}, which this version does not define; keep the ` +
    'name it has in the program as written' : `the step view cannot copy it: ${reason[1]}` }];
}

// The files that FILE includes, by the preprocessor's own list, must all lie in the system
// folders: a check after source-check's, which reads the source as text. 'late' where the
// preprocessor took too long, 'failed' where it stopped, which the compile then tells, else
// whether a file lies outside. The list's paths are the sandbox's, and those of the system
// folders, under /usr, are the same on the server.
async function includesOutside(file, folder) {
  const listed = await run('em++', [...COMPILE_FLAGS, '-M', file], folder, 'dependencies');
  if (listed.status === null) return { verdict: 'late', listed };
  if (listed.status !== 0) return { verdict: 'failed', listed };
  const files = listed.out.replace(/\\\n/g, ' ').split(':').slice(1).join(':').trim()
    .split(/\s+/).filter((name) => name !== file);
  const folders = probeToolchain().systemFolders;
  for (const name of files) {
    const real = name.startsWith('/usr/') ? await realpath(name).catch(() => name) : name;
    if (!folders.some((path) => real.startsWith(path + sep))) return { verdict: 'outside' };
  }
  return { verdict: 'inside' };
}

// CHECK is the source check, which only the tests replace: to see what the sandbox and the
// answer make of a source that the check would refuse.
export async function compileVersion({ program, source }, { check = refusal, page, build } = {}) {
  const file = FILES[program];
  if (!file) return said('no such program');
  if (Buffer.byteLength(source) > SOURCE_LIMIT) return said('the source is over 64 KiB');
  const refused = check(source);
  if (refused) return { ok: false, errors: [refused] };
  const { problem, clangFlags, python } = probeToolchain();
  if (problem) return said('the server cannot compile');
  if (!page) return said(WORDS.page);
  const folder = await makeScratch();
  try {
    await writeFile(join(folder, file), source);
    await writeFile(join(folder, 'name.js'), `Module['programName'] = '${program}';\n`);
    const instrumenting = !python.problem;
    try {
      const [main, header, parsed] = await Promise.all([stepMainObject(program), stepHeader(),
        instrumenting ? parsedHeaders() : null]);
      await writeFile(join(folder, 'main.o'), main);
      await writeFile(join(folder, 'steps.pch'), header);
      if (parsed) {
        await writeFile(join(folder, 'headers.pch'), parsed);
        await writeSource(folder, 'headers.hpp', PARSED_HEADERS);
      }
    } catch (error) {
      // Not a word of a failure of the server's own, which may name a path.
      return said(Object.values(WORDS).includes(error.message) ? error.message : WORDS.unknown);
    }
    await ownScratch(folder);
    // At once, on two cores where there are: the list of the files it includes, the version's
    // own errors and warnings at its lines, and the instrumenter and then the step build. Each
    // sees no more than its sandbox shows, and nothing of what they say is answered unless the
    // list holds no file outside the system's headers.
    const copy = 'stepped.cpp';
    const [includes, checked, stepped] = await Promise.all([includesOutside(file, folder),
      run('em++', [...COMPILE_FLAGS, '-fsyntax-only', file], folder, 'build'),
      !instrumenting ? { instrumented: null } : run(python.command, [
        inProject('steps/instrument.py'), file, copy, ...steppedOf(program), '--rename', 'v0_',
        ...[...clangFlags, '-include-pch', 'headers.pch'].map((flag) => `--clang-arg=${flag}`)],
      folder, 'instrument').then((instrumented) => (instrumented.status !== 0 ? { instrumented } :
        run('em++', [...COMPILE_FLAGS, '-include-pch', 'steps.pch', ...PCH_FLAGS,
          `-I${PROJECT}/steps`, ...LINK_FLAGS, '-sMAXIMUM_MEMORY=512MB',
          LINK_OPTIMISATION, '-Dmain=v0_main', copy, 'main.o', '-o', 'steps.js'], folder,
        'build'))),
    ]);
    if (includes.verdict === 'late') return said(TOO_LONG);
    if (includes.verdict === 'outside') {
      return said('only the C++ standard library\'s headers may be included');
    }
    if (includes.verdict === 'failed') {
      return { ok: false, errors: errorsOf(includes.listed, file) };
    }
    const warnings = warningsOf(checked, file);
    if (checked.status !== 0) return { ok: false, errors: errorsOf(checked, file), warnings };
    // Why the step view cannot show the version, or null where it can.
    let stepsRefused = null;
    if (stepped.instrumented === null) {
      stepsRefused = { line: 1, column: 1, text: 'the step view cannot show it: this server ' +
        'lacks the tools that copy a version for the step view' };
    } else if (stepped.instrumented) {
      [stepsRefused] = instrumenterErrors(stepped.instrumented);
      if (limitHit(stepped.instrumented)) return { ok: false, errors: [stepsRefused], warnings };
    } else if (stepped.status !== 0) {
      if (limitHit(stepped)) return { ok: false, errors: errorsOf(stepped, copy), warnings };
      // The comparison and the step view call main, and left-rotate's and max-even-odd's
      // operation, as the program declares them. The linker names the function it misses as
      // mangled: _Z, the name's length, the name. Any other failure is the version's own, which
      // the program's build tells below.
      const missing = /undefined symbol: _Z(\d+)v0_(\w+)/.exec(stepped.err);
      const name = missing && missing[2].slice(0, Number(missing[1]) - 3);
      stepsRefused = { line: 1, column: 1, text: name ? 'the step view cannot run it: it ' +
        `calls ${name} with the program's data, so ${name} must keep the name and the ` +
        'parameters it has in the program as written' : WORDS.steps };
    }
    if (stepsRefused === null) {
      const steps = await moduleFor(folder, 'steps.js', page, `${program}-steps`, build);
      if (steps.refused) return said(steps.refused);
      return { ok: true, steps: steps.wasm, program: null, stepsRefused, warnings };
    }
    // The terminal's build alone, where the step view cannot show the version.
    const built = await run('em++', [...COMPILE_FLAGS, ...LINK_FLAGS, '--pre-js', 'name.js', file,
      '-o', 'program.js'], folder, 'build');
    if (built.status !== 0) return { ok: false, errors: errorsOf(built, file), warnings };
    const terminal = await moduleFor(folder, 'program.js', page, program, build, { exact: true });
    if (terminal.refused) return said(terminal.refused);
    return { ok: true, steps: null, program: terminal.wasm, stepsRefused, warnings };
  } finally {
    await removeScratch(folder);
  }
}
