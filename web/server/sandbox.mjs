// The sandbox that every tool of the compile service runs in: bubblewrap (bwrap), with limits
// set by prlimit inside it. A learner's source is hostile and the server may run as root for a
// whole class, so a tool that the source leads astray must find nothing to read, nobody to talk
// to and nothing to keep. A tool sees
//   - /usr, read-only, with /bin, /lib and /lib64 leading into it as on Debian: the toolchain
//     (em++, clang, node, binaryen, python3 with clang's bindings), and emscripten's config and
//     its cache, /usr/share/emscripten/cache, which Debian's config freezes (FROZEN_CACHE) and
//     the web build has filled, so that nothing is built into it;
//   - the few files of the project that a compile needs, read-only, under /project: copies that
//     bwrap makes of what the server reads, so that the tool reads them wherever the project
//     lies, if in root's home, and sees no path of it;
//   - its compile's scratch folder, read-write, at /work, which is also its HOME and its TMPDIR,
//     so that whatever a tool writes lies there and goes when the folder goes;
//   - a /proc of its own and a /dev of the harmless devices (null, zero, urandom, a tty).
// All of it read-only but the scratch folder: no file can be written anywhere else, not even
// in memory (the tmpfs of /, /dev and /dev/shm). Nothing else: no /etc, /home, /root or /tmp of
// the machine, no path of the machine in what a tool says (the scratch folder is /work for
// every compile), no network (a network namespace of its own, without even a working
// loopback), no other process (a PID namespace of its own, which ends when the tool ends or
// the server does, by bwrap's --die-with-parent, and a session of its own, so no terminal of
// the server's), the hostname "sandbox", an environment of PATH, HOME, TMPDIR, LANG, NODE_PATH
// and emscripten's two paths alone, no further user namespace, and no privilege: where the
// server runs as root, the tool runs as nobody (uid 65534), since a process limit does not bind
// root. Each tool has limits of its own on memory (RLIMIT_DATA), processes, the size of each
// file it writes and CPU time, and the server's wall time beside them.
import { spawn, spawnSync } from 'node:child_process';
import { chownSync, closeSync, mkdirSync, mkdtempSync, openSync, rmSync } from 'node:fs';
import { chown, mkdir, readdir, rm } from 'node:fs/promises';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const project = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
export const SCRATCH = '/work';
export const PROJECT = '/project';
// The project's files that a compile reads, by their path in the project, which is their path
// under PROJECT in the sandbox.
export const PROJECT_FILES = ['steps/steps.hpp', 'steps/compare.hpp', 'steps/instrument.py',
  'web/browser/streams.js', 'web/build/library-functions.json'];
export const inProject = (file) => `${PROJECT}/${file}`;

// The user that a tool runs as where the server is root: nobody, whose processes the
// kernel counts in a user namespace of each sandbox's own, so that one compile's limit is not
// taken up by another's.
const NOBODY = 65534;
const asRoot = process.getuid?.() === 0;

const MiB = 1024 * 1024;
// Each tool's limits, measured on this machine's compiles of the eight programs. memory is
// RLIMIT_DATA, the private writable memory of each process: it bounds what clang allocates (a
// program's build needed less than 160 MiB of it, its parse for the step view less than 96 MiB)
// and not the address space that is reserved and never used: thread stacks, malloc's arenas
// and V8's reservations, which grow with the cores. Under RLIMIT_AS the same build needed more
// than 512 MiB on 15 cores. processes counts threads as well, of which binaryen's wasm-opt and
// node start one per core: a build took more than 16 and less than 32 on 15 cores. cpu is each
// process's seconds before SIGXCPU, with a few more before SIGKILL; fileSize bounds each file.
const cores = availableParallelism();
export const LIMITS = {
  // em++ -M: the preprocessor alone.
  dependencies: { memory: 512 * MiB, processes: 16, fileSize: 16 * MiB, cpu: 30 },
  // em++ for a build: clang, wasm-ld, binaryen's wasm-opt and node's JavaScript compiler.
  build: { memory: 1024 * MiB, processes: 32 + 2 * cores, fileSize: 64 * MiB, cpu: 120 },
  // instrument.py: python3 with clang's parser.
  instrument: { memory: 512 * MiB, processes: 16, fileSize: 16 * MiB, cpu: 60 },
  // The probes at start-up: em++ --version and --cflags, its folders of headers, python3.
  probe: { memory: 512 * MiB, processes: 32 + 2 * cores, fileSize: 1 * MiB, cpu: 30 },
};

