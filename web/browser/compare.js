// Compare with the original: the version on show, a learner's or one of the program's common
// mistakes, runs the program's set of small inputs (compare.hpp) in one worker while the program
// as written runs them in another, both as WebAssembly; the first input where the two part, in
// the order of size, is told with what each wrote, and Step both steps through it with the two
// runs side by side. A version that gives no answer to an input for COMPARE_PATIENCE ms, and
// three times as long as the program as written took, is stopped and told as such.
// The common mistakes (mistakes.json) are built into each program's step build, so that they run
// on a host that compiles nothing.
'use strict';

const COMPARE_PATIENCE = 2000;
// The memory a step build may take (web/CMakeLists.txt, compile.mjs).
const STEP_MEMORY = '512 MB';

// What each program's set of small inputs holds, as the result tells it.
const COMPARED_INPUTS = {
  'rem-dups': 'every sorted array of up to 8 values from 1 to 3, and counts that are missing, ' +
    'below zero or not backed by values',
  'last-occur': 'every sorted array of up to 8 values from 1 to 3 with every key from 0 to 4, ' +
    'and counts that are missing, below zero or not backed by values',
  'left-rotate': 'arrays of 0 to 8 values',
  'max-even-odd': 'every pattern of parities of up to 10 values, with positive and with ' +
    'negative values',
  'factorial-digits': 'every n from 2 to 3000, the first n where the fast sum declines, ' +
    '9242360, and counts and n that are missing or below zero',
  'vector-grid': 'every grid of up to 8 rows and columns in all',
  'name-echo': 'lines at their edges: none, empty, without a newline, of NULs, not ASCII, and ' +
    'as long as the piece that is read at a time and around it',
  'string-walk': 'texts at their edges: empty, one character, blanks and control characters, ' +
    'and text that is not ASCII',
};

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

