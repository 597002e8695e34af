// Compiles a learner's version of one of the eight programs as the web build compiles the
// program itself: the program, for the terminal, and its instrumented copy (steps/instrument.py),
// for the step view, both with emscripten's em++ and the web build's flags, into JavaScript that
// the page's worker runs; the instrumented copy under the main that the page's comparison runs
// (steps/compare.hpp), as the page's own step builds are. Nothing of the learner's runs here: the tools only read and write.
//   compileVersion({ program, source }) gives { ok: true, program, steps }, the two builds'
//   text, or { ok: false, errors: [{ line, column, text }] }.
// The source is checked before any tool reads it (source-check.mjs), and the preprocessor's list
// of the files it includes is checked again before it is compiled: every one must lie in the
// compiler's own folders of system headers. A refused source gets no word of any file but its
// own. Each tool runs in a scratch folder of its own, removed afterwards, within a time limit,
// and what it says is cut to a limit.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtemp, readFile, realpath, rm, writeFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { refusal } from './source-check.mjs';
import { stepMain } from '../../steps/step-main.mjs';

const project = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
export const SOURCE_LIMIT = 64 * 1024;
const ERROR_LIMIT = 16 * 1024;
// Each tool's time, in ms; COMPILE_TIME_LIMIT sets another, for the tests.
const TIME_LIMIT = Number(process.env.COMPILE_TIME_LIMIT ?? 60000);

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

// The web build's flags (web/CMakeLists.txt and the web preset), for both builds, but for
// -Werror: a learner's warning is no reason to refuse the version.
const COMPILE_FLAGS = ['-std=c++20', '-O3', '-DNDEBUG', '-Wall', '-Wextra', '-Wpedantic',
  '-Wconversion', '-Wshadow', '-fwasm-exceptions'];
// The step build's link optimises at -O2: its code is compiled at -O3, and binaryen's -O3 at the
// link took twice as long, 7.5 s against 3.8 s on one core of this machine, for a build a few per
// cent smaller.
const LINK_OPTIMISATION = '-O2';
// The step build's: the recorder, and the folders of compare.hpp and steps.hpp.
const STEP_FLAGS = ['-include', join(project, 'steps', 'steps.hpp'), `-I${join(project, 'steps')}`];
const LINK_FLAGS = ['-fwasm-exceptions', '-sSINGLE_FILE=1', '-sEXIT_RUNTIME=1',
  '-sALLOW_MEMORY_GROWTH=1', '-sFORCE_FILESYSTEM=1',
  `-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${join(project, 'web', 'build', 'library-functions.json')}`,
  '-sENVIRONMENT=node,worker', '--pre-js', join(project, 'web', 'browser', 'streams.js')];

// The main of each program's step build (compare.hpp), compiled once for the server's life, as
// it is the project's own code and the same for every version: the object file's bytes.
const mainObjects = new Map();
function stepMainObject(program) {
  if (!mainObjects.has(program)) {
    mainObjects.set(program, (async () => {
      const folder = await mkdtemp(join(tmpdir(), 'step-main-'));
      try {
        await writeFile(join(folder, 'main.cpp'), stepMain(program, 1));
        const built = await run('em++', [...COMPILE_FLAGS, ...STEP_FLAGS, '-c', 'main.cpp', '-o',
          'main.o'], folder);
        if (built.status !== 0) throw new Error(`the step build's main: ${built.err}`);
        return await readFile(join(folder, 'main.o'));
      } finally {
        await rm(folder, { recursive: true, force: true });
      }
    })());
    mainObjects.get(program).catch(() => mainObjects.delete(program));
  }
  return mainObjects.get(program);
}

// Runs COMMAND in FOLDER within the time limit: { status, out, err }, status null when the
// limit ended it. Its whole process group ends with it.
function run(command, args, folder, limit = TIME_LIMIT) {
  return new Promise((done) => {
    // Debian's emscripten runs node scripts that need Debian's node packages, as the web
    // preset says.
    const child = spawn(command, args, { cwd: folder, detached: true,
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, NODE_PATH: process.env.NODE_PATH ?? '/usr/share/nodejs' } });
    const out = [];
    const err = [];
    let errLength = 0;
    child.stdout.on('data', (data) => out.push(data));
    child.stderr.on('data', (data) => {
      if (errLength < ERROR_LIMIT) err.push(data);
      errLength += data.length;
    });
    const timer = setTimeout(() => {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // ended already
      }
    }, limit);
    child.on('error', () => {});
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      done({ status: signal ? null : status, out: Buffer.concat(out).toString(),
        err: Buffer.concat(err).toString().slice(0, ERROR_LIMIT) });
    });
  });
}

// The compiler's folders of system headers, real paths, where every included file must lie.
let systemFolders = null;
function systemHeaderFolders() {
  if (systemFolders === null) {
    const probe = spawnSync('em++', ['-std=c++20', '-E', '-v', '-x', 'c++', '-'],
      { input: '', encoding: 'utf8', timeout: 60000 });
    const text = probe.stderr ?? '';
    const list = /#include <\.\.\.> search starts here:\n([\s\S]*?)\nEnd of search list\./.exec(text);
    systemFolders = list ? list[1].split('\n').map((line) => line.trim()).filter(Boolean) : [];
  }
  return systemFolders;
}

