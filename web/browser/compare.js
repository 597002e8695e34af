// Compare with the original: the version on show, a learner's or one of the program's common
// mistakes, runs the program's set of small inputs and then its random ones (compare.hpp) in one
// worker while the program as written runs them in another, both as WebAssembly; the first input
// where the two part is told with what each wrote, and Step both steps through it with the two
// runs side by side. A version that gives no answer to an input for COMPARE_PATIENCE ms, and
// three times as long as the program as written took, is stopped and told as such.
// The common mistakes (mistakes.json) are built into each program's step build, so that they run
// on a host that compiles nothing.
'use strict';

const COMPARE_PATIENCE = 2000;
// The memory a step build may take (web/CMakeLists.txt, compile.mjs).
const STEP_MEMORY = '512 MB';

// What each program's set holds, as the result tells it: its small inputs, in the order of size,
// and its random ones, which grow in size too and are the same at every check; for a program
// whose main holds its own array, the operation that each array is given to.
const COMPARED_INPUTS = {
  'rem-dups': {
    small: 'every sorted array of up to 8 values from -2147483648, -1, 0, 1 and 2147483647, and ' +
      'counts and values that the program refuses: missing, below zero, not a number, outside ' +
      'the int range or not backed by the input',
    random: 'sorted arrays of 1 to 1,000 values from the whole int range, half of them full of ' +
      'runs of equal values',
    size: 'of up to 1,000 values',
  },
  'last-occur': {
    small: 'every sorted array of up to 6 values from -2147483648, -2, 0, 2 and 2147483647, each ' +
      'with the keys -2147483648, -3 to 3 and 2147483647, below, between, equal to and above ' +
      'its values, and counts, values and keys that the program refuses',
    random: 'sorted arrays of 1 to 1,000 values from the whole int range, half of them full of ' +
      'runs of equal values, with keys among, beside, below and above their values and at the ' +
      'ends of the range',
    size: 'of up to 1,000 values',
  },
  'left-rotate': {
    small: 'arrays of 0 to 8 distinct values, and every array of up to 4 values from ' +
      '-2147483648, -1, 0, 1 and 2147483647',
    random: 'arrays of 1 to 1,000 values from the whole int range',
    size: 'of up to 1,000 values',
    calls: 'leftRotateby1',
  },
  'max-even-odd': {
    small: 'every pattern of parities of up to 8 values, its values all positive, all negative ' +
      'or of alternating signs, and every array of up to 4 values from -2147483648, -3, -2, 0, ' +
      '1, 2 and 2147483647',
    random: 'arrays of 1 to 1,000 values from the whole int range whose parities alternate ' +
      'always, mostly or at random',
    size: 'of up to 1,000 values',
    calls: 'maxEvenOdd',
  },
  'factorial-digits': {
    small: 'every n from 2 to 3000, 9242360 (the first n where the fast sum declines), and ' +
      'counts and n that are missing or below zero',
    random: 'inputs of 1 to 8 cases: n below zero from the whole int range, 0, 1, and n of 1 to ' +
      '4 digits',
    size: 'of up to 8 cases',
  },
  'vector-grid': {
    small: 'every grid of 0 to 20 rows and 0 to 20 columns, all that the step view takes',
  },
  'name-echo': {
    small: 'lines at their edges: none, empty, without a newline, of NULs, not ASCII, and as ' +
      'long as one and two of the pieces that are read at a time, and around them',
    random: 'lines of 1 to 1,000 bytes of every kind, NULs and bytes that are no UTF-8 among ' +
      'them, most with a newline and some with more lines after it',
    size: 'of up to 1,000 bytes',
  },
  'string-walk': {
    small: 'texts at their edges: empty, one character, blanks and control characters, and ' +
      'text that is not ASCII',
    random: 'texts of 1 to 1,000 characters of every kind but NUL: ASCII, control characters ' +
      'and characters of two, three and four bytes in UTF-8',
    size: 'of up to 1,000 characters',
  },
};

// How the result names a program's input.
const INPUT_NAMES = { 'left-rotate': 'The array', 'max-even-odd': 'The array',
  'vector-grid': 'The rows and columns', 'string-walk': 'The text' };
// The lines of an input the result shows, and the characters of each; and of an output.
const SHOWN_LINES = 6;
const SHOWN_LINE = 160;
const SHOWN_OUTPUT = 80;

