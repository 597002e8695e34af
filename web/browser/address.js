// The page's address: an input that a link brings (index.html?input=...&step=N#PROGRAM, from
// the guide or from the view's Copy link): typed into the terminal, as a paste, when the program
// reads input, and stepped through, at step N. The link is anyone's to make, so the input is
// only ever typed, without the terminal's controls, a long one is cut short, and one whose run
// would be long is left for the learner to start.
'use strict';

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

// The address the page was opened at.
const LINK_QUERY = new URLSearchParams(location.search);

// As the page starts: a link's input, but that of a link's version, which edit.js runs once the
// version is on show.
function tryInput() {
  if (!LINK_QUERY.has('edit')) tryLinkInput();
}

function tryLinkInput() {
  const query = LINK_QUERY;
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
