// Step both: beside a version's run, the program as written on the same input (compare.js starts
// it), lined up step for step, and the first step where the two part, which the view opens at.
'use strict';

let beside = null; // the same of the program as written, beside a version's run, or null
let parted = null; // the position in shown.steps of the first step where the two part, or null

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

// For the browser test: the steps of the program as written beside a version's, as steps()
// gives a run's, and the position of the first step where the two part.
window.originalSteps = () => stepsOf(beside);
window.parting = () => parted;