let mistakeList = null;

// PROGRAM's mistakes, each with its variant, its copy's place in the step build.
async function mistakesOf(program) {
  mistakeList ??= fetch(BUILD_BASE + 'mistakes.json').then((answer) => answer.json())
    .catch(() => ({}));
  const all = await mistakeList;
  return (all[program] ?? []).map((mistake, at) => ({ ...mistake, variant: at + 1 }));
}

function withMistake(source, mistake) {
  let text = source;
  for (const [old, replacement] of mistake.replace) text = text.split(old).join(replacement);
  return text;
}

// One run of the set, by the program as written or by a version (WASM, where it is a compiled
// one): its records as they come.
function comparisonRun(program, wasm, env, record, bypassed) {
  const worker = new Worker(BUILD_BASE + 'worker.js');
  const stop = new Int32Array(new SharedArrayBuffer(8));
  const ended = new Promise((done) => {
    worker.onmessage = (event) => {
      if (event.data.type === 'record') record(JSON.parse(event.data.line));
      else if (event.data.type === 'bypass') bypassed(event.data.fd);
      else if (event.data.type === 'exit') done({ status: event.data.status, err: event.data.err });
    };
    // A version that aborts, or traps, ends its worker with an error after its exit, which the
    // comparison tells; the error is not left to the page as one of its own.
    worker.onerror = (event) => {
      event.preventDefault();
      done({ status: null, err: event.message || 'its build did not load' });
    };
  });
  worker.postMessage({ program: program + '-steps', input: new Uint8Array(0),
    keep: { head: 0, tailFrom: -1, tail: 0 }, given: {}, stop,
    pace: new BigInt64Array(new SharedArrayBuffer(8)), env: { ...env, STEPS_COMPARE: '/compared' },
    wasm });
  return { worker, stop, ended };
}

// Whether a run's standard error ends with the programs' line for memory that ran out, which the
// step build also writes for a version that took all its memory (compare.hpp).
function ranOut(err) {
  return /: not enough memory\n$/.test(err ?? '');
}

// What a console shows of a record: standard output, then standard error.
function shownOf(record) {
  return record.out + record.err;
}

// How long the version may take on an input, in ms, where the program as written took TOOK.
function patienceFor(took) {
  return Math.max(COMPARE_PATIENCE, 3 * took);
}

// Whether the version, MINE, is given up on at NOW at the input it is at: where the program as
// written, ORIGINAL, has answered that input, and mine has been at it for longer than its
// patience, counted from its own last answer, so that a version slow on every input but within
// its patience on each runs on. Each side is { at, started, done }: the times of its answers
// and of its start. The first answer of each also waits for its build to load, which the program
// as written's time takes in.
function givesUp(mine, original, now) {
  const at = mine.at.length;
  if (mine.done || at >= original.at.length) return false;
  const since = (side) => (at > 0 ? side.at[at - 1] : side.started);
  const took = original.at[at] - since(original);
  return now - since(mine) > patienceFor(took) + (at === 0 ? took : 0);
}

let comparing = null; // { token, finish } of the comparison that goes on
let compareToken = 0;

