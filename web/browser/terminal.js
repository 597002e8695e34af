// The terminal: a run of the chosen program in a Web Worker (worker.js), its input handed over
// as it is typed, and its exit status. Typing follows a console's rules: Enter hands over the
// line with its newline, Backspace edits the line, Ctrl-D at the start of a line ends the input
// and in the middle of one hands over what was typed. Pasted text is handed over a line at a
// time, as Enter would; keys that are not text, such as the arrows, are not handed over.
'use strict';

// The shared memory that streams.js reads from holds one piece of input at a time.
const PIECE = 65536;
const END_OF_INPUT = null;
const encoder = new TextEncoder();

let term = null;
let run = null;
// The input handed over in a run, kept for the step view up to as many bytes as it takes.
const HANDED_LIMIT = 32 << 20;

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

// A terminal of its own for every run: writes still queued for the one before are dropped with
// it, so that a new run starts on an empty screen.
function newTerminal() {
  if (term) term.dispose();
  const box = document.getElementById('terminal');
  box.textContent = '';
  term = new Terminal({ convertEol: true, cursorBlink: true, fontSize: 15, rows: 18 });
  fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(box);
  fitColumns();
  // Tab and Shift+Tab leave the terminal, as they leave any other field of the page.
  term.attachCustomKeyEventHandler((event) => event.key !== 'Tab');
  term.onData(typed);
  // An input method, or the browser, may insert text with line breaks, which xterm hands over
  // without them: such text is taken here as a paste is.
  term.textarea.addEventListener('beforeinput', (event) => {
    if (typeof event.data === 'string' && /[\r\n]/.test(event.data)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      typed(event.data);
    }
  }, true);
  echoed = Promise.resolve();
}

// The terminal as wide as the room it has, on a phone too, whenever that width changes: with the
// window, and as Step both widens the column it shares with the step view and gives it back.
// Its height stays, and the terminal's own rows, which change its box's height, refit nothing.
let fit = null;
function fitColumns() {
  const size = fit.proposeDimensions();
  if (size && size.cols > 0) term.resize(Math.max(20, size.cols), term.rows);
}
let terminalWidth = null;
new ResizeObserver(([box]) => {
  if (box.contentRect.width === terminalWidth) return;
  terminalWidth = box.contentRect.width;
  if (term) fitColumns();
}).observe(document.getElementById('terminal'));

// What the program writes, also as text for screen readers, in a log that keeps its last part.
let spokenDecoder = new TextDecoder();
function speak(bytes) {
  const text = spokenDecoder.decode(bytes, { stream: true });
  if (text === '') return;
  const log = document.getElementById('spoken');
  const line = document.createElement('span');
  line.textContent = text;
  log.appendChild(line);
  while (log.childNodes.length > 200) log.removeChild(log.firstChild);
}

// What goes on the screen, typed or written by the program, in the order it came. Each step
// waits until the screen shows what came before it, so that Backspace can see where the line
// being typed began.
let echoed = Promise.resolve();

function onScreen(step) {
  const shown = term;
  echoed = echoed.then(() => new Promise((done) => {
    // A terminal that a new run has replaced shows nothing more.
    if (shown !== term) return done();
    return step(shown, done);
  }));
}

function echo(text) {
  onScreen((shown, done) => shown.write(text, done));
}

// Notes where the line being typed starts on the screen, once what came before it is drawn.
function markLineStart(current) {
  onScreen((shown, done) => {
    const buffer = shown.buffer.active;
    let row = buffer.baseY + buffer.cursorY;
    let col = buffer.cursorX;
    // At the end of a row the next character goes on the next one.
    if (col >= shown.cols) {
      row += 1;
      col = 0;
    }
    current.lineStart = { row, col };
    done();
  });
}

// Shows the line being typed as LINE: from where it started, the screen is erased and LINE
// written again, so that whatever a character took back covered, one cell, two, or a whole
// sequence of code points, is gone and nothing before the line is touched. Where the line's
// start has scrolled out of the screen, the cells of the character taken back are erased.
function echoLine(current, line) {
  onScreen((shown, done) => {
    const buffer = shown.buffer.active;
    const start = current.lineStart;
    const row = start ? start.row - buffer.baseY : -1;
    if (row >= 0) {
      return shown.write(`\x1b[${row + 1};${start.col + 1}H\x1b[J${line}`, done);
    }
    const x = buffer.cursorX;
    const cellLine = buffer.getLine(buffer.baseY + buffer.cursorY);
    // A wide character covers two cells, the second of width 0.
    const wide = x > 1 && cellLine && cellLine.getCell(x - 1) &&
      cellLine.getCell(x - 1).getWidth() === 0;
    const cells = wide ? 2 : 1;
    return shown.write('\b'.repeat(cells) + ' '.repeat(cells) + '\b'.repeat(cells), done);
  });
}

