// The step view: a run of the chosen program's instrumented build (PROGRAM-steps.js, see
// steps/instrument.py) on the learner's input, or on its built-in data, and every state its
// operation held, one step at a time: the cells coloured by their part (draw.js), the variables,
// a line that says what happens, and the line in the source pane. A run of more steps than the
// view keeps is run twice, once to count them and keep the first ones, and once, started soon
// after on another core, to keep the last ones. Beside a version's run, the view can show the
// program as written on the same input (compare.js), step for step, one set of controls for both.
'use strict';

const READS_INPUT = new Set(['rem-dups', 'last-occur', 'factorial-digits', 'name-echo']);
// The programs whose built-in data the learner may change in the view, what the box for it
// says, and how its text becomes the run: left-rotate's and max-even-odd's operations are run by
// their step builds on the array typed (STEPS_DATA), and vector-grid's and string-walk's take
// main's variables from the environment (steps::given).
const DATA_LIMIT = 1000;
const DATA_VIEWS = {
  'left-rotate': { label: 'The array: the built-in one, or another of up to 1000 whole numbers',
    read: arrayData },
  'max-even-odd': { label: 'The array: the built-in one, or another of up to 1000 whole numbers',
    read: arrayData },
  'vector-grid': { label: 'Rows and columns: the built-in 3 2, or others from 0 to 20 each',
    read: gridData },
  'string-walk': { label: 'The text: the built-in one, or another of up to 1000 characters',
    read: textData },
};
// A run of up to this many steps is shown whole; a longer one by its first and last halves.
const STEPS_KEPT = 400;
// The programs whose operation promises its result for sorted input only, and that operation.
const SORTED_INPUT = new Map([['rem-dups', 'remDups'], ['last-occur', 'lastOccur']]);
const STEP_INPUT_LIMIT = 32 << 20;
const decoderOfSteps = new TextDecoder();

let stepWorkers = new Set(); // { worker, stop } of each step run that goes on
// The data built into the program on show, as the view reads it, for a program that has some.
let builtInData = null;
let stepToken = 0; // a step run's answers count only while it is the latest
let shown = null; // { program, total, steps }
let beside = null; // the same of the program as written, beside a version's run, or null
let parted = null; // the position in shown.steps of the first step where the two part, or null
let stepAt = 0;
let playing = null;

function byId(id) {
  return document.getElementById(id);
}

// Runs the step build of PROGRAM on INPUT, keeping the steps that KEEP names (steps/steps.hpp),
// and calls PROGRESS with the count of steps so far as the run goes; PACE and TAILFROM are shared
// memory, as worker.js says. The version on show runs, or with ORIGINAL the program as written;
// with CUT the run ends at its first count of steps, for a version that may never end.
function runStepBuild(program, input, keep, given, progress, pace, tailFrom = undefined,
  { original = false, cut = false } = {}) {
  const env = original ? {} : { ...versionEnv(program) };
  if (DATA_VIEWS[program]?.read === arrayData) env.STEPS_DATA = '1';
  if (cut) env.STEPS_LIMIT = '0';
  return new Promise((done, failed) => {
    const worker = new Worker(BUILD_BASE + 'worker.js');
    const running = { worker, stop: new Int32Array(new SharedArrayBuffer(8)) };
    stepWorkers.add(running);
    checkBuild();
    worker.onmessage = (event) => {
      if (event.data.type === 'progress') progress(event.data.steps);
      if (event.data.type !== 'exit') return;
      worker.terminate();
      stepWorkers.delete(running);
      if (event.data.steps === null) {
        failed(new Error('the run recorded no steps (exit status ' + event.data.status + ')' +
          (event.data.err ? ': ' + event.data.err.trim() : '')));
      } else {
        done({ ...JSON.parse(event.data.steps), err: event.data.err });
      }
    };
    worker.onerror = (event) => failed(new Error(event.message));
    worker.postMessage({ program: program + '-steps', input, keep, arguments: [], given,
      stop: running.stop, pace, tailFrom, env,
      script: original ? undefined : versionScript(program, 'stepsUrl') });
  });
}

function setStepStatus(text) {
  byId('step-status').textContent = text;
}

// The step that the next run opens at, counted from 1, as a link asks.
let linkedStep = 1;
function stepAtFromLink(step) {
  linkedStep = step;
}