// Runs the version on show of PROGRAM against the program as written, the version with ENV as
// more of its environment: { tried, small, random, differs }, the inputs tried, the small and
// the random ones among them, and differs null, or { input, mine, original, why, status, random,
// streams, patience } where why is 'output' (standard output differs, and standard error may),
// 'error' (standard error alone), 'status', 'memory' (mine ran out of memory), 'time' (mine gave
// no answer within PATIENCE ms, and mine is null) or 'ended' (mine ended the whole run, and mine
// is what it wrote to standard error); mine and original are what a console shows, streams their
// { out, err } (mine's null where it gave no answer), and random whether the input is a random
// one. Each string's characters are its bytes.
function compareWithOriginal(program, env = {}) {
  stopComparing();
  const token = ++compareToken;
  const started = performance.now();
  const sides = ['mine', 'original'].map((side) => ({ side, records: [], at: [], done: null,
    started: performance.now() }));
  const [mine, original] = sides;
  return new Promise((settle) => {
    let checked = 0;
    let timer = null;
    const counts = (upTo) => {
      const random = original.records.slice(0, upTo).filter((record) => record.random).length;
      return { tried: upTo, small: upTo - random, random };
    };
    const finish = (result) => {
      if (comparing?.token !== token) return;
      comparing = null;
      clearInterval(timer);
      for (const side of sides) {
        Atomics.store(side.run.stop, 0, 1);
        side.run.worker.terminate();
      }
      settle({ ...result, seconds: (performance.now() - started) / 1000 });
    };
    const differs = (at, why, mineText, more = {}) => {
      const theirs = original.records[at];
      const ours = mine.records[at] ?? null;
      finish({ ...counts(at + 1), differs: { input: theirs.input, mine: mineText,
        original: shownOf(theirs), why, random: theirs.random === true,
        status: { mine: ours?.status ?? mine.done?.status ?? null, original: theirs.status },
        streams: { mine: ours && { out: ours.out, err: ours.err },
          original: { out: theirs.out, err: theirs.err } }, ...more } });
    };
    const check = () => {
      const both = Math.min(mine.records.length, original.records.length);
      // From the input where mine went past the streams that the comparison gives it, what it
      // wrote or read is not all in its records: the inputs before it are compared, no more.
      for (; checked < both && checked !== mine.bypass?.at; checked += 1) {
        const a = mine.records[checked];
        const b = original.records[checked];
        if (a.input !== b.input) {
          finish({ ...counts(checked), differs: null, error: 'the two builds run other inputs' });
          return;
        }
        if (a.out !== b.out) {
          differs(checked, ranOut(a.err) && !ranOut(b.err) ? 'memory' : 'output', shownOf(a));
          return;
        }
        if (a.err !== b.err) {
          differs(checked, ranOut(a.err) && !ranOut(b.err) ? 'memory' : 'error', shownOf(a));
          return;
        }
        if (a.status !== b.status) {
          differs(checked, 'status', shownOf(a));
          return;
        }
      }
      if (checked === mine.bypass?.at) {
        finish({ ...counts(checked), differs: null, bypass: mine.bypass.fd });
      } else if (original.done && original.done.status !== 0) {
        finish({ ...counts(checked), differs: null, error: 'the program as written could not ' +
          'run the inputs: ' + (original.done.err || 'exit status ' + original.done.status) });
      } else if (mine.done && checked === mine.records.length &&
        original.records.length > checked) {
        // Mine has ended, on an input the program as written has answered: it is told there,
        // whatever the program as written still has to run.
        differs(checked, ranOut(mine.done.err) ? 'memory' : 'ended', mine.done.err);
      } else if (mine.done && original.done) {
        finish({ ...counts(original.records.length), differs: null });
      }
    };
    const patience = () => {
      if (!givesUp(mine, original, performance.now())) return;
      const at = mine.records.length;
      const took = original.at[at] - (at > 0 ? original.at[at - 1] : original.started);
      differs(at, 'time', null, { patience: patienceFor(took) });
    };
    comparing = { token, finish };
    for (const side of sides) {
      const version = side === mine;
      side.run = comparisonRun(program, version ? versionBuild(program, 'steps').wasm : undefined,
        version ? { ...versionEnv(program), ...env } : {}, (record) => {
          side.records.push(record);
          side.at.push(performance.now());
          check();
        }, (fd) => {
          side.bypass = { fd, at: side.records.length };
          check();
        });
      side.run.ended.then((done) => {
        side.done = done;
        check();
      });
    }
    timer = setInterval(patience, 100);
  });
}

function stopComparing() {
  if (comparing) comparing.finish({ tried: 0, small: 0, random: 0, differs: null, stopped: true });
}

// Bytes as the page shows them: in quotes, with what is not a whole printable character escaped.
function shownBytes(bytes) {
  return `"${drawShownText(bytes)}"`;
}

// An output in quotes, cut after its start, with an ellipsis, where it is long.
function shownOutput(text) {
  return text.length <= SHOWN_OUTPUT ? shownBytes(text) :
    shownBytes(text.slice(0, SHOWN_OUTPUT)) + '…';
}

