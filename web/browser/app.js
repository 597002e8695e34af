// The page: an index of the eight programs, and for the chosen one a terminal that runs it in a
// Web Worker (worker.js), its source beside it, its exit status, a Stop button and the guide's
// pictures of its technique. Typing follows a console's rules: Enter hands over the line with
// its newline, Backspace edits the line, Ctrl-D at the start of a line ends the input and in
// the middle of one hands over what was typed. Pasted text is handed over a line at a time, as
// Enter would; keys that are not text, such as the arrows, are not handed over.
'use strict';

// The folder of the page's build, which all its files come from: b/ID/ of the page's folder,
// where index.html names the build's ID, or the page's own folder as it is assembled.
const BUILD_BASE = new URL('.', document.currentScript.src).href;
const BUILD_ID = document.querySelector('meta[name="build"]')?.content ?? null;

// Each program, its source, the line where its operation starts (main for the demos), the input
// that the step view starts with for a program that reads, or the built-in array that it may
// change, and the guide's pictures.
const PROGRAMS = [
  { name: 'rem-dups', source: 'rem_dups.cpp', start: 'int remDups(',
    example: '7 10 20 20 30 30 30 30\n', pictures: ['rem-dups.svg'] },
  { name: 'last-occur', source: 'last_occur.cpp', start: 'int lastOccur(',
    example: '10 1 3 3 5 8 8 8 8 9 12\n8\n',
    pictures: ['last-occur-present.svg', 'last-occur-absent.svg'] },
  { name: 'left-rotate', source: 'left_rotate.cpp', start: 'void leftRotateby1(',
    data: '23 45 56 43 67 90 12 24', pictures: ['left-rotate.svg', 'left-rotate-turns.svg'] },
  { name: 'max-even-odd', source: 'max_even_odd.cpp', start: 'int maxEvenOdd(',
    data: '5 10 20 6 3 8', pictures: ['max-even-odd.svg', 'max-even-odd-steps.svg'] },
  { name: 'factorial-digits', source: 'factorial_digits.cpp',
    start: 'long long digitsInFactorial(', example: '1 25\n',
    pictures: ['factorial-digits.svg', 'factorial-near-tie.svg'] },
  { name: 'vector-grid', source: 'vector_grid.cpp', start: 'int main(', data: '3 2',
    pictures: ['vector-grid.svg'] },
  { name: 'name-echo', source: 'name_echo.cpp', start: 'int main(', example: 'Ada\n',
    pictures: ['name-echo.svg'] },
  { name: 'string-walk', source: 'string_walk.cpp', start: 'int main(', data: 'quorvelantics',
    pictures: ['string-walk.svg'] },
];
// What each picture shows, in words, as guide/draw.mjs wrote it from the values it drew.
const pictureAlts = fetch(BUILD_BASE + 'docs/techniques/alt.json').then((answer) => answer.json())
  .catch(() => ({}));

// The shared memory that streams.js reads from holds one piece of input at a time.
const PIECE = 65536;
const END_OF_INPUT = null;
const encoder = new TextEncoder();

let term = null;
let run = null;
// The lines of the source on show, for the step view's explanations.
let sourceLines = [];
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