// The address of the view on show: the program, the text its steps were run on and the step,
// so that copying the address, or loading it again, brings back the same view.
function addressOfStep() {
  const query = new URLSearchParams();
  if (shown) {
    query.set('input', shown.text);
    query.set('step', String(stepAt + 1));
  }
  // The learner's version, where it is short enough for a link (edit.js).
  const edited = versionLink(shown?.program ?? currentProgramName());
  if (edited) query.set('edit', edited);
  const search = query.toString();
  return location.pathname + (search ? '?' + search : '') + location.hash;
}

// Runs the step build of PROGRAM on INPUT (bytes), with main's variables GIVEN, and shows the
// steps; with BESIDE, the program as written's steps beside them, and with CUT, the version's
// run is cut at its first count of steps.
function stepThrough(program, input, given = {}, text = '',
  { beside: both = false, cut = false } = {}) {
  // Whether this run is on other data than the program's own, which the terminal runs.
  const ownData = builtInData === null || (decoderOfSteps.decode(input) === builtInData.input &&
    JSON.stringify(given) === JSON.stringify(builtInData.given));
  stopStepping();
  pause();
  byId('step-stop').hidden = false;
  const token = ++stepToken;
  const finish = (recorded, written) => {
    endClock();
    byId('step-stop').hidden = true;
    const steps = recorded.steps.map(drawRecordedStep);
    const sortedness = SORTED_INPUT.has(program) ? drawSortedness(steps) : { sorted: true };
    shown = { program, total: recorded.total, steps, sorted: sortedness.sorted, given, text };
    beside = written ? { program, total: written.total, steps: written.steps.map(drawRecordedStep),
      sorted: sortedness.sorted, given, text } : null;
    parted = beside ? firstParting(shown, beside) : null;
    stepAt = Math.max(0, Math.min(steps.length - 1, parted ?? linkedStep - 1));
    linkedStep = 1;
    byId('step-slider').max = String(Math.max(0, steps.length - 1));
    // The program's own line, where it refused the input.
    const said = (recorded.err || '').trim();
    const notes = [recorded.total === 0 ?
      (said ? 'The program ended before its operation ran, so there are no steps. It wrote: ' +
        said : 'The program ended before its operation ran, so there are no steps.') :
      steps.length < recorded.total ?
      `This run takes ${recorded.total.toLocaleString('en')} steps, too many to keep: the ` +
      `view shows the first ${recorded.head} and the last ` +
      `${(recorded.total - recorded.tailFrom).toLocaleString('en')}.` :
      `All ${recorded.total} steps of the run.`];
    if (recorded.cut) {
      notes.push(`Your version did not end on this input: its run was stopped after ` +
        `${recorded.total.toLocaleString('en')} steps.`);
    }
    if (beside) notes.push(besideWords());
    if (!ownData) {
      notes.push('These are the steps of the data typed here; the terminal runs the program ' +
        'on its own, built-in data.');
    }
    if (sortedness.sorted === false) {
      notes.push(`The input is not sorted: position ${sortedness.at} holds ` +
        `${sortedness.values[0]}, more than the ${sortedness.values[1]} after it. ` +
        `${SORTED_INPUT.get(program)} promises its result for sorted input only; the steps ` +
        'show what its code does with this one.');
    }
    const uncounted = steps.find((step) => step.array === null && step.variables.count > 1000);
    if (uncounted) {
      notes.push(`The array has ${uncounted.variables.count.toLocaleString('en')} values, more ` +
        'than the 1,000 whose cells a step records: its cells are not drawn, and nothing is ' +
        'told that would take their values.');
    }
    byId('step-note').textContent = notes.join(' ');
    setStepStatus('');
    showStep();
  };
  // How far the run has got, and for how long, told as it goes.
  const started = performance.now();
  let counted = 0;
  let again = null; // the steps of the whole run, while it runs again for its last ones
  const tell = () => {
    if (token !== stepToken) return;
    const seconds = Math.floor((performance.now() - started) / 1000);
    setStepStatus(again === null ?
      `Stepping through the run: ${counted.toLocaleString('en')} steps so far, ${seconds} s.` :
      `Stepping through the run again for its last ${STEPS_KEPT / 2} steps: ` +
      `${counted.toLocaleString('en')} of ${again.toLocaleString('en')} steps, ${seconds} s.`);
  };
  const progress = (steps) => {
    counted = steps;
    tell();
  };
  stepClock = setInterval(tell, 1000);
  tell();
  // A run of up to STEPS_KEPT steps is kept whole by its one run. A longer one runs again, to
  // keep its last steps: counting costs a step far less than recording it in a ring would. The
  // second run starts once the first has counted 2^22 steps, on another core, keeps a little
  // behind it, and learns where its tail starts from the first once it has counted them all, so
  // the two take little more time than one; where it has not learnt in time, it runs again after
  // the first.
  const half = STEPS_KEPT / 2;
  const pace = new BigInt64Array(new SharedArrayBuffer(8));
  const options = { cut };
  // The program as written, beside a version: its first steps, as many as the view keeps.
  const written = both ? runStepBuild(program, input, { head: STEPS_KEPT, tailFrom: -1, tail: 0 },
    given, () => {}, new BigInt64Array(new SharedArrayBuffer(8)), undefined, { original: true }) :
    Promise.resolve(null);
  let second = null;
  const startSecond = () => {
    const tailFrom = new BigInt64Array(new SharedArrayBuffer(8));
    tailFrom[0] = -1n;
    const counting = (steps) => {
      if (again !== null) progress(steps);
    };
    second = { tailFrom, run: runStepBuild(program, input, { head: 0, tailFrom: -1, tail: half },
      given, counting, pace, tailFrom, options) };
  };
  runStepBuild(program, input, { head: STEPS_KEPT, tailFrom: -1, tail: 0 }, given, (steps) => {
    progress(steps);
    if (second === null && token === stepToken) startSecond();
  }, pace, undefined, options).then((first) => {
    if (token !== stepToken) return null;
    if (first.total <= STEPS_KEPT) return first;
    again = first.total;
    counted = 0;
    tell();
    const from = first.total - half;
    const joined = (last) => ({ ...first, head: half, tailFrom: from,
      steps: [...first.steps.slice(0, half), ...last.steps] });
    const afterwards = () => runStepBuild(program, input, { head: 0, tailFrom: from, tail: half },
      given, progress, pace, undefined, options).then(joined);
    if (second === null) return afterwards();
    Atomics.store(second.tailFrom, 0, BigInt(from));
    return second.run.then((last) => (token === stepToken && last.total === first.total &&
      last.tailFrom === from && last.steps.length === half ? joined(last) : afterwards()));
  }).then((recorded) => Promise.all([recorded, written])).then(([recorded, original]) => {
    if (recorded && token === stepToken) finish(recorded, original);
  }, (error) => {
    if (token !== stepToken) return;
    stopStepping();
    byId('step-stop').hidden = true;
    setStepStatus('The steps could not be recorded: ' + error.message);
  });
}

