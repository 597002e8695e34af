// A step run: the chosen program's instrumented build (PROGRAM-steps.js, see steps/instrument.py)
// run in a worker on the learner's input, or on its built-in data, keeping the steps that the
// view shows. A run of more steps than the view keeps is run twice, once to count them and keep
// the first ones, and once, started soon after on another core, to keep the last ones.
'use strict';

// A run of up to this many steps is shown whole; a longer one by its first and last halves.
const STEPS_KEPT = 400;
// The programs whose operation promises its result for sorted input only, and that operation.
const SORTED_INPUT = new Map([['rem-dups', 'remDups'], ['last-occur', 'lastOccur']]);
const decoderOfSteps = new TextDecoder();

let stepWorkers = new Set(); // { worker, stop } of each step run that goes on
let stepToken = 0; // a step run's answers count only while it is the latest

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
      wasm: original ? undefined : versionBuild(program, 'steps').wasm });
  });
}

// The step that the next run opens at, counted from 1, as a link asks, and whether the view
// comes into sight then: for a link that names a step, as Copy link's do, and not for one
// that only brings an input, as the guide's do, which the terminal runs too.
let linkedStep = 1;
let linkedInSight = true;
function stepAtFromLink(step) {
  linkedStep = step;
  linkedInSight = new URLSearchParams(location.search).has('step');
}

// Runs the step build of PROGRAM on INPUT (bytes), with main's variables GIVEN, and shows the
// steps; with BESIDE, the program as written's steps beside them, and with CUT, the version's
// run is cut at its first count of steps.
function stepThrough(program, input, given = {}, text = '',
  { beside: both = false, cut = false } = {}) {
  const refused = stepsRefusedOf(program);
  if (refused) {
    stopStepping();
    prepareSteps(program);
    setStepStatus(refused.text[0].toUpperCase() + refused.text.slice(1) + '. The terminal runs ' +
      `${versionName()} all the same, and Show the program as written steps the program.`);
    return;
  }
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
    const inSight = linkedInSight && steps.length > 0;
    linkedStep = 1;
    linkedInSight = true;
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
      notes.push(`${versionName(true)} did not end on this input: its run was stopped after ` +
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
    if (inSight) bringStepsIntoSight();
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
