// Runs one program's WebAssembly build on many inputs in one node process, for the tests that
// run hundreds of generated cases: starting node costs a tenth of a second, several times what a
// case costs, and on a small loaded machine that alone would take longer than such a test may.
//   node run-cases.mjs PROGRAM.js CASES RESULTS
// CASES holds, for each case, its length in bytes, a newline and the input bytes; RESULTS gets,
// for each case, "STATUS OUT ERR\n" and then the OUT bytes of standard output and the ERR bytes
// of standard error. Every case runs the build as node would run it, in a context of its own
// with fresh memory: the build's own streams (streams.js) read and write real file descriptors,
// a file that holds the input and two that take the output, which it is given as Module.nodeFds,
// and its exit status is the one it hands to node's process.exit.
import { closeSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import vm from 'node:vm';

const [programArg, casesFile, resultsFile] = process.argv.slice(2);
if (!resultsFile) {
  process.stderr.write('usage: node run-cases.mjs PROGRAM.js CASES RESULTS\n');
  process.exit(2);
}
const program = resolve(programArg);
const script = new vm.Script(readFileSync(program, 'utf8'), { filename: program });
const requireForProgram = createRequire(program);

const cases = [];
const all = readFileSync(casesFile);
for (let at = 0; at < all.length;) {
  const newline = all.indexOf(10, at);
  const length = Number(all.subarray(at, newline).toString('latin1'));
  cases.push(all.subarray(newline + 1, newline + 1 + length));
  at = newline + 1 + length;
}

const scratch = join(tmpdir(), `run-cases-${process.pid}`);
const files = ['in', 'out', 'err'].map((name) => `${scratch}.${name}`);

// Thrown out of the program where node's process.exit would end the process.
class Exit {
  constructor(status) {
    this.status = status;
  }
}

// Runs the program once on `input` and resolves with its exit status.
function runOnce(fds) {
  return new Promise((done) => {
    let ended = false;
    const end = (status) => {
      if (!ended) {
        ended = true;
        done(status);
      }
    };
    // node's process, but for what would end this process or outlive the case.
    const ownProcess = new Proxy(process, {
      get(target, key) {
        if (key === 'exit') {
          return (status) => {
            end(status ?? 0);
            throw new Exit(status ?? 0);
          };
        }
        if (key === 'on' || key === 'once' || key === 'addListener') return () => ownProcess;
        const value = Reflect.get(target, key);
        return typeof value === 'function' ? value.bind(target) : value;
      },
      set(target, key, value) {
        return key === 'exitCode' ? true : Reflect.set(target, key, value);
      },
    });
    // The build ends through Module.quit where there is one, with the status and the exception
    // that unwinds the program, which the build itself then catches. An abort has no exit status
    // of its own; a crashing C program would end with SIGABRT.
    const Module = {
      nodeFds: fds,
      quit: (status, unwind) => {
        end(status);
        throw unwind;
      },
      onAbort: () => end(134),
    };
    const context = vm.createContext({
      Module, process: ownProcess, require: requireForProgram, console, Buffer, URL,
      setTimeout, clearTimeout, setInterval, clearInterval, setImmediate, clearImmediate,
      TextDecoder, TextEncoder, WebAssembly, SharedArrayBuffer, Atomics, performance,
      __filename: program, __dirname: resolve(program, '..'),
    });
    try {
      script.runInContext(context);
    } catch (error) {
      if (!(error instanceof Exit)) throw error;
    }
  });
}

// Errors that escape a case's asynchronous start belong to that case: an Exit is its end, and
// anything else is reported and fails the whole run.
function escaped(error) {
  if (error instanceof Exit) return;
  process.stderr.write(`run-cases.mjs: ${error?.stack ?? error}\n`);
  process.exit(1);
}
process.on('uncaughtException', escaped);
process.on('unhandledRejection', escaped);

const results = [];
try {
  for (const input of cases) {
    writeFileSync(files[0], input);
    const fds = [openSync(files[0], 'r'), openSync(files[1], 'w+'), openSync(files[2], 'w+')];
    const status = await runOnce(fds);
    fds.forEach((fd) => closeSync(fd));
    const out = readFileSync(files[1]);
    const err = readFileSync(files[2]);
    results.push(Buffer.from(`${status} ${out.length} ${err.length}\n`, 'latin1'), out, err);
  }
} finally {
  for (const file of files) rmSync(file, { force: true });
}
writeFileSync(resultsFile, Buffer.concat(results));