// The timer that tells a run's progress each second.
let stepClock = null;
function endClock() {
  if (stepClock !== null) clearInterval(stepClock);
  stepClock = null;
}

function stopStepping() {
  stepToken += 1;
  endClock();
  if (stepWorkers.size > 0) {
    // A run stops at its next count of steps, within milliseconds, and frees its core there;
    // terminate() alone leaves it running for seconds.
    for (const { worker, stop } of stepWorkers) {
      Atomics.store(stop, 0, 1);
      worker.terminate();
    }
    stepWorkers = new Set();
    setStepStatus('Stopped.');
  }
  byId('step-stop').hidden = true;
}

// A recorded value as the view shows it. A text's bytes are shown as the program holds them: a
// byte that is no whole character as its hex value, as in the programs' diagnostics.
function shownValue(value) {
  if (typeof value === 'string') return `"${drawShownText(value)}"`;
  if (Array.isArray(value)) return JSON.stringify(drawValue(value));
  return String(value);
}

// What the step does, in a line: the line of source it is about to run, what it decides where
// the technique shows, and what changed since the step before.
function explain(step, before, run = shown, lines = sourceLines) {
  const code = (lines[step.line - 1] || '').trim();
  const parts = [`Line ${step.line}, in ${step.function}: ${code}`];
  // A line that sets a variable which this run was given: the value it ran with instead.
  for (const [name, value] of Object.entries(run?.given ?? {})) {
    if (new RegExp(`\\b${name}\\s*=`).test(code)) {
      parts[0] += ` (this run gives ${name} ${shownValue(name === 'text' ?
        drawBytesOf(value) : Number(value))} in its place)`;
    }
  }
  const decided = run && drawDecision(run.program, code, step, run.sorted);
  if (decided) parts.push(decided);
  if (before && before.function === step.function) {
    const changes = [];
    for (const [name, value] of Object.entries(step.recorded)) {
      const old = before.recorded[name];
      if (old === undefined) changes.push(`${name} = ${shownValue(value)}`);
      else if (JSON.stringify(old) !== JSON.stringify(value)) {
        changes.push(`${name}: ${shownValue(old)} → ${shownValue(value)}`);
      }
    }
    if (JSON.stringify(before.array) !== JSON.stringify(step.array) && step.array !== null) {
      changes.push('the cells changed');
    }
    if (changes.length) parts.push('since the step before: ' + changes.join(', '));
  } else if (before) {
    parts.push(`from ${before.function} into ${step.function}`);
  }
  return parts.join(' — ');
}

