// The step view: a run of the chosen program's instrumented build (PROGRAM-steps.js, see
// steps/instrument.py) on the learner's input, or on its built-in data, and every state its
// operation held, one step at a time: the cells coloured by their part (draw.js), the variables,
// a line that says what happens, and the line in the source pane. A run of more steps than the
// view keeps is run twice, once to count them and keep the first ones, and once, started soon
// after on another core, to keep the last ones.
'use strict';

const READS_INPUT = new Set(['rem-dups', 'last-occur', 'factorial-digits', 'name-echo']);
// The programs whose built-in data the learner may change in the view, what the box for it
// says, and how its text becomes the run: left-rotate's and max-even-odd's operations are run by
// array-data-steps.js on the array typed, and vector-grid's and string-walk's instrumented
// builds take main's variables from the environment (steps::given).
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
let stepAt = 0;
let playing = null;

function byId(id) {
  return document.getElementById(id);
}

// Runs the step build of PROGRAM on INPUT, keeping the steps that KEEP names (steps/steps.hpp),
// and calls PROGRESS with the count of steps so far as the run goes; PACE and TAILFROM are shared
// memory, as worker.js says.
function runStepBuild(program, input, keep, given, progress, pace, tailFrom = undefined) {
  // A learner's version is its own step build, which runs its built-in data.
  const build = DATA_VIEWS[program]?.read === arrayData && !versionScript(program, 'stepsUrl') ?
    'array-data-steps' : program + '-steps';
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
    worker.postMessage({ program: build, input, keep, arguments: [program], given,
      stop: running.stop, pace, tailFrom, script: versionScript(program, 'stepsUrl') });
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
// steps.
function stepThrough(program, input, given = {}, text = '') {
  // Whether this run is on other data than the program's own, which the terminal runs.
  const ownData = builtInData === null || (decoderOfSteps.decode(input) === builtInData.input &&
    JSON.stringify(given) === JSON.stringify(builtInData.given));
  stopStepping();
  pause();
  byId('step-stop').hidden = false;
  const token = ++stepToken;
  const finish = (recorded) => {
    endClock();
    byId('step-stop').hidden = true;
    const steps = recorded.steps.map(drawRecordedStep);
    const sortedness = SORTED_INPUT.has(program) ? drawSortedness(steps) : { sorted: true };
    shown = { program, total: recorded.total, steps, sorted: sortedness.sorted, given, text };
    stepAt = Math.max(0, Math.min(steps.length - 1, linkedStep - 1));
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
  let second = null;
  const startSecond = () => {
    const tailFrom = new BigInt64Array(new SharedArrayBuffer(8));
    tailFrom[0] = -1n;
    const counting = (steps) => {
      if (again !== null) progress(steps);
    };
    second = { tailFrom, run: runStepBuild(program, input, { head: 0, tailFrom: -1, tail: half },
      given, counting, pace, tailFrom) };
  };
  runStepBuild(program, input, { head: STEPS_KEPT, tailFrom: -1, tail: 0 }, given, (steps) => {
    progress(steps);
    if (second === null && token === stepToken) startSecond();
  }, pace).then((first) => {
    if (token !== stepToken) return null;
    if (first.total <= STEPS_KEPT) return first;
    again = first.total;
    counted = 0;
    tell();
    const from = first.total - half;
    const joined = (last) => ({ ...first, head: half, tailFrom: from,
      steps: [...first.steps.slice(0, half), ...last.steps] });
    const afterwards = () => runStepBuild(program, input, { head: 0, tailFrom: from, tail: half },
      given, progress, pace).then(joined);
    if (second === null) return afterwards();
    Atomics.store(second.tailFrom, 0, BigInt(from));
    return second.run.then((last) => (token === stepToken && last.total === first.total &&
      last.tailFrom === from && last.steps.length === half ? joined(last) : afterwards()));
  }).then((recorded) => {
    if (recorded && token === stepToken) finish(recorded);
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
function explain(step, before) {
  const code = (sourceLines[step.line - 1] || '').trim();
  const parts = [`Line ${step.line}, in ${step.function}: ${code}`];
  // A line that sets a variable which this run was given: the value it ran with instead.
  for (const [name, value] of Object.entries(shown?.given ?? {})) {
    if (new RegExp(`\\b${name}\\s*=`).test(code)) {
      parts[0] += ` (this run gives ${name} ${shownValue(name === 'text' ?
        drawBytesOf(value) : Number(value))} in its place)`;
    }
  }
  const decided = shown && drawDecision(shown.program, code, step, shown.sorted);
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

// Empties what a step shows, for a program just chosen or a run without steps.
function clearStep() {
  byId('step-picture').innerHTML = '';
  byId('step-picture').hidden = true;
  byId('step-legend').textContent = '';
  byId('step-legend').hidden = true;
  byId('step-excerpt').textContent = '';
  byId('step-excerpt').hidden = true;
  byId('step-variables').tBodies[0].textContent = '';
  byId('step-explain').textContent = '';
  byId('step-position').textContent = '';
}

function showStep() {
  if (!shown || shown.steps.length === 0) {
    clearStep();
    return;
  }
  const step = shown.steps[stepAt];
  const before = stepAt > 0 ? shown.steps[stepAt - 1] : null;
  const gap = before && step.index !== before.index + 1;
  const position =
    `Step ${(step.index + 1).toLocaleString('en')} of ${shown.total.toLocaleString('en')}`;
  byId('step-slider').value = String(stepAt);
  byId('step-slider').setAttribute('aria-valuetext', position);
  byId('step-position').textContent = position +
    (gap ? ` (steps ${(before.index + 2).toLocaleString('en')} to ` +
      `${step.index.toLocaleString('en')} are not shown)` : '');
  const picture = byId('step-picture');
  picture.innerHTML = drawStep(shown.program, step);
  const described = drawDescription(shown.program, step);
  picture.setAttribute('aria-label', described || 'No cells at this step');
  picture.hidden = picture.innerHTML === '';
  showLegend(step);
  const body = byId('step-variables').tBodies[0];
  body.textContent = '';
  const recorded = step.recorded;
  for (const [name, value] of Object.entries(recorded)) {
    const row = body.insertRow();
    row.insertCell().textContent = name;
    // name-echo's piece is a buffer, of which the line read is its first `length` bytes.
    const held = shown.program === 'name-echo' && name === 'piece' &&
      Number.isInteger(recorded.length) ? value.slice(0, Math.max(0, recorded.length)) : value;
    row.insertCell().textContent = shownValue(held);
  }
  byId('step-explain').textContent = explain(step, gap ? null : before);
  showExcerpt(step.line);
  highlightLine(step.line);
  history.replaceState(null, '', addressOfStep());
}

// The lines of the source around LINE, the one about to run, marked, in the step view itself,
// so that the line is in sight with the state and the controls on any screen.
const EXCERPT_AROUND = 2;
function showExcerpt(line) {
  const excerpt = byId('step-excerpt');
  excerpt.textContent = '';
  if (sourceLines.length === 0) {
    excerpt.hidden = true;
    return;
  }
  const first = Math.max(1, line - EXCERPT_AROUND);
  const last = Math.min(sourceLines.length, line + EXCERPT_AROUND);
  const width = String(last).length;
  for (let at = first; at <= last; at += 1) {
    const row = document.createElement('span');
    // The lines two away are left out on a phone's narrow screen (see style.css).
    row.className = at === line ? 'line current' : Math.abs(at - line) > 1 ? 'line far' : 'line';
    if (at === line) row.setAttribute('aria-current', 'step');
    row.textContent = `${String(at).padStart(width)}  ${sourceLines[at - 1]}\n`;
    excerpt.appendChild(row);
  }
  excerpt.hidden = false;
}

// The legend of the picture on show: each colour in it and what it means, and the names under
// the cells.
function showLegend(step) {
  const legend = byId('step-legend');
  legend.textContent = '';
  const { roles, marks, aside } = drawRoles(shown.program, step);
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
  legend.hidden = legend.childElementCount === 0 || byId('step-picture').hidden;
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
// { test, holds } for a test of a loop's condition.
window.steps = () => (shown ? shown.steps.map((s) => ({
  line: s.line, variables: s.variables, array: drawValue(s.array),
  ...(s.test !== undefined ? { test: s.test, holds: s.holds } : {}),
})) : []);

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
      if (DATA_VIEWS[program].read === arrayData && versionScript(program, 'stepsUrl') &&
        data.input !== builtInData.input) {
        setStepStatus('Your version is stepped on its own built-in array only: put that array ' +
          'back, or step the program as written.');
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