// The environment of every tool: Debian's emscripten runs node scripts that need Debian's node
// packages, as the web preset says.
const ENVIRONMENT = {
  PATH: '/usr/bin:/bin',
  HOME: `${SCRATCH}/home`,
  TMPDIR: `${SCRATCH}/tmp`,
  LANG: 'C.UTF-8',
  NODE_PATH: '/usr/share/nodejs',
  EM_CONFIG: '/usr/share/emscripten/.emscripten',
  EM_CACHE: '/usr/share/emscripten/cache',
};

// The command line that runs COMMAND with ARGS in the sandbox, with SCRATCH the host's folder
// mounted at /work, within LIMITS: [file, argv], to be started with the project's files open
// at descriptors 3 and on, in PROJECT_FILES' order (openProjectFiles).
export function sandboxed(command, args, scratch, limits) {
  const bwrap = ['--unshare-user', '--disable-userns', '--unshare-ipc', '--unshare-pid',
    '--unshare-net', '--unshare-uts', '--unshare-cgroup-try', '--hostname', 'sandbox',
    '--die-with-parent', '--new-session', '--clearenv',
    '--ro-bind', '/usr', '/usr', '--symlink', 'usr/bin', '/bin', '--symlink', 'usr/lib', '/lib',
    '--symlink', 'usr/lib64', '/lib64', '--proc', '/proc', '--dev', '/dev',
    ...PROJECT_FILES.flatMap((file, at) => ['--ro-bind-data', String(3 + at), inProject(file)]),
    '--bind', scratch, SCRATCH, '--remount-ro', '/', '--remount-ro', '/dev',
    '--chdir', SCRATCH,
    ...Object.entries(ENVIRONMENT).flatMap(([name, value]) => ['--setenv', name, value]),
    '--', '/usr/bin/prlimit', `--data=${limits.memory}`, `--nproc=${limits.processes}`,
    `--fsize=${limits.fileSize}`, `--cpu=${limits.cpu}:${limits.cpu + 5}`, '--core=0', '--',
    command, ...args];
  // As nobody before bwrap starts, not after: bwrap's own user namespace then maps nobody, not
  // root, and the process limit binds.
  return asRoot ?
    ['/usr/bin/setpriv', ['--reuid', String(NOBODY), '--regid', String(NOBODY), '--clear-groups',
      '--', 'bwrap', ...bwrap]] :
    ['bwrap', bwrap];
}

// The project's files, open for a sandbox to copy: their descriptors, to be closed once it has
// started.
function openProjectFiles() {
  return PROJECT_FILES.map((file) => openSync(join(project, file), 'r'));
}
const closeAll = (descriptors) => descriptors.forEach((descriptor) => closeSync(descriptor));

// Runs COMMAND in the sandbox on SCRATCH within LIMITS and TIME ms of wall time: { status,
// out, err }, status null when the wall time ended it, else the tool's, 128 and the signal's
// number where a signal ended it. Of what the tool says, err keeps the first ERROR_LIMIT bytes,
// and the last lines after them, which tell what stopped it. The sandbox's process group ends
// with the wall time, and its PID namespace ends with it all that it started. The sandboxes
// that run are known, for a server that is being stopped to end them.
const running = new Set();