// Whether em++ is here to compile with.
export function canCompile() {
  return spawnSync('em++', ['--version'], { timeout: 60000 }).status === 0 &&
    systemHeaderFolders().length > 0;
}

// The compiler's errors about the learner's file, at its line and column, with the scratch
// folder's path taken out of the words.
function errorsOf(text, file, folder) {
  const errors = [];
  const cleaned = text.split(folder + sep).join('');
  const pattern = new RegExp(`^${file.replace('.', '\\.')}:(\\d+):(\\d+): (?:fatal )?error: (.*)$`,
    'gm');
  for (const match of cleaned.matchAll(pattern)) {
    errors.push({ line: Number(match[1]), column: Number(match[2]), text: match[3] });
  }
  if (errors.length === 0) {
    errors.push({ line: 1, column: 1, text: cleaned.trim().split('\n').slice(-3).join('\n') ||
      'the compiler stopped without saying why' });
  }
  return errors;
}

// The files that FILE includes, by the preprocessor's own list, must all lie in the system
// folders: a check after source-check's, which reads the source as text. 'late' where the
// preprocessor took too long, 'failed' where it stopped with an error, which the compile then
// tells, else whether a file lies outside.
async function includesOutside(file, folder) {
  const listed = await run('em++', [...COMPILE_FLAGS, '-M', file], folder);
  if (listed.status === null) return 'late';
  if (listed.status !== 0) return 'failed';
  const files = listed.out.replace(/\\\n/g, ' ').split(':').slice(1).join(':').trim()
    .split(/\s+/).filter((name) => name !== file);
  const folders = await Promise.all(systemHeaderFolders().map((path) => realpath(path)
    .catch(() => path)));
  for (const name of files) {
    const real = await realpath(name).catch(() => name);
    if (!folders.some((path) => real.startsWith(path + sep))) return 'outside';
  }
  return 'inside';
}

export async function compileVersion({ program, source }) {
  const file = FILES[program];
  if (!file) return { ok: false, errors: [{ line: 1, column: 1, text: 'no such program' }] };
  if (Buffer.byteLength(source) > SOURCE_LIMIT) {
    return { ok: false, errors: [{ line: 1, column: 1, text: 'the source is over 64 KiB' }] };
  }
  const refused = refusal(source);
  if (refused) return { ok: false, errors: [refused] };
  const folder = await mkdtemp(join(tmpdir(), 'compile-'));
  try {
    await writeFile(join(folder, file), source);
    await writeFile(join(folder, 'name.js'), `Module['programName'] = '${program}';\n`);
    const tooLong = { ok: false, errors: [{ line: 1, column: 1,
      text: 'the compiler took too long' }] };
    const includes = await includesOutside(file, folder);
    if (includes === 'late') return tooLong;
    if (includes === 'outside') {
      return { ok: false, errors: [{ line: 1, column: 1,
        text: 'only the C++ standard library\'s headers may be included' }] };
    }
    // The two builds at once, on two cores where there are: the program, and the instrumenter
    // and then the instrumented copy.
    const copy = 'stepped.cpp';
    await writeFile(join(folder, 'main.o'), await stepMainObject(program));
    const [built, stepped] = await Promise.all([
      run('em++', [...COMPILE_FLAGS, ...LINK_FLAGS, '--pre-js', 'name.js', file, '-o',
        'program.js'], folder),
      // A Python with clang's bindings, as the build found it (cmake/steps.cmake).
      run(process.env.STEPS_PYTHON ?? 'python3', [join(project, 'steps', 'instrument.py'), file,
        copy, ...steppedOf(program), '--rename', 'v0_'], folder).then((instrumented) =>
        (instrumented.status !== 0 ? { instrumented } : run('em++', [...COMPILE_FLAGS,
          ...STEP_FLAGS, ...LINK_FLAGS, '-sMAXIMUM_MEMORY=512MB', LINK_OPTIMISATION,
          '-Dmain=v0_main', copy, 'main.o', '-o', 'steps.js'], folder))),
    ]);
    if (built.status !== 0) {
      return built.status === null ? tooLong :
        { ok: false, errors: errorsOf(built.err, file, folder) };
    }
    if (stepped.instrumented?.status === null) return tooLong;
    if (stepped.instrumented) {
      const said = stepped.instrumented.err.split(folder + sep).join('').trim().split('\n')
        .pop() ?? '';
      const line = /line (\d+)/.exec(said);
      return { ok: false, errors: [{ line: line ? Number(line[1]) : 1, column: 1,
        text: said.replace(/^instrument\.py: /, 'the step view cannot copy it: ') }] };
    }
    if (stepped.status !== 0) {
      if (stepped.status === null) return tooLong;
      // The comparison and the step view call main, and left-rotate's and max-even-odd's
      // operation, as the program declares them.
      // The linker names the function it misses as mangled: _Z, the name's length, the name.
      const missing = /undefined symbol: _Z(\d+)v0_(\w+)/.exec(stepped.err);
      if (missing) {
        const name = missing[2].slice(0, Number(missing[1]) - 3);
        return { ok: false, errors: [{ line: 1, column: 1, text: `the step view needs ${name} ` +
          'as the program declares it, with the same parameters' }] };
      }
      return { ok: false, errors: errorsOf(stepped.err, copy, folder) };
    }
    return { ok: true, program: await readFile(join(folder, 'program.js'), 'utf8'),
      steps: await readFile(join(folder, 'steps.js'), 'utf8') };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