// The outputs A and B, each in quotes, cut to the stretch around the first place where they
// differ when either is long, with an ellipsis where text is left out.
function shownPair(a, b) {
  if (a.length <= SHOWN_OUTPUT && b.length <= SHOWN_OUTPUT) return [shownBytes(a), shownBytes(b)];
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) at += 1;
  const from = Math.max(0, at - SHOWN_OUTPUT / 4);
  const cut = (text) => (from > 0 ? '…' : '') +
    shownBytes(text.slice(from, from + SHOWN_OUTPUT)) +
    (from + SHOWN_OUTPUT < text.length ? '…' : '');
  return [cut(a), cut(b)];
}

// A line of an input as it is typed: each whole character as itself, and a byte that is part
// of none, a control character or a backslash as in C, so that nothing on show is invisible.
function typedLine(bytes) {
  return drawShownText(bytes, { '\\': '\\\\', '\t': '\\t', '\r': '\\r' });
}

// INPUT of PROGRAM as the learner would type it, for the result: { lines, note }, the lines to
// show, cut where they are too many or too long, and what to say of the input beyond them. An
// input that is read ends with a newline, as a line typed does, and any other input without.
function typedInput(program, input) {
  const reads = READS_INPUT.has(program);
  const ended = input.endsWith('\n');
  const all = (ended ? input.slice(0, -1) : input).split('\n');
  // An input with nothing to show on its lines is told in words.
  if (input === '') {
    return { lines: [], note: reads ? 'none at all: the input ends at once.' : 'empty.' };
  }
  if (/^\n+$/.test(input)) {
    const count = input.length.toLocaleString('en');
    return { lines: [], note: reads ? (input.length === 1 ? 'an empty line.' :
      `${count} empty lines.`) : `${input.length === 1 ? 'a newline' : count + ' newlines'} ` +
      'alone.' };
  }
  const lines = all.slice(0, SHOWN_LINES).map((line) => (line.length > SHOWN_LINE ?
    typedLine(line.slice(0, SHOWN_LINE)) + '…' : typedLine(line)));
  const notes = [];
  if (all.length > SHOWN_LINES) {
    notes.push(`Cut after ${SHOWN_LINES} of its ${all.length.toLocaleString('en')} lines`);
  } else if (all.some((line) => line.length > SHOWN_LINE)) {
    notes.push(`Cut after the first ${SHOWN_LINE} characters of a line`);
  }
  if (notes.length > 0) notes[0] += ': Step both puts the whole of it in the step view\'s box.';
  if (reads && !ended) notes.push('It ends without a newline.');
  if (!reads && ended) notes.push('It ends with a newline.');
  return { lines, note: notes.join(' ') };
}

// N as an ordinal: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 1,001st.
function ordinal(n) {
  const tens = n % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][n % 10] ?? 'th';
  return n.toLocaleString('en') + suffix;
}

let lastDifference = null; // { program, differs } of the last comparison on show

// Shows PARTS in the result: strings as text, and { lines } as an input, a line a line.
function setCompareResult(...parts) {
  const result = document.getElementById('compare-result');
  result.textContent = '';
  for (const part of parts) {
    if (typeof part === 'string') {
      result.append(part);
    } else if (part.lines.length > 0) {
      const shown = document.createElement('code');
      shown.className = 'typed-input';
      shown.textContent = part.lines.join('\n');
      result.append(shown);
    }
  }
}

// What a version does on the console's descriptor FD, past the streams that the comparison
// gives it, in words.
const BYPASSES = {
  0: 'reads standard input without std::cin, as scanf and getchar do',
  1: 'writes to standard output without std::cout, as printf and puts do',
  2: 'writes to standard error without std::cerr, as perror and fprintf to stderr do',
};