// Empties what a step shows, for a program just chosen or a run without steps, in the panel
// whose elements' ids start with PANEL.
function clearStep(panel = 'step-') {
  byId(panel + 'picture').innerHTML = '';
  byId(panel + 'picture').hidden = true;
  byId(panel + 'legend').textContent = '';
  byId(panel + 'legend').hidden = true;
  byId(panel + 'excerpt').textContent = '';
  byId(panel + 'excerpt').hidden = true;
  byId(panel + 'variables').tBodies[0].textContent = '';
  byId(panel + 'explain').textContent = '';
  byId(panel + 'position').textContent = '';
  if (panel === 'step-') {
    byId('step-beside').hidden = true;
    byId('step-to-parting').hidden = true;
  }
}

// The source lines of the program as written, which the panel beside a version quotes.
function writtenLines() {
  return writtenSource.split('\n');
}

// The position in A's steps of the first step where the states of runs A and B part: another
// line, other values, another outcome of a test, or the end of one run; null where the steps
// kept agree.
function firstParting(a, b) {
  const byIndex = new Map(b.steps.map((step) => [step.index, step]));
  const same = (x, y) => x.line === y.line && x.function === y.function && x.holds === y.holds &&
    JSON.stringify(x.variables) === JSON.stringify(y.variables) &&
    JSON.stringify(x.array) === JSON.stringify(y.array);
  for (let at = 0; at < a.steps.length; at += 1) {
    const other = byIndex.get(a.steps[at].index);
    if (other === undefined) {
      if (a.steps[at].index < b.total) continue; // not kept of B
      return at;
    }
    if (!same(a.steps[at], other)) return at;
  }
  return a.total < b.total ? a.steps.length - 1 : null;
}

function besideWords() {
  const count = (run) => run.total.toLocaleString('en');
  const parting = parted === null ? 'The two runs agree at every step kept: they part in what a ' +
    'line computes that no step holds, such as a value returned.' :
    `They part at step ${(shown.steps[parted].index + 1).toLocaleString('en')}, which the view ` +
    'opens at.';
  const lined = shown.total === beside.total ? '' : ` Your version takes ${count(shown)} steps ` +
    `and the program as written ${count(beside)}: the steps are lined up by the order in which ` +
    'they ran, step 1 beside step 1, so after they part a step may stand beside one of other ' +
    'code.';
  return 'Beside your version\'s run, the program as written on the same input. ' + parting + lined;
}

// Shows STEP of RUN, BEFORE the step before it, in the panel whose ids start with PANEL, its
// lines quoted from LINES.
function showStepIn(panel, run, step, before, lines) {
  const gap = before && step.index !== before.index + 1;
  const position =
    `Step ${(step.index + 1).toLocaleString('en')} of ${run.total.toLocaleString('en')}`;
  byId(panel + 'position').textContent = position +
    (gap ? ` (steps ${(before.index + 2).toLocaleString('en')} to ` +
      `${step.index.toLocaleString('en')} are not shown)` : '');
  const picture = byId(panel + 'picture');
  picture.innerHTML = drawStep(run.program, step);
  const described = drawDescription(run.program, step);
  picture.setAttribute('aria-label', described || 'No cells at this step');
  picture.hidden = picture.innerHTML === '';
  showLegend(panel, run, step);
  const body = byId(panel + 'variables').tBodies[0];
  body.textContent = '';
  const recorded = step.recorded;
  for (const [name, value] of Object.entries(recorded)) {
    const row = body.insertRow();
    row.insertCell().textContent = name;
    // name-echo's piece is a buffer, of which the line read is its first `length` bytes.
    const held = run.program === 'name-echo' && name === 'piece' &&
      Number.isInteger(recorded.length) ? value.slice(0, Math.max(0, recorded.length)) : value;
    row.insertCell().textContent = shownValue(held);
  }
  byId(panel + 'explain').textContent = explain(step, gap ? null : before, run, lines);
  showExcerpt(panel, step.line, lines);
  return position;
}