// One run of the set, by the program as written or by a version: its records as they come.
function comparisonRun(program, script, env, record) {
  const worker = new Worker(BUILD_BASE + 'worker.js');
  const stop = new Int32Array(new SharedArrayBuffer(8));
  const ended = new Promise((done) => {
    worker.onmessage = (event) => {
      if (event.data.type === 'record') record(JSON.parse(event.data.line));
      else if (event.data.type === 'exit') done({ status: event.data.status, err: event.data.err });
    };
    worker.onerror = (event) => done({ status: null,
      err: event.message || 'its build did not load' });
  });
  worker.postMessage({ program: program + '-steps', input: new Uint8Array(0),
    keep: { head: 0, tailFrom: -1, tail: 0 }, given: {}, stop,
    pace: new BigInt64Array(new SharedArrayBuffer(8)), env: { ...env, STEPS_COMPARE: '/compared' },
    script });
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

let comparing = null; // { token, finish } of the comparison that goes on
let compareToken = 0;

// Runs the version on show of PROGRAM against the program as written: { tried, differs }, with
// differs null, or { input, mine, original, why } where why is 'output', 'status', 'memory'
// (mine ran out of memory), 'time' (mine gave no answer in time, and mine is null) or 'ended'
// (mine ended the whole run, and mine is what it wrote to standard error); mine and original are
// strings whose characters are the bytes.
function compareWithOriginal(program) {
  stopComparing();
  const token = ++compareToken;
  const started = performance.now();
  const sides = ['mine', 'original'].map((side) => ({ side, records: [], at: [], done: null,
    started: performance.now() }));
  const [mine, original] = sides;
  return new Promise((settle) => {
    let checked = 0;
    let timer = null;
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
    const differs = (at, why, mineText) => finish({ tried: at + 1, differs: {
      input: original.records[at].input, mine: mineText, original: shownOf(original.records[at]),
      why, status: { mine: mine.records[at]?.status ?? null,
        original: original.records[at].status } } });
    const check = () => {
      const both = Math.min(mine.records.length, original.records.length);
      for (; checked < both; checked += 1) {
        const a = mine.records[checked];
        const b = original.records[checked];
        if (a.input !== b.input) {
          finish({ tried: checked, differs: null, error: 'the two builds run other inputs' });
          return;
        }
        if (a.out !== b.out || a.err !== b.err) {
          differs(checked, ranOut(a.err) && !ranOut(b.err) ? 'memory' : 'output', shownOf(a));
          return;
        }
        if (a.status !== b.status) {
          differs(checked, 'status', shownOf(a));
          return;
        }
      }
      if (original.done && original.done.status !== 0) {
        finish({ tried: checked, differs: null, error: 'the program as written could not run ' +
          'the inputs: ' + (original.done.err || 'exit status ' + original.done.status) });
      } else if (mine.done && original.done) {
        if (mine.records.length >= original.records.length) {
          finish({ tried: original.records.length, differs: null });
        } else {
          differs(mine.records.length, ranOut(mine.done.err) ? 'memory' : 'ended', mine.done.err);
        }
      }
    };
    // Mine is given up on where the program as written has answered the input it is at, and
    // mine has been at it for long enough.
    const patience = () => {
      const at = mine.records.length;
      if (mine.done || at >= original.records.length) return;
      const since = (list, i, from) => (i > 0 ? list[i - 1] : from);
      const took = original.at[at] - since(original.at, at, original.started);
      const waited = performance.now() - since(mine.at, at, mine.started);
      if (waited > Math.max(COMPARE_PATIENCE, 3 * took) + (at === 0 ? took : 0)) {
        differs(at, 'time', null);
      }
    };
    comparing = { token, finish };
    for (const side of sides) {
      const version = side === mine;
      side.run = comparisonRun(program, version ? versionScript(program, 'stepsUrl') : undefined,
        version ? versionEnv(program) : {}, (record) => {
          side.records.push(record);
          side.at.push(performance.now());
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
  if (comparing) comparing.finish({ tried: 0, differs: null, stopped: true });
}

// Bytes as the page shows them: in quotes, with what is not a whole printable character escaped.
function shownBytes(bytes) {
  return `"${drawShownText(bytes)}"`;
}

let lastDifference = null; // { program, differs } of the last comparison on show

function setCompareResult(text) {
  document.getElementById('compare-result').textContent = text;
}

// The words of RESULT, for PROGRAM.
function resultWords(program, result) {
  if (result.stopped) return 'The comparison was stopped.';
  if (result.error) return 'The comparison could not be made: ' + result.error + '.';
  const seconds = `(${result.seconds.toFixed(1)} s)`;
  if (result.differs === null) {
    return `All ${result.tried.toLocaleString('en')} inputs give the same result as the ` +
      `program as written ${seconds}: ${COMPARED_INPUTS[program]}. A check on small inputs is ` +
      'not a proof: a version can agree on every one of them and still go wrong on another.';
  }
  const { input, mine, original, why, status } = result.differs;
  const where = `Your version and the program as written part at input ` +
    `${result.tried.toLocaleString('en')}, the first where they differ in the order of size ` +
    `${seconds}: ${shownBytes(input)}.`;
  if (why === 'time') {
    return `${where} Your version gave no result within ${COMPARE_PATIENCE / 1000} s and was ` +
      `stopped: it may never end on this input. The program as written writes ` +
      `${shownBytes(original)}.`;
  }
  if (why === 'memory') {
    return `${where} Your version ran out of memory there (a step build may take ` +
      `${STEP_MEMORY}) and wrote ${shownBytes(mine)}; the program as written writes ` +
      `${shownBytes(original)}.`;
  }
  if (why === 'ended') {
    return `${where} Your version ended the whole run there` +
      (mine ? `, and wrote ${shownBytes(mine.trim())}` : '') + '. The program as written writes ' +
      `${shownBytes(original)}.`;
  }
  if (why === 'status') {
    return `${where} Both write ${shownBytes(original)}, but your version ends with exit ` +
      `status ${status.mine} and the program as written with ${status.original}.`;
  }
  return `${where} Your version writes ${shownBytes(mine)}; the program as written writes ` +
    `${shownBytes(original)}.`;
}

// Compares the version on show and tells the result; Step both then steps through the input
// where they part.
async function compareShown() {
  const program = currentProgramName();
  const button = document.getElementById('compare-step');
  button.hidden = true;
  lastDifference = null;
  setCompareResult('Comparing your version with the program as written on ' +
    `${COMPARED_INPUTS[program]}…`);
  const result = await compareWithOriginal(program);
  if (program !== currentProgramName()) return result;
  setCompareResult(resultWords(program, result));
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
  // The editor keeps the mistake, for the learner to open, and the focus stays where it was.
  const focused = document.activeElement;
  openEditor(program);
  setEditorText(source);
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

// For the page's tests: the comparison of the version on show, as { tried, differs }, and a
// common mistake chosen, by its id, as its button chooses it.
window.compare = () => compareShown().then(({ tried, differs }) => ({ tried, differs }));
window.chooseMistake = (id) => tryMistake(currentProgramName(), id, false);