// The line without its last character as a reader sees one: an emoji of several code points,
// or a letter with its accents, goes with one Backspace.
const graphemes = typeof Intl === 'object' && Intl.Segmenter ?
  new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;
function withoutLastCharacter(line) {
  const text = line.join('');
  let last = text.length - 1;
  if (graphemes) {
    for (const segment of graphemes.segment(text)) last = segment.index;
  } else if (last > 0 && text.codePointAt(last - 1) > 0xffff) {
    last -= 1;
  }
  return Array.from(text.slice(0, last));
}

// The queue of input not yet taken: pieces of bytes, and END_OF_INPUT. `head` is the first
// not taken, so that taking one costs the same however long the queue is.
function queued() {
  return run.queue.length - run.head;
}

// Moves queued input into the shared memory once the program has taken what was there before:
// as many whole pieces as fit, up to the end of input.
function pump() {
  if (!run || run.ended) return;
  const control = run.control;
  if (queued() === 0 || Atomics.load(control, 0) !== 0 || Atomics.load(control, 1) !== 0) {
    return;
  }
  if (run.queue[run.head] === END_OF_INPUT) {
    run.head += 1;
    Atomics.store(control, 1, 1);
  } else {
    let length = 0;
    while (queued() > 0 && run.queue[run.head] !== END_OF_INPUT &&
           length + run.queue[run.head].length <= PIECE) {
      const piece = run.queue[run.head];
      run.bytes.set(piece, length);
      length += piece.length;
      run.head += 1;
    }
    Atomics.store(control, 0, length);
  }
  if (run.head > 1024 && run.head * 2 > run.queue.length) {
    run.queue = run.queue.slice(run.head);
    run.head = 0;
  }
  run.waiting = false;
  Atomics.notify(control, 0);
}