// The terminal as wide as the room it has, on a phone too; its height stays.
let fit = null;
function fitColumns() {
  const size = fit.proposeDimensions();
  if (size && size.cols > 0) term.resize(Math.max(20, size.cols), term.rows);
}
window.addEventListener('resize', () => { if (term) fitColumns(); });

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
  worker.postMessage({ program, control, bytes, script: versionScript(program, 'programUrl'),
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
  sourceLines = [];
  prepareSteps(program.name, program.example || program.data);
  // Coloured as C++ when the page was built (highlight-sources.mjs); its text is the source's.
  fetch(BUILD_BASE + 'sources/' + program.source + '.html').then((r) => {
    if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
    return r.text();
  }).then((html) => {
    // A program chosen meanwhile has its own source on the way.
    if (document.getElementById('source-title').textContent !== program.source) return;
    source.innerHTML = html;
    const marker = document.createElement('div');
    marker.id = 'current-line';
    marker.hidden = true;
    source.prepend(marker);
    writtenHtml = source.innerHTML;
    // Opened at the operation, past the includes and the console code.
    const lines = source.textContent.split('\n');
    sourceLines = lines;
    prepareEditing(program.name, lines.join('\n'));
    const at = lines.findIndex((line) => line.startsWith(program.start));
    const from = Math.max(0, at - 2);
    source.scrollTop = from * (source.scrollHeight / lines.length);
  }).catch((error) => {
    source.textContent = 'The source could not be loaded: ' + error.message;
  });
  const guide = document.getElementById('guide');
  guide.textContent = '';
  // In a tab of its own, so that the run goes on here.
  const link = document.createElement('a');
  link.href = BUILD_BASE + 'docs/techniques.html#' + program.name;
  link.target = '_blank';
  link.textContent = 'How ' + program.name + "'s technique works, in the technique guide " +
    '(opens in a new tab)';
  guide.appendChild(link);
  for (const picture of program.pictures) {
    const image = document.createElement('img');
    image.src = BUILD_BASE + 'docs/techniques/' + picture;
    image.alt = '';
    pictureAlts.then((alts) => {
      image.alt = alts[picture] ?? '';
    });
    guide.appendChild(image);
  }
  start(program.name);
}

// The program on show.
function currentProgramName() {
  return run.program;
}

// Shows TEXT, the learner's version, in the source pane as plain text, or, for null, the
// program as written, as it was coloured when the page was built; either way with the marker
// of the line that a step is about to run, and sourceLines as the text shown.
let writtenHtml = '';
function showSourceText(text) {
  const source = document.getElementById('source');
  if (text === null) {
    source.innerHTML = writtenHtml;
  } else {
    source.textContent = text;
    const marker = document.createElement('div');
    marker.id = 'current-line';
    marker.hidden = true;
    source.prepend(marker);
  }
  sourceLines = source.textContent.split('\n');
}

// Marks LINE of the source on show, and scrolls the pane to it when it is out of sight.
function highlightLine(line) {
  const source = document.getElementById('source');
  const marker = document.getElementById('current-line');
  if (!marker || sourceLines.length === 0) return;
  const style = getComputedStyle(source);
  const height = parseFloat(style.lineHeight);
  marker.hidden = false;
  marker.style.top = (parseFloat(style.paddingTop) + (line - 1) * height) + 'px';
  marker.style.height = height + 'px';
  marker.dataset.line = String(line);
  const top = (line - 1) * height;
  if (top < source.scrollTop || top + height > source.scrollTop + source.clientHeight) {
    source.scrollTop = Math.max(0, top - source.clientHeight / 3);
  }
}

// A page left open while the page is built again goes on running the build it was loaded
// with, whose files stay beside the new one's, so that it never mixes the two; once it finds
// that build.json names another build, it says so and offers to load the new one.
function checkBuild() {
  if (!BUILD_ID) return;
  fetch('build.json', { cache: 'no-store' })
    .then((response) => (response.ok ? response.json() : null))
    .then((build) => {
      const notice = document.getElementById('newer-build');
      if (!build || typeof build.id !== 'string' || build.id === BUILD_ID ||
          notice.childElementCount > 0) {
        return;
      }
      const text = document.createElement('p');
      text.textContent = 'The page has been built again since it was loaded. This tab goes ' +
        'on running the build it was loaded with. ';
      const reload = document.createElement('button');
      reload.type = 'button';
      reload.textContent = 'Load the new build';
      reload.onclick = () => location.reload();
      text.appendChild(reload);
      notice.appendChild(text);
    }, () => {});
}

// Shared memory needs a cross-origin isolated page. A host that does not send the two headers
// for it gets them from isolate.js, a service worker that adds them to the page's own files; it
// takes effect from the next load, so the page loads once more, once.
function isolated() {
  if (crossOriginIsolated) return Promise.resolve(true);
  const why = document.getElementById('why');
  const explain = (text) => {
    why.textContent = text;
    why.hidden = false;
    return false;
  };
  if (!window.isSecureContext || !('serviceWorker' in navigator)) {
    return Promise.resolve(explain('This page runs the programs with memory shared between the ' +
      'page and a worker, which browsers allow only on a cross-origin isolated page. This host ' +
      'does not send the headers for it, and the page cannot add them here: it needs https, or ' +
      'http on this machine (localhost). Serve it with node web/serve.mjs, or from a host that ' +
      'sends Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: ' +
      'require-corp.'));
  }
  if (sessionStorage.getItem('isolating') === '1') {
    sessionStorage.removeItem('isolating');
    return Promise.resolve(explain('This page needs a cross-origin isolated page, and the ' +
      'service worker that makes it so did not take effect. Serve it with node web/serve.mjs, ' +
      'or from a host that sends Cross-Origin-Opener-Policy: same-origin and ' +
      'Cross-Origin-Embedder-Policy: require-corp.'));
  }
  // A browser that blocks service workers may never answer.
  const notReady = new Promise((_, fail) => setTimeout(() => fail(new Error('no answer')), 10000));
  const ready = navigator.serviceWorker.register('isolate.js')
    .then(() => navigator.serviceWorker.ready);
  return Promise.race([ready, notReady])
    .then(() => {
      sessionStorage.setItem('isolating', '1');
      location.reload();
      return false;
    }, (error) => explain('The service worker that makes this page cross-origin isolated ' +
      'could not be started: ' + error.message));
}

isolated().then((ready) => {
  if (!ready) return;
  sessionStorage.removeItem('isolating');
  const nav = document.getElementById('programs');
  for (const program of PROGRAMS) {
    const link = document.createElement('a');
    link.href = '#' + program.name;
    link.textContent = program.name;
    link.dataset.program = program.name;
    nav.appendChild(link);
  }
  document.getElementById('stop').onclick = stop;
  // What Ctrl-D does, for a keyboard that has no Ctrl key.
  document.getElementById('end').onclick = () => {
    typed('\x04');
    term.focus();
  };
  document.getElementById('run').onclick = () => start(run.program);
  setUpEditing(currentProgramName);
  setUpComparing(currentProgramName);
  setUpSteps(() => run.program, () => {
    if (run.handedTooLong) return null;
    const all = new Uint8Array(run.handedLength);
    let at = 0;
    for (const piece of run.handed) {
      all.set(piece, at);
      at += piece.length;
    }
    return all;
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') checkBuild();
  });
  // Another program: the address no longer carries the input of the one before.
  window.addEventListener('hashchange', () => {
    history.replaceState(null, '', location.pathname + location.hash);
    show(location.hash.slice(1));
  });
  show(location.hash.slice(1));
  tryInput();
});

// An input that a link brings (index.html?input=...&step=N#PROGRAM, from the guide or from the
// view's Copy link): typed into the terminal, as a paste, when the program reads input, and
// stepped through, at step N. The link is anyone's to make, so the input is only ever typed,
// without the terminal's controls, a long one is cut short, and one whose run would be long is
// left for the learner to start.
const TRY_LIMIT = 8192;
// factorial-digits takes a step per factor: a link's cases may ask for this many factors in all
// before the page waits to be asked.
const LINK_FACTORS = 10000000;

// The factors that factorial-digits' run on INPUT takes, roughly: the sum of its cases' n.
function factorsAsked(input) {
  const words = input.trim().split(/\s+/).map(Number);
  let total = 0;
  for (let i = 1; i <= Math.min(words[0] || 0, words.length - 1); i += 1) {
    if (Number.isFinite(words[i]) && words[i] > 0) total += words[i];
  }
  return total;
}

function tryInput() {
  const query = new URLSearchParams(location.search);
  if (!query.has('input')) return;
  // What the terminal is given and what the step view runs are the same text: the link's, as
  // typing would hand it over, without the controls that it drops.
  const input = typeable(query.get('input').slice(0, TRY_LIMIT));
  const step = Number(query.get('step'));
  document.getElementById('step-input').value = input;
  const factors = run.program === 'factorial-digits' ? factorsAsked(input) : 0;
  if (factors > LINK_FACTORS) {
    setStepStatus(`This link's input asks for ${factors.toLocaleString('en')} ` +
      'factors, a run that takes long, so it is not run until asked: press Step through, or ' +
      'type it into the terminal.');
    return;
  }
  if (READS_INPUT.has(run.program)) {
    // Typed once the program asks for input, after its prompt, as a user would type it.
    const current = run;
    const typeIt = () => {
      if (current === run) typed(input.endsWith('\n') ? input : input + '\n');
    };
    if (run.waiting) typeIt();
    else run.waiters.push(typeIt);
  }
  stepAtFromLink(Number.isInteger(step) && step >= 1 ? step : 1);
  document.getElementById('step-run').click();
}