function showStep() {
  if (!shown || shown.steps.length === 0) {
    clearStep();
    return;
  }
  const step = shown.steps[stepAt];
  const before = stepAt > 0 ? shown.steps[stepAt - 1] : null;
  const position = showStepIn('step-', shown, step, before, sourceLines);
  const atParting = parted !== null && stepAt === parted;
  byId('step-slider').value = String(stepAt);
  byId('step-slider').setAttribute('aria-valuetext', position +
    (atParting ? ', the first step where the two runs part' : ''));
  if (atParting) byId('step-position').textContent += ': the first step where the two runs part';
  showBeside(step);
  highlightLine(step.line);
  history.replaceState(null, '', addressOfStep());
}

// The program as written's step beside the version's STEP: the one of the same index.
function showBeside(step) {
  byId('step-beside').hidden = beside === null;
  byId('mine-title').hidden = beside === null;
  byId('step-to-parting').hidden = parted === null;
  byId('step-view').classList.toggle('beside', beside !== null);
  byId('step-view').classList.toggle('parted', parted !== null && stepAt === parted);
  if (beside === null) return;
  const at = beside.steps.findIndex((other) => other.index === step.index);
  if (at < 0) {
    clearStep('original-');
    byId('original-position').textContent = step.index >= beside.total ?
      `The program as written has ended: its run takes ${beside.total.toLocaleString('en')} ` +
      'steps.' : 'This step of the program as written is not kept.';
    return;
  }
  showStepIn('original-', beside, beside.steps[at], at > 0 ? beside.steps[at - 1] : null,
    writtenLines());
}

// The lines of the source around LINE, the one about to run, marked, in the step view itself,
// so that the line is in sight with the state and the controls on any screen.
const EXCERPT_AROUND = 2;
function showExcerpt(panel, line, lines) {
  const excerpt = byId(panel + 'excerpt');
  excerpt.textContent = '';
  if (lines.length === 0) {
    excerpt.hidden = true;
    return;
  }
  const first = Math.max(1, line - EXCERPT_AROUND);
  const last = Math.min(lines.length, line + EXCERPT_AROUND);
  const width = String(last).length;
  for (let at = first; at <= last; at += 1) {
    const row = document.createElement('span');
    // The lines two away are left out on a phone's narrow screen (see style.css).
    row.className = at === line ? 'line current' : Math.abs(at - line) > 1 ? 'line far' : 'line';
    if (at === line) row.setAttribute('aria-current', 'step');
    row.textContent = `${String(at).padStart(width)}  ${lines[at - 1]}\n`;
    excerpt.appendChild(row);
  }
  excerpt.hidden = false;
}

// The legend of the picture on show: each colour in it and what it means, and the names under
// the cells.
function showLegend(panel, run, step) {
  const legend = byId(panel + 'legend');
  legend.textContent = '';
  const { roles, marks, aside } = drawRoles(run.program, step);
  const used = new Set([...roles, ...aside.map((held) => held.role)]);
  for (const role of Object.keys(DRAW_COLOURS)) {
    if (role === 'plain' || !used.has(role)) continue;
    const item = document.createElement('li');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = DRAW_COLOURS[role];
    item.append(swatch, DRAW_WORDS[role]);
    legend.appendChild(item);
  }
  const names = [...new Set(marks.map(([name]) => name))];
  if (names.length > 0) {
    const item = document.createElement('li');
    item.textContent = `the names under the cells: the positions that ${names.join(' and ')} ` +
      (names.length > 1 ? 'hold' : 'holds');
    legend.appendChild(item);
  }
  legend.hidden = legend.childElementCount === 0 || byId(panel + 'picture').hidden;
}

function goTo(at) {
  if (!shown) return;
  stepAt = Math.max(0, Math.min(shown.steps.length - 1, at));
  showStep();
}

function pause() {
  if (playing !== null) clearInterval(playing);
  playing = null;
  const play = byId('step-play');
  play.textContent = 'Play';
  play.setAttribute('aria-pressed', 'false');
}

function play() {
  if (!shown) return;
  if (playing !== null) {
    pause();
    return;
  }
  if (stepAt === shown.steps.length - 1) goTo(0);
  const button = byId('step-play');
  button.textContent = 'Pause';
  button.setAttribute('aria-pressed', 'true');
  playing = setInterval(() => {
    if (stepAt >= shown.steps.length - 1) pause();
    else goTo(stepAt + 1);
  }, 600);
}

