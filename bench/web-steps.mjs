// The step view's time for a long run against the terminal's for the same input, in the page in
// headless Chromium: factorial-digits on one case, 1 N, N = 10^8 by default, best of three each.
//   node bench/web-steps.mjs [N]      (after cmake --workflow --preset web)
// The terminal's time runs from the Enter that hands over the case to the program's end; the
// step view's from its Step through to the steps on show, both as the page sees them. Then, under
// node, the instrumented build alone on the same input: once counting its steps, as the view's
// first run does, and once recording every step into the ring of the last 200, to show why the
// view counts in one run and keeps the last steps in a second rather than run once.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from './page.mjs';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const n = process.argv[2] ?? '100000000';
const input = `1 ${n}\n`;
const repeats = 3;

const { web, address, browser, close } = await openPage(root);
let terminal = Infinity;
let view = Infinity;
let total = 0;
try {
  for (let i = 0; i < repeats; ++i) {
    const tab = await browser.newPage();
    await tab.goto(`${address}?run=${i}#factorial-digits`);
    await tab.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    await tab.locator('.xterm-helper-textarea').focus();
    await tab.keyboard.type(input.trim());
    let start = Date.now();
    await tab.keyboard.press('Enter');
    await tab.waitForFunction(() => window.runState().ended, null, { timeout: 600000, polling: 10 });
    terminal = Math.min(terminal, (Date.now() - start) / 1000);
    await tab.fill('#step-input', input);
    start = Date.now();
    await tab.click('#step-run');
    await tab.waitForFunction(() => window.steps().length > 0 ||
      document.getElementById('step-status').textContent.startsWith('The steps'), null,
    { timeout: 1800000, polling: 10 });
    view = Math.min(view, (Date.now() - start) / 1000);
    const note = await tab.locator('#step-note').textContent();
    total = Number(/takes ([\d,]+) steps/.exec(note)?.[1].replace(/,/g, '') ?? 0);
    await tab.close();
  }
} finally {
  await close();
}

// The instrumented build under node, with the recorder's settings in its environment: its
// time, and the steps it counted.
function stepsUnderNode(keep) {
  const build = join(web, 'steps', 'factorial-digits-steps.js');
  // The build's own code runs as the page's worker runs it: at the top level, with Module set.
  const script = `(() => {
    const files = require('fs');
    Object.assign(globalThis, { require, __filename: ${JSON.stringify(build)},
      __dirname: ${JSON.stringify(join(web, 'steps'))} });
    const start = Date.now();
    globalThis.Module = {
      arguments: ['factorial-digits'],
      preRun: [() => { Object.assign(ENV, ${JSON.stringify(keep)}, { STEPS_OUT: '/steps.json' }); }],
      onExit: () => {
        const total = JSON.parse(FS.readFile('/steps.json', { encoding: 'utf8' })).total;
        files.writeSync(2, JSON.stringify({ seconds: (Date.now() - start) / 1000, total }));
      },
    };
    require('vm').runInThisContext(files.readFileSync(${JSON.stringify(build)}, 'utf8'));
  })();`;
  let best;
  for (let i = 0; i < repeats; ++i) {
    const result = spawnSync(process.execPath, ['-e', script], { input });
    const run = JSON.parse(/\{.*\}$/.exec(result.stderr.toString())?.[0] ?? '{}');
    if (run.seconds === undefined) {
      throw new Error(`the steps build failed: ${result.stderr.toString().slice(0, 500)}`);
    }
    if (!best || run.seconds < best.seconds) best = run;
  }
  return best;
}

function plainUnderNode() {
  let best = Infinity;
  for (let i = 0; i < repeats; ++i) {
    const start = process.hrtime.bigint();
    spawnSync(process.execPath, [join(web, 'factorial-digits.js')], { input });
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return best;
}

const plain = plainUnderNode();
const counting = stepsUnderNode({ STEPS_HEAD: '400', STEPS_TAIL_FROM: '-1', STEPS_TAIL: '0' });
const ring = stepsUnderNode({ STEPS_HEAD: '200', STEPS_TAIL_FROM: '200', STEPS_TAIL: '200' });
const f = (x) => x.toFixed(2);
console.log(`factorial-digits 1 ${n}: ${total.toLocaleString('en')} steps, best of ${repeats}`);
console.log(`the page: terminal ${f(terminal)} s, step view ${f(view)} s, ` +
  `${f(view / terminal)} x the terminal`);
console.log(`node: the program ${f(plain)} s; its steps counted in one run ${f(counting.seconds)} s ` +
  `(${f(counting.seconds / plain)} x), every step recorded into the ring ${f(ring.seconds)} s ` +
  `(${f(ring.seconds / plain)} x)`);
if (counting.total !== total) {
  throw new Error(`node counted ${counting.total} steps, the page ${total}`);
}