// The words of RESULT, for PROGRAM: strings, and the input where the two part as { lines }.
function resultWords(program, result) {
  const named = versionName();
  const namedFirst = versionName(true);
  if (result.stopped) return ['The comparison was stopped.'];
  if (result.error) return ['The comparison could not be made: ' + result.error + '.'];
  if (result.bypass !== undefined) {
    const agreed = result.tried === 0 ? '' : result.tried === 1 ? ' It agrees with the ' +
      'program as written on the one input before.' : ' It agrees with the program as written ' +
      `on the ${result.tried.toLocaleString('en')} inputs before.`;
    return [`The comparison stops at the ${ordinal(result.tried + 1)} input tried: there ` +
      `${named} ${BYPASSES[result.bypass]}, and the comparison sees only what goes ` +
      'through std::cin, std::cout and std::cerr. The terminal runs it as it is.' + agreed];
  }
  const { small, random, size, calls } = COMPARED_INPUTS[program];
  const seconds = `(${result.seconds.toFixed(1)} s)`;
  // Such a main runs on its own array alone, so the set is run through its operation.
  const through = calls ? ` Each array is given to ${calls}, and its result is written as main ` +
    'writes it: the rest of main is not compared, and the terminal shows what ' +
    `${named}'s main writes.` : '';
  if (result.differs === null) {
    const tried = result.random > 0 ?
      `All ${result.small.toLocaleString('en')} small inputs and ` +
      `${result.random.toLocaleString('en')} random ones ${size}` :
      `All ${result.small.toLocaleString('en')} inputs`;
    return [`${tried} give the same result as the program as written ${seconds}. ` +
      (result.random > 0 ? `The small ones: ${small}. The random ones, the same at every ` +
      `check: ${random}.` : `They are ${small}.`) + through + ' A check on inputs is not a ' +
      'proof: a version can agree on every one of them and still go wrong on another.'];
  }
  const { input, mine, original, why, status, streams } = result.differs;
  const where = `${namedFirst} and the program as written ` + (result.differs.random ?
    `agree on all ${result.small.toLocaleString('en')} small inputs and part at the ` +
    `${ordinal(result.tried)} input tried, the ${ordinal(result.random)} of the random ones, ` +
    'which grow in size' : `part at the ${ordinal(result.tried)} input tried, the first where ` +
    'they differ in the order of size') + ` ${seconds}. ${INPUT_NAMES[program] ?? 'The input'}:`;
  const typed = typedInput(program, input);
  const head = typed.lines.length > 0 ?
    [where + ' ', typed, (typed.note ? `(${typed.note})` : '') + ' '] : [`${where} ${typed.note} `];
  const statuses = `${named} ends with exit status ${status.mine} and the program as ` +
    `written with ${status.original}`;
  if (why === 'time') {
    return [...head, `${namedFirst} gave no result within ` +
      `${Number((result.differs.patience / 1000).toFixed(1))} s ` +
      'and was stopped: it may never end on this input. The program as written writes ' +
      `${shownOutput(original)}.`];
  }
  if (why === 'memory') {
    return [...head, `${namedFirst} ran out of memory there (a step build may take ` +
      `${STEP_MEMORY}) and wrote ${shownOutput(mine)}; the program as written writes ` +
      `${shownOutput(original)}.`];
  }
  if (why === 'ended' && status.mine === null) {
    return [...head, `${namedFirst}'s run stopped there with an error: ${mine}. The program as ` +
      `written writes ${shownOutput(original)}.`];
  }
  if (why === 'ended') {
    // The worker ends a run that aborts, or traps, with 134, as SIGABRT would end it natively.
    return [...head, `${namedFirst} ended the whole run there, with exit status ${status.mine}` +
      (status.mine === 134 ? ', which a run that aborts or crashes ends with' : '') +
      (mine ? `, and wrote ${shownOutput(mine.trim())}` : '') + '. The program as written ' +
      `writes ${shownOutput(original)}. Every input runs in one run of each build, so a version ` +
      'that ends it, as exit() and abort() do, can be compared no further.'];
  }
  const ours = streams.mine;
  const theirs = streams.original;
  const statusToo = status.mine !== status.original ? ` Also, ${statuses}.` : '';
  if (why === 'status') {
    return [...head, `Both write ${shownOutput(original)}, but ${statuses}.`];
  }
  if (why === 'error') {
    const [a, b] = shownPair(ours.err, theirs.err);
    return [...head, `Both write ${shownOutput(theirs.out)} to standard output, but to standard ` +
      `error ${named} writes ${a} and the program as written ${b}.${statusToo}`];
  }
  const [a, b] = shownPair(ours.out, theirs.out);
  if (ours.err !== theirs.err) {
    const [e, f] = shownPair(ours.err, theirs.err);
    return [...head, `${namedFirst} writes ${a} to standard output and ${e} to standard error; ` +
      `the program as written writes ${b} and ${f}.${statusToo}`];
  }
  return [...head, `${namedFirst} writes ${a} to standard output; the program as written writes ` +
    `${b}.${statusToo}`];
}