// Sets the view up for PROGRAM, with its example input when it reads any, or its built-in array
// when the view may change it.
function prepareSteps(program, example) {
  stopStepping();
  pause();
  shown = null;
  beside = null;
  parted = null;
  clearStep();
  byId('step-note').textContent = '';
  setStepStatus('');
  const reads = READS_INPUT.has(program);
  byId('step-from-run').hidden = !reads;
  byId('step-input-label').textContent = reads ? 'Input, as typed at the console' :
    DATA_VIEWS[program].label;
  if (example !== undefined) byId('step-input').value = example;
  builtInData = DATA_VIEWS[program] ? DATA_VIEWS[program].read(example) : null;
}

// What each box of data becomes: { input, given } for the run, or { why } it cannot be one.
function arrayData(text) {
  const words = text.trim() === '' ? [] : text.trim().split(/\s+/);
  if (words.length > DATA_LIMIT) {
    return { why: `The array has ${words.length} values; the view takes up to ${DATA_LIMIT}.` };
  }
  for (const word of words) {
    if (!/^[-+]?\d+$/.test(word) || Number(word) < -2147483648 || Number(word) > 2147483647) {
      return {
        why: `"${word.slice(0, 40)}" is not a whole number from -2147483648 to 2147483647.`,
      };
    }
  }
  return { input: words.join(' '), given: {} };
}

function gridData(text) {
  const words = text.trim().split(/\s+/);
  if (words.length !== 2 || !words.every((w) => /^\d{1,2}$/.test(w) && Number(w) <= 20)) {
    return { why: 'The grid needs two whole numbers from 0 to 20: rows, then columns.' };
  }
  return { input: '', given: { rowCount: words[0], columnCount: words[1] } };
}

function textData(text) {
  if (text.includes('\0')) return { why: 'The text cannot hold a NUL character.' };
  const length = [...text].length;
  if (length > DATA_LIMIT) {
    return { why: `The text has ${length} characters; the view takes up to ${DATA_LIMIT}.` };
  }
  return { input: '', given: { text } };
}

// The steps on show, as the browser test reads them: { line, variables, array } each, and
// { test, holds } for a test of a loop's condition; originalSteps() gives those of the program
// as written beside a version's, and parting() the position of the first step where they part.
function stepsOf(run) {
  return run ? run.steps.map((s) => ({
    line: s.line, variables: s.variables, array: drawValue(s.array),
    ...(s.test !== undefined ? { test: s.test, holds: s.holds } : {}),
  })) : [];
}
window.steps = () => stepsOf(shown);
window.originalSteps = () => stepsOf(beside);
window.parting = () => parted;

function setUpSteps(currentProgram, lastRunInput) {
  byId('step-run').onclick = () => {
    const program = currentProgram();
    let text = READS_INPUT.has(program) ? byId('step-input').value : '';
    let given = {};
    if (DATA_VIEWS[program]) {
      const data = DATA_VIEWS[program].read(byId('step-input').value);
      if (data.why) {
        setStepStatus(data.why);
        return;
      }
      ({ input: text, given } = data);
    }
    const input = new TextEncoder().encode(text);
    if (input.length > STEP_INPUT_LIMIT) {
      setStepStatus('The input is over 32 MiB; the view steps through a smaller one.');
      return;
    }
    stepThrough(program, input, given, byId('step-input').value);
  };
  byId('step-from-run').onclick = () => {
    const input = lastRunInput();
    if (input === null) {
      setStepStatus("The terminal's last input was over 32 MiB, more than the view takes.");
      return;
    }
    setStepStatus('');
    byId('step-input').value = decoderOfSteps.decode(input);
  };
  byId('step-stop').onclick = stopStepping;
  byId('step-to-parting').onclick = () => {
    pause();
    goTo(parted ?? stepAt);
  };
  byId('step-first').onclick = () => goTo(0);
  byId('step-previous').onclick = () => goTo(stepAt - 1);
  byId('step-next').onclick = () => goTo(stepAt + 1);
  byId('step-last').onclick = () => goTo(shown ? shown.steps.length - 1 : 0);
  byId('step-play').onclick = play;
  // The address of the page is the step's, which showStep keeps there.
  byId('step-copy-link').onclick = () => {
    const link = location.href;
    const without = versionTooLong(currentProgramName()) ? ' It brings the program as written: ' +
      'your version is too long for a link.' : '';
    navigator.clipboard.writeText(link).then(() => setStepStatus('The link to this step is ' +
      'copied.' + without), () => setStepStatus('The link could not be copied; it is the ' +
      'address of this page: ' + link + without));
  };
  byId('step-slider').oninput = (event) => {
    pause();
    goTo(Number(event.target.value));
  };
}
