// The page: an index of the eight programs, and for the chosen one a terminal that runs it in a
// Web Worker (worker.js), its source beside it, its exit status, a Stop button and the guide's
// pictures of its technique. Typing follows a console's rules: Enter hands over the line with
// its newline, Backspace edits the line, Ctrl-D at the start of a line ends the input and in
// the middle of one hands over what was typed.
'use strict';

const PROGRAMS = [
  { name: 'rem-dups', source: 'rem_dups.cpp', pictures: ['rem-dups.svg'] },
  { name: 'last-occur', source: 'last_occur.cpp',
    pictures: ['last-occur-present.svg', 'last-occur-absent.svg'] },
  { name: 'left-rotate', source: 'left_rotate.cpp', pictures: ['left-rotate.svg'] },
  { name: 'max-even-odd', source: 'max_even_odd.cpp', pictures: ['max-even-odd.svg'] },
  { name: 'factorial-digits', source: 'factorial_digits.cpp',
    pictures: ['factorial-digits.svg', 'factorial-near-tie.svg'] },
  { name: 'vector-grid', source: 'vector_grid.cpp', pictures: ['vector-grid.svg'] },
  { name: 'name-echo', source: 'name_echo.cpp', pictures: ['name-echo.svg'] },
  { name: 'string-walk', source: 'string_walk.cpp', pictures: ['string-walk.svg'] },
];

// The shared memory that streams.js reads from holds one piece of input at a time.
const PIECE = 65536;
const END_OF_INPUT = null;
const encoder = new TextEncoder();

const term = new Terminal({ convertEol: true, cursorBlink: true, fontSize: 15, rows: 18 });
term.open(document.getElementById('terminal'));

let run = null;

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

// Moves the next queued piece of input into the shared memory once the program has taken the
// one before it.
function pump() {
  if (!run || run.ended) return;
  const control = run.control;
  if (run.queue.length === 0 || Atomics.load(control, 0) !== 0 || Atomics.load(control, 1) !== 0) {
    return;
  }
  const piece = run.queue.shift();
  if (piece === END_OF_INPUT) {
    Atomics.store(control, 1, 1);
  } else {
    run.bytes.set(piece);
    Atomics.store(control, 0, piece.length);
  }
  run.waiting = false;
  Atomics.notify(control, 0);
}

function deliver(piece) {
  if (piece === END_OF_INPUT) {
    run.queue.push(END_OF_INPUT);
  } else {
    const bytes = encoder.encode(piece);
    for (let at = 0; at < bytes.length; at += PIECE) {
      run.queue.push(bytes.subarray(at, at + PIECE));
    }
  }
  pump();
}

function stop() {
  if (!run || run.ended) return;
  run.worker.terminate();
  run.ended = true;
  run.stopped = true;
  setStatus('stopped');
}

function start(program) {
  if (run && !run.ended) {
    run.worker.terminate();
  }
  term.reset();
  const control = new Int32Array(new SharedArrayBuffer(3 * 4));
  const bytes = new Uint8Array(new SharedArrayBuffer(PIECE));
  const worker = new Worker('worker.js');
  run = {
    program, worker, control, bytes, queue: [], line: '', ended: false, stopped: false,
    waiting: false, status: null, out: [], err: [],
  };
  const current = run;
  worker.onmessage = (event) => {
    const message = event.data;
    if (current !== run) return;
    if (message.type === 'read') {
      run.waiting = true;
      pump();
    } else if (message.type === 'write') {
      const written = message.bytes;
      term.write(written);
      const into = message.fd === 2 ? run.err : run.out;
      for (const byte of written) {
        into.push(byte);
      }
    } else if (message.type === 'exit') {
      run.ended = true;
      run.status = message.status;
      setStatus('exit status: ' + message.status);
      worker.terminate();
    }
  };
  worker.postMessage({ program, control, bytes });
  setStatus('running');
  term.focus();
}

term.onData((data) => {
  if (!run || run.ended) return;
  for (const c of data) {
    if (c === '\r') {
      term.write('\r\n');
      deliver(run.line + '\n');
      run.line = '';
    } else if (c === '\x7f' || c === '\b') {
      if (run.line.length > 0) {
        run.line = Array.from(run.line).slice(0, -1).join('');
        term.write('\b \b');
      }
    } else if (c === '\x04') {
      deliver(run.line === '' ? END_OF_INPUT : run.line);
      run.line = '';
    } else if (c === '\x03') {
      stop();
    } else if (c >= ' ' || c === '\t') {
      run.line += c;
      term.write(c);
    }
  }
});

// What the browser test reads: the bytes the program wrote, per stream and in order, whether it
// waits for input with nothing queued, and how it ended.
window.runState = () => run && {
  program: run.program, out: run.out, err: run.err,
  waiting: run.waiting && run.queue.length === 0, ended: run.ended, stopped: run.stopped,
  status: run.status,
};

function show(name) {
  const program = PROGRAMS.find((p) => p.name === name) || PROGRAMS[0];
  for (const link of document.querySelectorAll('nav a')) {
    link.classList.toggle('current', link.dataset.program === program.name);
  }
  document.title = program.name + ': elementary techniques in the browser';
  document.getElementById('title').textContent = program.name;
  document.getElementById('source-title').textContent = program.source;
  const source = document.getElementById('source');
  source.textContent = '';
  fetch('sources/' + program.source).then((r) => r.text()).then((text) => {
    source.textContent = text;
  });
  const guide = document.getElementById('guide');
  guide.textContent = '';
  const link = document.createElement('a');
  link.href = 'docs/techniques.md#' + program.name;
  link.textContent = 'How ' + program.name + "'s technique works, in the technique guide";
  guide.appendChild(link);
  for (const picture of program.pictures) {
    const image = document.createElement('img');
    image.src = 'docs/techniques/' + picture;
    image.alt = program.name + ': a worked run';
    guide.appendChild(image);
  }
  start(program.name);
}

const nav = document.getElementById('programs');
for (const program of PROGRAMS) {
  const link = document.createElement('a');
  link.href = '#' + program.name;
  link.textContent = program.name;
  link.dataset.program = program.name;
  nav.appendChild(link);
}
document.getElementById('stop').onclick = stop;
document.getElementById('run').onclick = () => start(run.program);
window.addEventListener('hashchange', () => show(location.hash.slice(1)));
show(location.hash.slice(1));