// Compares the version on show, with ENV as more of its environment, and tells the result; Step
// both then steps through the input where they part.
async function compareShown(env = {}) {
  const program = currentProgramName();
  if (stepsRefusedOf(program)) return { tried: 0, small: 0, random: 0, differs: null };
  const button = document.getElementById('compare-step');
  button.hidden = true;
  lastDifference = null;
  const { small, random } = COMPARED_INPUTS[program];
  setCompareResult(`Comparing ${versionName()} with the program as written on ` +
    (random ? `${small}, and then on ${random}…` : `${small}…`));
  const result = await compareWithOriginal(program, env);
  // A comparison stopped for another leaves the result to that one.
  if (program !== currentProgramName() || (result.stopped && comparing)) return result;
  setCompareResult(...resultWords(program, result));
  if (result.differs) {
    lastDifference = { program, differs: result.differs };
    button.hidden = false;
  }
  return result;
}

// The step view's own form of a compared input: the text of its box, and the run's input and
// given values.
function stepInputOf(program, input) {
  const bytes = Uint8Array.from(input, (c) => c.charCodeAt(0));
  const text = new TextDecoder().decode(bytes);
  if (!DATA_VIEWS[program]) return { text, input: bytes, given: {} };
  const data = DATA_VIEWS[program].read(text);
  return { text, input: new TextEncoder().encode(data.input), given: data.given };
}

// Steps through the input where the last comparison parted, the version's run beside the
// original's, at the first step where their states part.
function stepBoth() {
  if (!lastDifference || lastDifference.program !== currentProgramName()) return;
  const { program, differs } = lastDifference;
  const { text, input, given } = stepInputOf(program, differs.input);
  document.getElementById('step-input').value = text;
  // A version that gave no result runs until its first count of steps, and no further.
  stepThrough(program, input, given, text, { beside: true, cut: differs.why === 'time' });
  document.getElementById('step-view').scrollIntoView();
}

function setUpComparing(currentProgram) {
  document.getElementById('compare').onclick = () => compareShown();
  document.getElementById('compare-step').onclick = stepBoth;
  document.getElementById('mistakes').addEventListener('click', (event) => {
    const id = event.target.closest('button')?.dataset.mistake;
    if (id) tryMistake(currentProgram(), id, false);
  });
}

// The buttons of PROGRAM's common mistakes.
async function showMistakes(program) {
  stopComparing();
  const list = document.getElementById('mistakes');
  list.textContent = '';
  document.getElementById('compare-result').textContent = '';
  document.getElementById('compare-step').hidden = true;
  lastDifference = null;
  for (const mistake of await mistakesOf(program)) {
    if (program !== currentProgramName()) return;
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.mistake = mistake.id;
    button.textContent = mistake.name;
    button.title = mistake.says;
    list.appendChild(button);
  }
}

// Puts MISTAKE of PROGRAM in the editor, runs it, compares it with the program as written and,
// for a link (STEP), opens the first difference side by side.
async function tryMistake(program, id, step) {
  const mistake = (await mistakesOf(program)).find((m) => m.id === id);
  if (!mistake || program !== currentProgramName()) return null;
  const source = withMistake(writtenSource, mistake);
  // The editor shows the mistake, apart from the learner's own edit, and the focus stays where
  // it was.
  const focused = document.activeElement;
  showBorrowed(program, source, `the common mistake ${mistake.name.toLowerCase()}`,
    'the common mistake');
  await useBuiltVersion(program, source, mistake);
  if (focused?.isConnected) focused.focus();
  setEditStatus(`A common mistake, ${mistake.name.toLowerCase()}: ${mistake.says}`);
  const result = await compareShown();
  if (step && result.differs) stepBoth();
  return result;
}

// A link's mistake (?mistake=ID), tried once the program's source is on show.
let linkMistake = new URLSearchParams(location.search).get('mistake');
function mistakeFromLink(program) {
  const id = linkMistake;
  linkMistake = null;
  if (id !== null) tryMistake(program, id, true);
}

// For the page's tests: the comparison of the version on show, with ENV as more of its
// environment, as { tried, small, random, differs }, and a common mistake chosen, by its id, as
// its button chooses it.
window.compare = (env) => compareShown(env).then(({ tried, small, random, differs, stopped }) =>
  ({ tried, small, random, differs, stopped }));
window.chooseMistake = (id) => tryMistake(currentProgramName(), id, false);
