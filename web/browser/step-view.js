// The step view: every state that the operation of a run of the chosen program held (its run is
// step-run.js's), one step at a time: the cells coloured by their part (draw.js), the variables,
// a line that says what happens (step-explain.js), and the line in the source pane; the box of
// the input or data it runs on, and the controls. Beside a version's run, the view can show the
// program as written on the same input, step for step, one set of controls for both
// (step-both.js).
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
const STEP_INPUT_LIMIT = 32 << 20;
// The data built into the program on show, as the view reads it, for a program that has some.
let builtInData = null;
let shown = null; // { program, total, steps }
let stepAt = 0;
let playing = null;

function byId(id) {
  return document.getElementById(id);
}

function setStepStatus(text) {
  byId('step-status').textContent = text;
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
    byId('step-slider').max = '0';
    byId('step-slider').value = '0';
    byId('step-slider').removeAttribute('aria-valuetext');
    // Nor is the view laid out for two runs, or marked where they part.
    byId('mine-title').hidden = true;
    byId('step-view').classList.remove('beside', 'parted');
    clearStep('original-');
  }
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

// Once a run's steps are on show: where the view from its controls to the end of its runs is
// not all on the screen, the page is scrolled to put the controls at its top, from where the
// marked line, the state and the controls of a step fit a laptop's screen and a phone's, in
// Step both too. Stepping on leaves the page where it is.
function bringStepsIntoSight() {
  const controls = byId('step-controls');
  const top = controls.getBoundingClientRect().top;
  if (top >= 0 && byId('step-runs').getBoundingClientRect().bottom <= window.innerHeight) return;
  controls.scrollIntoView({ block: 'start' });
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
// { test, holds } for a test of a loop's condition.
function stepsOf(run) {
  return run ? run.steps.map((s) => ({
    line: s.line, variables: s.variables, array: drawValue(s.array),
    ...(s.test !== undefined ? { test: s.test, holds: s.holds } : {}),
  })) : [];
}
window.steps = () => stepsOf(shown);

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
    const program = currentProgramName();
    const without = (versionTooLong(program) ? ' It brings the program as written: your version ' +
      'is too long for a link.' : '') + (editNotRun(program) ? ' Your edit is not in it, as it ' +
      'has not been run: Run my version, then Copy link.' : '');
    navigator.clipboard.writeText(link).then(() => setStepStatus('The link to this step is ' +
      'copied.' + without), () => setStepStatus('The link could not be copied; it is the ' +
      'address of this page: ' + link + without));
  };
  byId('step-slider').oninput = (event) => {
    pause();
    goTo(Number(event.target.value));
  };
}