export function runSandboxed(command, args, { scratch, limits, time, errorLimit = 16 * 1024,
  input }) {
  const [file, argv] = sandboxed(command, args, scratch, limits);
  const tailLimit = 4096;
  return new Promise((done) => {
    const files = openProjectFiles();
    let child;
    try {
      child = spawn(file, argv, { detached: true, env: { PATH: process.env.PATH },
        stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe', ...files] });
    } finally {
      closeAll(files);
    }
    running.add(child);
    if (input !== undefined) child.stdin.end(input);
    const out = [];
    const head = [];
    let headLength = 0;
    let tail = Buffer.alloc(0);
    child.stdout.on('data', (data) => out.push(data));
    child.stderr.on('data', (data) => {
      const kept = data.subarray(0, Math.max(0, errorLimit - headLength));
      head.push(kept);
      headLength += kept.length;
      if (kept.length < data.length) {
        tail = Buffer.concat([tail, data.subarray(kept.length)]);
        tail = tail.subarray(Math.max(0, tail.length - tailLimit));
      }
    });
    let late = false;
    const timer = setTimeout(() => {
      late = true;
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // ended already
      }
    }, time);
    child.on('error', () => {});
    child.on('close', (status, signal) => {
      running.delete(child);
      clearTimeout(timer);
      // The tail from its first whole line.
      const lines = tail.toString().split('\n');
      const err = Buffer.concat(head).toString() +
        (tail.length > 0 ? `\n${lines.slice(1).join('\n')}` : '');
      done({ status: late ? null : (status ?? 128), signal, out: Buffer.concat(out).toString(),
        err });
    });
  });
}

// A scratch folder for one compile, with the HOME and TMPDIR of its tools, theirs to write.
// The scratch folders that are in use, for the server to remove as it is stopped.
const inUse = new Set();

export async function makeScratch() {
  // Made and known in one step, so that a server stopped at any moment knows it.
  const folder = mkdtempSync(join(tmpdir(), 'compile-'));
  inUse.add(folder);
  await mkdir(join(folder, 'home'));
  await mkdir(join(folder, 'tmp'));
  await ownScratch(folder);
  return folder;
}

// Gives the tools every file of the scratch folder that the server wrote, where they run as
// nobody.
export async function ownScratch(folder) {
  if (!asRoot) return;
  await chown(folder, NOBODY, NOBODY);
  for (const entry of await readdir(folder, { recursive: true })) {
    await chown(join(folder, entry), NOBODY, NOBODY);
  }
}

// Known as in use until it is gone, so that a server stopped while it goes removes the rest.
export async function removeScratch(folder) {
  try {
    await rm(folder, { recursive: true, force: true });
  } catch {
    // A folder that a tool made unreadable to its owner, where the server is not root.
    spawnSync('chmod', ['-R', 'u+rwX', folder]);
    await rm(folder, { recursive: true, force: true });
  } finally {
    inUse.delete(folder);
  }
}

// Removes every scratch folder in use at once, for a server that is being stopped. Its tools
// are ended first, so that none writes into a folder as it goes; the retries wait out the
// moment a PID namespace takes to end what it holds.
export function removeAllScratch() {
  for (const child of running) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // ended already
    }
  }
  for (const folder of inUse) {
    try {
      spawnSync('chmod', ['-R', 'u+rwX', folder]);
      rmSync(folder, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
    } catch {
      // The others are removed all the same.
    }
  }
  inUse.clear();
}

// Runs COMMAND in the sandbox at once, on a scratch folder of its own, within LIMITS and a
// minute, with INPUT on its standard input: { status, out, err, error }. For the probes of the
// server's start-up, before it serves.
export function runSandboxedSync(command, args, limits, input = '') {
  const scratch = mkdtempSync(join(tmpdir(), 'compile-probe-'));
  try {
    mkdirSync(join(scratch, 'home'));
    mkdirSync(join(scratch, 'tmp'));
    if (asRoot) {
      for (const path of [scratch, join(scratch, 'home'), join(scratch, 'tmp')]) {
        chownSync(path, NOBODY, NOBODY);
      }
    }
    const [file, argv] = sandboxed(command, args, scratch, limits);
    const files = openProjectFiles();
    let ran;
    try {
      ran = spawnSync(file, argv, { env: { PATH: process.env.PATH }, encoding: 'utf8', input,
        timeout: 60000, killSignal: 'SIGKILL', stdio: ['pipe', 'pipe', 'pipe', ...files] });
    } finally {
      closeAll(files);
    }
    return { status: ran.status, out: ran.stdout ?? '', err: ran.stderr ?? '', error: ran.error };
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

// Why the sandbox cannot start here, or null where it runs `true`.
let problem;
export function sandboxProblem() {
  if (problem !== undefined) return problem;
  const bwrap = spawnSync('bwrap', ['--version'], { env: { PATH: process.env.PATH } });
  if (bwrap.error) {
    problem = 'bwrap is not installed (Debian\'s package bubblewrap)';
    return problem;
  }
  const tried = runSandboxedSync('/usr/bin/true', [], LIMITS.probe);
  problem = tried.status === 0 ? null : (tried.err.trim().split('\n').pop() ||
    tried.error?.message || `it ended with status ${tried.status}`);
  if (problem && asRoot && /Permission denied/.test(problem)) {
    problem += ` (the tools run as nobody, who must be able to reach ${tmpdir()})`;
  }
  return problem;
}