function deliver(piece) {
  if (piece === END_OF_INPUT) {
    run.queue.push(END_OF_INPUT);
  } else {
    const bytes = encoder.encode(piece);
    if (run.handedLength + bytes.length <= HANDED_LIMIT) {
      run.handed.push(bytes);
      run.handedLength += bytes.length;
    } else {
      run.handedTooLong = true;
    }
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
  newTerminal();
  document.getElementById('spoken').textContent = '';
  spokenDecoder = new TextDecoder();
  const control = new Int32Array(new SharedArrayBuffer(3 * 4));
  const bytes = new Uint8Array(new SharedArrayBuffer(PIECE));
  const worker = new Worker(BUILD_BASE + 'worker.js');
  run = {
    program, worker, control, bytes, queue: [], head: 0, line: [], lineStart: null, waiters: [],
    ended: false, stopped: false, waiting: false, status: null, out: [], err: [], handed: [],
    handedLength: 0,
  };
  const current = run;
  const shown = term;
  worker.onmessage = (event) => {
    const message = event.data;
    if (current !== run) return;
    if (message.type === 'read') {
      run.waiting = true;
      for (const waiter of run.waiters.splice(0)) waiter();
      pump();
    } else if (message.type === 'write') {
      const written = message.bytes;
      // After the echo of what was typed before it, never ahead of it.
      if (shown === term) echo(written);
      speak(written);
      const into = message.fd === 2 ? run.err : run.out;
      for (const byte of written) {
        into.push(byte);
      }
    } else if (message.type === 'exit') {
      run.ended = true;
      run.status = message.status;
      // The programs with data of their own run it here, whatever the step view was given.
      setStatus('exit status: ' + message.status +
        (PROGRAMS.find((p) => p.name === run.program).data ? ', on its built-in data' : ''));
      worker.terminate();
    }
  };
  worker.onerror = (event) => {
    if (current !== run || run.ended) return;
    run.ended = true;
    setStatus('the program could not be started: ' + (event.message || 'its build did not load'));
    checkBuild();
  };
  worker.postMessage({ ...versionBuild(program, 'program'), control, bytes,
    env: versionEnv(program) });
  checkBuild();
  setStatus('running');
  term.focus();
}

// The index just after the escape sequence that starts at `at`: CSI (ESC [ ... final byte),
// SS3 (ESC O and one more), or ESC and one character.
function afterEscape(data, at) {
  if (data[at + 1] === '[') return afterParameters(data, at + 2);
  return Math.min(at + (data[at + 1] === 'O' ? 3 : 2), data.length);
}

// Past a control sequence's parameters and its final byte.
function afterParameters(data, i) {
  while (i < data.length && !(data[i] >= '@' && data[i] <= '~')) i += 1;
  return Math.min(i + 1, data.length);
}

// The C1 controls, U+0080 to U+009F, are one-character forms of ESC's sequences, which the
// terminal would act on as it shows them: U+009B starts a control sequence as ESC [ does, and
// U+008F is ESC O. Like ESC, each is dropped with the sequence it starts; the index after it.
function isC1(c) {
  return c >= '\x80' && c <= '\x9f';
}
function afterC1(data, at) {
  if (data[at] === '\x9b') return afterParameters(data, at + 1);
  return Math.min(at + (data[at] === '\x8f' ? 2 : 1), data.length);
}

// The characters of DATA as typing takes them, whole, so that an emoji is never split into
// halves: escape sequences and C1 controls are dropped with the sequences they start, and a line
// end (\r, \n or \r\n) is one '\n'.
function* typedCharacters(data) {
  for (let i = 0; i < data.length;) {
    if (data[i] === '\x1b') {
      i = afterEscape(data, i);
    } else if (isC1(data[i])) {
      i = afterC1(data, i);
    } else {
      const c = String.fromCodePoint(data.codePointAt(i));
      i += c.length;
      if (c === '\r' && data[i] === '\n') i += 1;
      yield c === '\r' ? '\n' : c;
    }
  }
}

// Text as typing hands it over, for an input that is not typed: the text that typing keeps,
// without the controls it drops or acts on.
function typeable(data) {
  let out = '';
  for (const c of typedCharacters(data)) {
    if (c === '\n' || c === '\t' || (c >= ' ' && c !== '\x7f')) out += c;
  }
  return out;
}

function typed(data) {
  if (!run || run.ended) return;
  let text = '';
  const flush = () => {
    if (text !== '') echo(text);
    text = '';
  };
  for (const c of typedCharacters(data)) {
    if (c === '\n') {
      // A pasted line ends in \r, \n or \r\n, each one Enter.
      text += '\r\n';
      deliver(run.line.join('') + '\n');
      run.line = [];
    } else if (c === '\x7f' || c === '\b') {
      if (run.line.length > 0) {
        run.line = withoutLastCharacter(run.line);
        flush();
        echoLine(run, run.line.join(''));
      }
    } else if (c === '\x04') {
      deliver(run.line.length === 0 ? END_OF_INPUT : run.line.join(''));
      run.line = [];
    } else if (c === '\x03') {
      stop();
    } else if (c >= ' ' || c === '\t') {
      if (run.line.length === 0) {
        flush();
        markLineStart(run);
      }
      run.line.push(c);
      text += c;
    }
    if (run.ended) break;
  }
  flush();
}

// What the browser test reads: the bytes the program wrote, per stream and in order, whether it
// waits for input with nothing queued, and how it ended.
window.runState = () => run && {
  program: run.program, out: run.out, err: run.err,
  waiting: run.waiting && queued() === 0, ended: run.ended, stopped: run.stopped,
  status: run.status,
};

// The text on the terminal's screen and scrollback, a row a line, without the blanks at the end
// of a row, which do not show, once every write so far has been drawn.
window.screenText = () => new Promise((done) => {
  const shown = term;
  shown.write('', () => {
    const buffer = shown.buffer.active;
    const rows = [];
    for (let y = 0; y < buffer.length; y += 1) {
      rows.push(buffer.getLine(y).translateToString(true));
    }
    for (let y = 0; y < rows.length; y += 1) rows[y] = rows[y].replace(/ +$/, '');
    while (rows.length > 0 && rows[rows.length - 1] === '') rows.pop();
    done(rows.join('\n'));
  });
});

// The input handed over in the last run, for the step view to run on, or null where it was
// longer than a run keeps.
function handedInput() {
  if (run.handedTooLong) return null;
  const all = new Uint8Array(run.handedLength);
  let at = 0;
  for (const piece of run.handed) {
    all.set(piece, at);
    at += piece.length;
  }
  return all;
}

// The terminal's buttons.
function setUpTerminal() {
  document.getElementById('stop').onclick = stop;
  // What Ctrl-D does, for a keyboard that has no Ctrl key.
  document.getElementById('end').onclick = () => {
    typed('\x04');
    term.focus();
  };
  document.getElementById('run').onclick = () => start(run.program);
}
