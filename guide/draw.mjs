// Draws the technique guide's pictures as SVG, with the page's own drawer for a run step by step:
//   node guide/draw.mjs --trace TRACE --programs DIR --steps DIR --sources DIR --out DIR
//   node guide/draw.mjs --compare DRAWN COMMITTED
// The first form draws every picture into --out. The pictures of a run step by step come from
// PROG-steps in --steps, the programs built from their instrumented copies, run on the guide's
// examples: each row is drawStep's drawing of one recorded step (steps/draw.js), exactly as the
// page's step view draws that step, in a group that names the step (data-step), with what the
// step's line decides beside it. The others read the states that guide-trace wrote (TRACE), run
// the built programs in --programs where a picture shows what a program writes, and read the few
// constants that such a picture needs from the sources. Nothing a picture shows is typed in
// here: every value comes from a run. Beside the pictures goes alt.json, what each one shows in
// words, made from the same values: the alt text of the guide's and the page's images. The
// second form compares every drawn picture and alt.json with its committed copy, names each one
// that differs, is missing or is extra, and fails if any does.
//
// Each picture is dark on a white card, so that it reads the same on a light and a dark page.
// Each family of pictures is drawn in its own module beside this one: draw-steps.mjs, the runs
// step by step; draw-arrays.mjs, draw-factorial.mjs and draw-demos.mjs, the others; with the card
// and the helpers they share in draw-shared.mjs.
import { mkdirSync, readdirSync, readFileSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { leftRotateTurns, maxEvenOdd } from './draw-arrays.mjs';
import { nameEcho, stringWalk, vectorGrid } from './draw-demos.mjs';
import { factorialDigits } from './draw-factorial.mjs';
import { fail } from './draw-shared.mjs';
import { stepPictures } from './draw-steps.mjs';

// What each picture shows, in words, by its name: the page's alt texts and the guide's.
const ALT_FILE = 'alt.json';

// ---- reading the trace ------------------------------------------------------------------------

function readTrace(path) {
  const records = {};
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line.trim() === '') continue;
    const [program, ...words] = line.trim().split(/\s+/);
    (records[program] ??= []).push(words);
  }
  return records;
}

// ---- main ------------------------------------------------------------------------------------

function draw({ trace, programs, steps, sources, out }) {
  const records = readTrace(trace);
  const pictures = {};
  const charts = {
    ...leftRotateTurns(records['left-rotate'], programs),
    ...maxEvenOdd(records['max-even-odd'], programs),
    ...factorialDigits(records['factorial-digits'], programs),
    ...vectorGrid(programs, sources),
    ...nameEcho(programs, sources),
    ...stringWalk(programs, sources),
  };
  const alts = {};
  for (const [name, svg] of Object.entries(charts)) {
    pictures[name] = svg.render();
    alts[name] = svg.alt;
  }
  for (const [name, { svg, alt }] of Object.entries(stepPictures(steps, sources))) {
    pictures[name] = svg;
    alts[name] = alt;
  }
  for (const [name, alt] of Object.entries(alts)) if (!alt) fail(`${name} has no alt text`);
  mkdirSync(out, { recursive: true });
  for (const name of readdirSync(out)) {
    if (name.endsWith('.svg') && !(name in pictures)) unlinkSync(join(out, name));
  }
  for (const [name, svg] of Object.entries(pictures).sort()) writeFileSync(join(out, name), svg);
  writeFileSync(join(out, ALT_FILE), JSON.stringify(Object.fromEntries(Object.entries(alts).sort()),
    null, 2) + '\n');
  process.stdout.write(`drew ${Object.keys(pictures).length} pictures into ${out}\n`);
}

function compare(drawn, committed) {
  const svgs = (folder) => new Set(readdirSync(folder).filter((name) => name.endsWith('.svg') ||
    name === ALT_FILE));
  const [drawnNames, committedNames] = [svgs(drawn), svgs(committed)];
  const problems = [];
  for (const name of [...new Set([...drawnNames, ...committedNames])].sort()) {
    if (!committedNames.has(name)) {
      problems.push(`${name}: drawn, but not committed in ${committed}`);
    } else if (!drawnNames.has(name)) {
      problems.push(`${name}: committed, but no longer drawn`);
    } else if (!readFileSync(join(drawn, name)).equals(readFileSync(join(committed, name)))) {
      problems.push(`${name}: differs from the committed copy`);
    }
  }
  for (const problem of problems) process.stdout.write(`${problem}\n`);
  if (problems.length > 0) {
    process.stdout.write(`to take the drawn pictures: cp ${drawn}/*.svg ${drawn}/${ALT_FILE} ` +
      `${committed}/\n`);
    return 1;
  }
  process.stdout.write(`all ${drawnNames.size} pictures match the committed ones\n`);
  return 0;
}

const { values: options, positionals } = parseArgs({
  options: {
    trace: { type: 'string' }, programs: { type: 'string' }, steps: { type: 'string' },
    sources: { type: 'string' }, out: { type: 'string' }, compare: { type: 'boolean' },
  },
  allowPositionals: true,
});
if (options.compare) {
  if (positionals.length !== 2) fail('usage: node guide/draw.mjs --compare DRAWN COMMITTED');
  process.exitCode = compare(...positionals);
} else {
  for (const name of ['trace', 'programs', 'steps', 'sources', 'out']) {
    if (!options[name]) fail(`--${name} is missing; see the comment at the top of draw.mjs`);
  }
  draw(options);
}
