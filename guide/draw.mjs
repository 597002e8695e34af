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
import { spawnSync } from 'node:child_process';
import {
  mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync,
} from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const {
  drawStep, drawDecision, drawEscape, drawRecordedStep, drawRoles, drawSortedness, DRAW_COLOURS,
  DRAW_WORDS,
} = createRequire(import.meta.url)(join(here, '..', 'steps', 'draw.js'));

// What each picture shows, in words, by its name: the page's alt texts and the guide's.
const ALT_FILE = 'alt.json';
const FONT = 'DejaVu Sans, Verdana, Arial, sans-serif';
const MONO = 'DejaVu Sans Mono, Menlo, Consolas, monospace';
const INK = '#1f2328';
const MUTED = '#57606a';
const BLUE = '#0969da';
// The fills of the page's drawer, so that a colour means the same in every picture.
const {
  kept: GREEN_FILL, passed: RED_FILL, probe: ORANGE_FILL, read: BLUE_FILL, out: GREY_FILL,
} = DRAW_COLOURS;
const [EVEN_FILL, ODD_FILL] = [BLUE_FILL, ORANGE_FILL];

function fail(message) {
  process.stderr.write(`draw.mjs: ${message}\n`);
  process.exit(1);
}

const f1 = (x) => x.toFixed(1);
// Words in a list: "a", "a and b", "a, b and c".
const listed = (words) => (words.length < 2 ? words.join('') :
  `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`);
const grouped = (n) => n.toLocaleString('en-US');

// An SVG picture on a white card, built from a few primitives.
class Svg {
  // ALT is what the picture shows, in words, for the page's alt text: set from the same values.
  constructor(width, height, title) {
    Object.assign(this, { width, height, title, parts: [], alt: '' });
  }

  rect(x, y, w, h, fill, stroke = 'none', width = 1.0, rx = 0, dash = null) {
    const dashed = dash ? ` stroke-dasharray="${dash}"` : '';
    this.parts.push(`<rect x="${f1(x)}" y="${f1(y)}" width="${f1(w)}" height="${f1(h)}" ` +
      `rx="${rx}" fill="${fill}" stroke="${stroke}" stroke-width="${width}"${dashed}/>`);
  }

  text(x, y, content, size = 16, anchor = 'start', color = INK, weight = 'normal', mono = false) {
    this.parts.push(`<text x="${f1(x)}" y="${f1(y)}" font-family="${mono ? MONO : FONT}" ` +
      `font-size="${size}" font-weight="${weight}" fill="${color}" text-anchor="${anchor}">` +
      `${drawEscape(String(content))}</text>`);
  }

  line(x1, y1, x2, y2, color = INK, width = 1.5, dash = null, arrow = false) {
    const dashed = dash ? ` stroke-dasharray="${dash}"` : '';
    const head = arrow ? ' marker-end="url(#arrow)"' : '';
    this.parts.push(`<line x1="${f1(x1)}" y1="${f1(y1)}" x2="${f1(x2)}" y2="${f1(y2)}" ` +
      `stroke="${color}" stroke-width="${width}"${dashed}${head}/>`);
  }

  polyline(points, color, width = 2.0) {
    const coordinates = points.map(([x, y]) => `${f1(x)},${f1(y)}`).join(' ');
    this.parts.push(`<polyline points="${coordinates}" fill="none" stroke="${color}" ` +
      `stroke-width="${width}"/>`);
  }

  circle(x, y, r, fill, stroke = INK) {
    this.parts.push(`<circle cx="${f1(x)}" cy="${f1(y)}" r="${r}" fill="${fill}" ` +
      `stroke="${stroke}" stroke-width="1.5"/>`);
  }

  cell(x, y, value, fill, { stroke = MUTED, width = 1.0, w = 52, h = 36, color = INK,
    size = 18 } = {}) {
    this.rect(x, y, w, h, fill, stroke, width, 4);
    this.text(x + w / 2, y + h / 2 + size * 0.35, value, size, 'middle', color, 'normal', true);
  }

  render() {
    const title = drawEscape(this.title);
    return `<svg xmlns="http://www.w3.org/2000/svg" width="${this.width}" ` +
      `height="${this.height}" viewBox="0 0 ${this.width} ${this.height}" role="img" ` +
      `aria-label="${title}">\n<title>${title}</title>\n` +
      '<defs><marker id="arrow" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" ' +
      `markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" ` +
      `fill="${INK}"/></marker></defs>\n` +
      `<rect x="0.5" y="0.5" width="${this.width - 1}" height="${this.height - 1}" rx="12" ` +
      `fill="#ffffff" stroke="#d0d7de"/>\n${this.parts.join('\n')}\n</svg>\n`;
  }
}

// Colour keys in a row from (x, y); returns the x after the last one.
function legend(svg, x, y, entries) {
  for (const [fill, stroke, label] of entries) {
    svg.rect(x, y - 14, 18, 18, fill, stroke, stroke !== MUTED ? 1.5 : 1.0, 3);
    svg.text(x + 26, y, label, 15);
    x += 26 + 8.6 * label.length + 26;
  }
  return x;
}

// ---- reading the trace and running the programs -----------------------------------------------

function readTrace(path) {
  const records = {};
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line.trim() === '') continue;
    const [program, ...words] = line.trim().split(/\s+/);
    (records[program] ??= []).push(words);
  }
  return records;
}

const numbers = (words) => words.map(Number);

function run(programs, name, stdin = '') {
  const result = spawnSync(join(programs, name), { input: stdin });
  if (result.status !== 0) fail(`${name} failed with status ${result.status}: ${result.stderr}`);
  return result.stdout;
}

// A constant that a program's source writes into it, found by a pattern with one group.
function constant(sources, path, pattern) {
  const match = pattern.exec(readFileSync(join(sources, path), 'utf8'));
  if (!match) fail(`no match for ${pattern} in ${path}`);
  return match[1];
}

function expect(actual, wanted, what) {
  if (JSON.stringify(actual) !== JSON.stringify(wanted)) {
    fail(`${what}: the trace gives ${JSON.stringify(wanted)}, ` +
      `the program ${JSON.stringify(actual)}`);
  }
}

// ---- a run step by step, drawn as the page's step view draws it --------------------------------

// The steps of PROGRAM on INPUT, as the page holds them: strings as the text of their bytes.
function stepsOf(stepsDir, program, input) {
  const scratch = mkdtempSync(join(tmpdir(), 'draw-'));
  const out = join(scratch, 'steps.json');
  const result = spawnSync(join(stepsDir, `${program}-steps`), {
    input, env: { ...process.env, STEPS_OUT: out, STEPS_HEAD: '400', STEPS_TAIL_FROM: '-1' },
  });
  if (result.status !== 0) fail(`${program}-steps ended with status ${result.status}`);
  const recorded = JSON.parse(readFileSync(out, 'utf8'));
  rmSync(scratch, { recursive: true });
  if (recorded.total > recorded.steps.length) fail(`${program} took too many steps to draw`);
  return recorded.steps.map(drawRecordedStep);
}

// The number of the line of FILE that starts with CODE, past its blanks.
function lineOf(lines, code) {
  const at = lines.findIndex((line) => line.trim().startsWith(code));
  if (at < 0) fail(`no line starts with ${code}`);
  return at + 1;
}

// One picture: a title, then a row per chosen step with its label, its drawing and its note; and
// the same in words.
function stepPicture(program, title, rows, lines, footer) {
  const top = 64;
  const labelWidth = 120;
  const parts = [];
  let y = top;
  let width = 0;
  const used = new Set();
  const told = [];
  // What sorted input makes true is told only of a run on sorted input.
  const sorted = ['rem-dups', 'last-occur'].includes(program) ?
    drawSortedness(rows.map((row) => row.step)).sorted : true;
  for (const { label, step } of rows) {
    const drawing = drawStep(program, step);
    const size = /width="([\d.]+)" height="([\d.]+)"/.exec(drawing);
    const [w, h] = [Number(size[1]), Number(size[2])];
    const code = (lines[step.line - 1] || '').trim();
    const note = drawDecision(program, code, step, sorted) ?? `next: ${code}`;
    told.push(`${label}: ${note}`);
    parts.push(`<text x="24" y="${y + 26}" font-family="system-ui, sans-serif" font-size="15" ` +
      `fill="#1f2328">${drawEscape(label)}</text>`);
    parts.push(`<g transform="translate(${labelWidth + 24},${y})" data-step="${step.index}">` +
      `${drawing}</g>`);
    const noteX = labelWidth + 24 + w + 20;
    parts.push(`<text x="${noteX}" y="${y + 26}" font-family="system-ui, sans-serif" ` +
      `font-size="14" fill="#1f2328">${drawEscape(note)}</text>`);
    width = Math.max(width, noteX + note.length * 7.4 + 24);
    const { roles, aside } = drawRoles(program, step);
    for (const role of [...roles, ...aside.map((held) => held.role)]) used.add(role);
    y += h + 10;
  }
  // The colours that the rows use, with the words the page's screen reader text uses.
  let x = 24;
  y += 14;
  for (const role of Object.keys(DRAW_COLOURS)) {
    if (!used.has(role) || role === 'plain') continue;
    parts.push(`<rect x="${x}" y="${y - 13}" width="18" height="18" rx="3" ` +
      `fill="${DRAW_COLOURS[role]}" stroke="#57606a"/>`);
    parts.push(`<text x="${x + 26}" y="${y + 1}" font-family="system-ui, sans-serif" ` +
      `font-size="14" fill="#1f2328">${drawEscape(DRAW_WORDS[role])}</text>`);
    x += 26 + DRAW_WORDS[role].length * 7.4 + 24;
  }
  width = Math.max(width, x, title.length * 10.5 + 48);
  y += 30;
  parts.push(`<text x="24" y="${y}" font-family="system-ui, sans-serif" font-size="13" ` +
    `fill="#57606a">${drawEscape(footer)}</text>`);
  width = Math.ceil(Math.max(width, footer.length * 6.8 + 48));
  const height = y + 24;
  const alt = `${title}, a row for each of these steps as the page's step view draws it: ` +
    `${told.join('; ')}.`;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}" role="img" aria-label="${drawEscape(title)}">` +
    `<title>${drawEscape(title)}</title>` +
    `<rect x="0.5" y="0.5" width="${width - 1}" height="${height - 1}" rx="10" fill="#ffffff" ` +
    `stroke="#d0d7de"/>` +
    `<text x="24" y="36" font-family="system-ui, sans-serif" font-size="20" font-weight="bold" ` +
    `fill="#1f2328">${drawEscape(title)}</text>${parts.join('')}</svg>\n`;
  return { svg, alt };
}

// The pictures of a run step by step: for each, the steps on the lines that start with the
// codes in `rows`, each labelled by its function of the step and of how many came before on that
// line, and then the last step of all.
const STEP_PICTURES = [
  { name: 'rem-dups.svg', program: 'rem-dups', file: 'array_input/rem_dups.cpp',
    input: '7 10 20 20 30 30 30 30', operation: 'remDups',
    title: 'rem-dups on 10 20 20 30 30 30 30, step by step', last: 'returns',
    rows: { 'for (int i = 1; i < count; ++i)': () => 'start',
      'if (values[i] != lastKept)': (step) => `i = ${step.variables.i}` } },
  ...[3, 4].map((key) => ({
    name: `last-occur-${key === 3 ? 'present' : 'absent'}.svg`, program: 'last-occur',
    file: 'array_input/last_occur.cpp', input: `10 1 3 3 5 8 8 8 8 9 12 ${key}`,
    operation: 'lastOccur', title: `last-occur searching 1 3 3 5 8 8 8 8 9 12 for ${key}`,
    last: 'end', rows: { 'if (values[mid] > key)': (step, before) => `probe ${before + 1}` },
  })),
  { name: 'left-rotate.svg', program: 'left-rotate', file: 'array_fixed/left_rotate.cpp',
    input: '', operation: 'leftRotateby1', title: 'left-rotate on its built-in array, step by step',
    last: 'end', rows: { 'const int first = values[0];': () => 'start',
      'values[i - 1] = values[i];': (step) => `i = ${step.variables.i}`,
      'values[count - 1] = first;': () => 'last store' } },
  { name: 'max-even-odd-steps.svg', program: 'max-even-odd', file: 'array_fixed/max_even_odd.cpp',
    input: '', operation: 'maxEvenOdd', title: 'max-even-odd on its built-in array, step by step',
    last: 'returns', rows: { 'for (int i = 1; i < count; ++i)': () => 'start',
      'const bool alternates': (step) => `i = ${step.variables.i}` } },
];

function stepPictures(stepsDir, sourceDir) {
  const pictures = {};
  for (const { name, program, file, input, operation, title, last, rows } of STEP_PICTURES) {
    const lines = readFileSync(join(sourceDir, file), 'utf8').split('\n');
    const labels = new Map(Object.entries(rows).map(([code, label]) => [lineOf(lines, code),
      label]));
    const steps = stepsOf(stepsDir, program, input);
    const seen = new Map();
    const chosen = [];
    for (const step of steps) {
      // A test of the loop's condition is on the loop's line too, but is no row of its own.
      if (!labels.has(step.line) || step.test !== undefined) continue;
      const before = seen.get(step.line) ?? 0;
      seen.set(step.line, before + 1);
      chosen.push({ label: labels.get(step.line)(step, before), step });
    }
    chosen.push({ label: last, step: steps[steps.length - 1] });
    pictures[name] = stepPicture(program, title, chosen, lines, `Each row is a step of ` +
      `${operation} as its instrumented copy recorded it, drawn as the page's step view draws ` +
      'that step.');
  }
  return pictures;
}

// ---- left-rotate called count times ----------------------------------------------------------

function leftRotateTurns(records, programs) {
  const values = numbers(records[0].slice(1));
  const turns = records.slice(1).filter((r) => r[0] === 'turn')
    .map((r) => [Number(r[1]), numbers(r.slice(3))]);
  const printed = run(programs, 'left-rotate').toString();
  expect(printed, turns[0][1].map((v) => `${v} `).join(''), 'left-rotate output');
  const first = values[0];
  const [left, top, pitch, row] = [150, 88, 58, 48];
  const svg = new Svg(800, top + row * (turns.length + 1) + 60,
    'left-rotate: rotating count times restores the first order');
  svg.text(24, 36, `left-rotate, called ${turns.length} times in a row on all ${values.length} ` +
    'cells', 20, 'start', INK, 'bold');
  values.forEach((_, i) => svg.text(left + pitch * i + 26, top - 12, i, 14, 'middle', MUTED));
  [[0, values], ...turns].forEach(([turn, array], r) => {
    const y = top + row * r;
    svg.text(24, y + 24, turn === 0 ? 'start' : `call ${turn}`, 16);
    array.forEach((value, p) => svg.cell(left + pitch * p, y, value,
      value === first ? ORANGE_FILL : GREY_FILL));
  });
  const same = JSON.stringify(turns[turns.length - 1][1]) === JSON.stringify(values);
  const y = top + row * (turns.length + 1) + 26;
  svg.text(24, y, `${first} goes to the end, then moves one place left per call; after ` +
    `${turns.length} calls the order is ${same ? 'the first one again' : 'new'}.`, 15);
  svg.alt = `leftRotateby1 called ${turns.length} times in a row on ${values.join(' ')}, one row ` +
    `per call: after each, ${first} is at position ` +
    `${turns.map(([, array]) => array.indexOf(first)).join(', then ')}; after ${turns.length} ` +
    `calls the order is ${same ? 'the first one again' : 'new'}.`;
  return { 'left-rotate-turns.svg': svg };
}

// ---- max-even-odd's runs ---------------------------------------------------------------------

function maxEvenOdd(records, programs) {
  const values = numbers(records[0].slice(1));
  const steps = records.slice(1).map((r) => [Number(r[1]), Number(r[3]), Number(r[5])]);
  const best = steps[steps.length - 1][2];
  expect(run(programs, 'max-even-odd').toString(), String(best), 'max-even-odd output');
  const currents = steps.map(([, current]) => current);
  // Each run ends where the next position starts again at 1.
  const runs = [];
  currents.forEach((current, i) => {
    if (i + 1 === currents.length || currents[i + 1] === 1) runs.push([i - current + 1, i]);
  });
  const [left, top, pitch, w] = [120, 92, 70, 58];
  const svg = new Svg(720, 440, 'max-even-odd: the runs of alternating parity');
  svg.text(24, 36, 'max-even-odd on 5 10 20 6 3 8: runs of alternating parity', 20, 'start', INK,
    'bold');
  values.forEach((value, i) => {
    const x = left + pitch * i;
    svg.text(x + w / 2, top - 12, i, 14, 'middle', MUTED);
    const even = value % 2 === 0;
    svg.cell(x, top, value, even ? EVEN_FILL : ODD_FILL, { w });
    svg.text(x + w / 2, top + 56, even ? 'even' : 'odd', 15, 'middle', MUTED);
  });
  let y = top + 84;
  for (const [start, stop] of runs) {
    const x1 = left + pitch * start + 4;
    const x2 = left + pitch * stop + w - 4;
    const longest = stop - start + 1 === best;
    const color = longest ? BLUE : MUTED;
    svg.line(x1, y, x2, y, color, longest ? 4 : 2);
    svg.line(x1, y - 8, x1, y + 1, color, 2);
    svg.line(x2, y - 8, x2, y + 1, color, 2);
    svg.text((x1 + x2) / 2, y + 24, `run of ${stop - start + 1}`, 15, 'middle', color,
      longest ? 'bold' : 'normal');
  }
  y = top + 150;
  svg.text(24, y + 24, 'current', 16);
  svg.text(24, y + 72, 'best', 16);
  for (const [i, current, bestSoFar] of steps) {
    const x = left + pitch * i;
    svg.cell(x, y, current, current > 1 ? GREEN_FILL : GREY_FILL, { w });
    svg.cell(x, y + 48, bestSoFar, '#ffffff', { w });
  }
  y += 128;
  svg.text(24, y, 'current: the run that ends at this position; it grows by one while the ' +
    'parity', 15);
  svg.text(24, y + 22, 'alternates and starts again at 1 where two neighbours match.', 15);
  svg.text(24, y + 50, 'best: the longest run so far, which a break does not lower. ' +
    `Result: ${best}.`, 15);
  const [from, to] = runs.find(([start, stop]) => stop - start + 1 === best);
  svg.alt = `max-even-odd on ${values.join(' ')}: the parities, ` +
    `${values.map((value) => (value % 2 === 0 ? 'even' : 'odd')).join(' ')}, and the runs of ` +
    `alternating parity, of ${runs.map(([start, stop]) => stop - start + 1).join(', ')}; the ` +
    `longest, ${values.slice(from, to + 1).join(' ')}, has length ${best}. At each position, ` +
    `current is ${currents.join(' ')} and best ${steps.map(([, , bestSoFar]) => bestSoFar)
      .join(' ')}.`;
  return { 'max-even-odd.svg': svg };
}

// ---- factorial-digits ------------------------------------------------------------------------

function factorialDigits(records, programs) {
  const counts = records.filter((r) => r[0] === 'n')
    .map((r) => [Number(r[1]), Number(r[3]), Number(r[5])]);
  const decisions = records.filter((r) => r[0] === 'decision').map((r) => ({
    n: Number(r[1]), offset: Number(r[3]), nearest: Number(r[5]), bound: Number(r[7]),
    decided: r[9] === '1', digits: Number(r[11]),
  }));
  const answers = run(programs, 'factorial-digits', '3 1 5 10').toString().split(/\s+/)
    .filter((word) => word !== '');
  const table = Object.fromEntries(counts.map(([n, , digits]) => [n, digits]));
  expect(answers, [String(table[1]), String(table[5]), String(table[10])],
    'factorial-digits output');
  const byN = Object.fromEntries(decisions.map((d) => [d.n, d]));
  return {
    'factorial-digits.svg': logChart(counts),
    'factorial-decision.svg': decisionChart(decisions),
    'factorial-near-tie.svg': nearTieChart([byN[3121515], byN[9242360]]),
  };
}

function logChart(counts) {
  const [left, top, width, height] = [80, 70, 600, 330];
  const topN = counts[counts.length - 1][0];
  const topY = counts[counts.length - 1][2] + 1;
  const svg = new Svg(left + width + 40, top + height + 110,
    'factorial-digits: log10 n! and the digit count');
  svg.text(24, 36, 'log10 n! and the digits of n!: the count is floor(log10 n!) + 1', 20, 'start',
    INK, 'bold');
  const at = (n, y) => [left + width * n / (topN + 1), top + height - height * y / topY];
  for (let tick = 0; tick <= topY; tick += 5) {
    const [, y] = at(0, tick);
    svg.line(left, y, left + width, y, '#d8dee4', 1);
    svg.text(left - 10, y + 5, tick, 14, 'end', MUTED);
  }
  for (let tick = 0; tick <= topN; tick += 5) {
    const [x] = at(tick, 0);
    svg.text(x, top + height + 22, tick, 14, 'middle', MUTED);
  }
  svg.line(left, top + height, left + width, top + height, INK, 1.5);
  svg.line(left, top, left, top + height, INK, 1.5);
  svg.text(left + width / 2, top + height + 46, 'n', 16, 'middle');
  for (const [n, log10, digits] of counts) {
    const [x1, yDigits] = at(n - 0.4, digits);
    const [x2, yFloor] = at(n + 0.4, digits - 1);
    svg.rect(x1, yDigits, x2 - x1, yFloor - yDigits, GREEN_FILL, MUTED, 1.0);
    const [x, y] = at(n, log10);
    svg.circle(x, y, 4, INK, INK);
  }
  const [n, log10, digits] = counts[counts.length - 1];
  const [x, y] = at(n, log10);
  svg.text(x - 12, y - 16, `log10 ${n}! = ${log10.toFixed(2)}, so ${n}! has ${digits} digits`, 15,
    'end');
  const key = top + height + 78;
  svg.circle(32, key - 5, 4, INK, INK);
  svg.text(44, key, 'log10 n!, the sum of log10 2 … log10 n', 15);
  svg.rect(360, key - 14, 18, 18, GREEN_FILL, MUTED, 1.0, 3);
  svg.text(386, key, 'from digits − 1 to digits', 15);
  const [firstN, , firstDigits] = counts[0];
  svg.alt = `log10 n! for n from ${firstN} to ${n} as the program sums it, and the digit count, ` +
    `one more than its floor, rising in steps from ${firstDigits} at n = ${firstN} to ${digits} ` +
    `at n = ${n}, where log10 ${n}! = ${log10.toFixed(2)}.`;
  return svg;
}

function cross(svg, x, y, color = '#cf222e') {
  svg.line(x - 6, y - 6, x + 6, y + 6, color, 3);
  svg.line(x - 6, y + 6, x + 6, y - 6, color, 3);
}

function decisionChart(decisions) {
  const [left, top, width, height] = [96, 84, 560, 330];
  const [loX, hiX, loY, hiY] = [1, 8, -12, 0];
  const svg = new Svg(800, top + height + 120,
    'factorial-digits: when the fast sum decides and when it declines');
  svg.text(24, 36, 'When the fast sum decides, and when it declines', 20, 'start', INK, 'bold');
  const at = (n, distance) => [left + width * (Math.log10(n) - loX) / (hiX - loX),
    top + height * (hiY - Math.log10(distance)) / (hiY - loY)];
  for (let power = loY; power <= hiY; power += 2) {
    const y = top + height * (hiY - power) / (hiY - loY);
    svg.line(left, y, left + width, y, '#d8dee4', 1);
    svg.text(left - 10, y + 5, `1e${power}`, 14, 'end', MUTED);
  }
  for (let power = loX; power <= hiX; power += 1) {
    const x = left + width * (power - loX) / (hiX - loX);
    svg.text(x, top + height + 22, `1e${power}`, 14, 'middle', MUTED);
  }
  svg.line(left, top + height, left + width, top + height, INK, 1.5);
  svg.line(left, top, left, top + height, INK, 1.5);
  svg.text(left + width / 2, top + height + 46, 'n (log scale)', 16, 'middle');
  svg.text(24, top - 18, 'distance of the sum from the nearest whole number (log scale)', 15,
    'start', MUTED);
  const bounds = decisions.map((d) => [d.n, d.bound]).sort((a, b) => a[0] - b[0]);
  svg.polyline(bounds.map(([n, bound]) => at(n, bound)), '#cf222e', 2.5);
  const [lastN, lastBound] = bounds[bounds.length - 1];
  const [boundX, boundY] = at(lastN, lastBound);
  svg.text(boundX + 10, boundY + 5, 'error bound', 15, 'start', '#cf222e');
  const declined = decisions.filter((d) => !d.decided).sort((a, b) => a.n - b.n);
  for (const d of decisions) {
    const [x, y] = at(d.n, Math.abs(d.offset));
    if (d.decided) svg.circle(x, y, 6, GREEN_FILL, '#1a7f37');
    else cross(svg, x, y);
  }
  // The declined n lie too close together to tell apart here: an inset shows them on a linear
  // scale of n, each with its label, with the bound at the same n.
  if (declined.length > 0) {
    const ns = declined.map((d) => d.n);
    const distances = declined.map((d) => Math.abs(d.offset));
    const near = bounds.filter(([n]) => ns[0] <= n && n <= ns[ns.length - 1]);
    const span = ns[ns.length - 1] - ns[0];
    const [nLo, nHi] = [ns[0] - span * 0.15, ns[ns.length - 1] + span * 0.15];
    const dLo = Math.log10(Math.min(...distances)) - 0.25;
    const dHi = Math.log10(Math.max(...near.map(([, bound]) => bound))) + 0.25;
    const [boxX, boxY, boxW, boxH] = [150, 150, 330, 130];
    const inset = (n, distance) => [boxX + 20 + (boxW - 40) * (n - nLo) / (nHi - nLo),
      boxY + 20 + (boxH - 56) * (dHi - Math.log10(distance)) / (dHi - dLo)];
    const [cornerX, cornerY] = at(ns[0], Math.max(...distances));
    const [endX] = at(ns[ns.length - 1], Math.max(...distances));
    svg.rect(cornerX - 10, cornerY - 10, endX - cornerX + 20, 26, 'none', MUTED, 1, 4, '4 3');
    svg.line(cornerX - 10, cornerY - 10, boxX + boxW, boxY + boxH, MUTED, 1, '4 3');
    svg.rect(boxX, boxY, boxW, boxH, '#ffffff', MUTED, 1, 6);
    svg.text(boxX + 10, boxY + 16, 'the declined n, on a linear scale of n', 13, 'start', MUTED);
    svg.polyline(near.map(([n, bound]) => inset(n, bound)), '#cf222e', 2);
    const [insetX, insetY] = inset(...near[near.length - 1]);
    svg.text(insetX + 6, insetY + 4, 'bound', 13, 'start', '#cf222e');
    ns.forEach((n, i) => {
      const [x, y] = inset(n, distances[i]);
      cross(svg, x, y);
      svg.text(x, boxY + boxH - 22 + 14 * (i % 2), grouped(n), 13, 'middle', '#cf222e');
    });
  }
  const y = top + height + 80;
  svg.circle(32, y - 5, 6, GREEN_FILL, '#1a7f37');
  svg.text(46, y, 'decided: its floor is certain', 15);
  cross(svg, 306, y - 5);
  svg.text(322, y, `declined (${declined.length} of the ${decisions.length} n shown): the ` +
    'Stirling fallback decides', 15);
  svg.alt = `For ${decisions.length} n from ${grouped(bounds[0][0])} to ${grouped(lastN)}, the ` +
    'distance of the sum of log10 2 … log10 n from the nearest whole number, against its error ' +
    `bound, on log scales: ${decisions.length - declined.length} lie outside the bound, where ` +
    `the sum decides, and ${declined.length}, n = ${listed(declined.map((d) => grouped(d.n)))}, ` +
    'inside it, where the sum declines and ' +
    'the Stirling fallback decides.';
  return svg;
}

// A number as Python's "{:.1e}" writes it: 7.1e-08.
function exponent(x, sign = false) {
  const [digits, power] = x.toExponential(1).split('e');
  const p = Number(power);
  const shown = `${digits}e${p < 0 ? '-' : '+'}${String(Math.abs(p)).padStart(2, '0')}`;
  return sign && x >= 0 ? `+${shown}` : shown;
}

function nearTieChart(pair) {
  const [left, width] = [60, 680];
  const svg = new Svg(800, 100 + 175 * pair.length,
    'factorial-digits: what too close to a whole number means');
  svg.text(24, 36, 'Too close to a whole number: the sum against its error bound', 20, 'start',
    INK, 'bold');
  svg.text(24, 62, 'Each line is centred on the whole number nearest to the sum of log10 2 … ' +
    'log10 n.', 15, 'start', MUTED);
  pair.forEach((d, row) => {
    const top = 110 + 175 * row;
    const reach = 1.5 * Math.max(Math.abs(d.offset), d.bound);
    const at = (offset) => left + width * (offset + reach) / (2 * reach);
    const axis = top + 50;
    svg.text(24, top, `n = ${grouped(d.n)}`, 17, 'start', INK, 'bold');
    const [bandLeft, bandRight] = [at(-d.bound), at(d.bound)];
    svg.rect(bandLeft, axis - 16, bandRight - bandLeft, 32, RED_FILL, '#cf222e', 1.0);
    svg.line(left, axis, left + width, axis, INK, 1.5);
    svg.line(at(0), axis - 22, at(0), axis + 22, INK, 2);
    svg.text(at(0), axis + 40, grouped(d.nearest), 14, 'middle');
    svg.text(bandRight + 4, axis - 22, `± bound ${exponent(d.bound)}`, 14, 'start', '#cf222e');
    const x = at(d.offset);
    svg.circle(x, axis, 7, BLUE, BLUE);
    svg.text(x, axis - 24, `the sum, ${exponent(d.offset, true)} off`, 14, 'middle', BLUE);
    const verdict = d.decided ?
      ['Outside the bound: the true log10 n! is on the same side of the whole number,',
        `so its floor is ${grouped(d.nearest - (d.offset < 0 ? 1 : 0))} and ${grouped(d.n)}! ` +
        `has ${grouped(d.digits)} digits.`] :
      ['Inside the bound: the true log10 n! may lie on either side, so the sum declines,',
        `and the Stirling fallback decides: ${grouped(d.n)}! has ${grouped(d.digits)} digits.`];
    svg.text(24, axis + 70, verdict[0], 15);
    svg.text(24, axis + 92, verdict[1], 15);
  });
  svg.alt = `Two n up close, each centred on the whole number nearest to its sum: ${pair
    .map((d) => `for n = ${grouped(d.n)} the sum is ${exponent(d.offset, true)} off ` +
      `${grouped(d.nearest)}, ${d.decided ? 'outside' : 'inside'} its bound of ` +
      `${exponent(d.bound)}, so ${d.decided ? 'the sum decides' : 'the sum declines and the ' +
        'Stirling fallback decides'}: ${grouped(d.digits)} digits`).join('; ')}.`;
  return svg;
}

// ---- vector-grid, name-echo, string-walk -----------------------------------------------------

function vectorGrid(programs, sources) {
  const source = 'demos/vector_grid.cpp';
  const rows = Number(constant(sources, source, /const int rowCount = (\d+);/));
  const columns = Number(constant(sources, source, /const int columnCount = (\d+);/));
  const printed = run(programs, 'vector-grid').toString();
  const values = printed.split(/\s+/).filter((word) => word !== '');
  expect(values.length, rows * columns, 'vector-grid values');
  const svg = new Svg(740, 76 + 60 * rows + 70, 'vector-grid: three growable rows');
  svg.text(24, 36, `vector-grid: ${rows} rows, each grown by push_back to ${columns} values`, 20,
    'start', INK, 'bold');
  const top = 76;
  for (let r = 0; r < rows; r += 1) {
    const y = top + 60 * r;
    svg.text(24, y + 24, `rows[${r}]`, 16, 'start', INK, 'normal', true);
    for (let c = 0; c < columns; c += 1) {
      const x = 130 + 64 * c;
      svg.cell(x, y, values[r * columns + c], GREEN_FILL, { w: 56 });
      svg.text(x + 50, y - 4, r * columns + c + 1, 12, 'end', MUTED);
    }
    svg.text(130 + 64 * columns + 16, y + 24, `size ${columns}, appended one at a time`, 15,
      'start', MUTED);
  }
  const y = top + 60 * rows + 20;
  svg.text(24, y, 'The small numbers give the order of the push_back calls; printing reads', 15);
  svg.text(24, y + 22, `row by row, by position: '${printed}'`, 15);
  const held = [...new Set(values)];
  svg.alt = `The ${rows} growable rows after filling, ${columns} values each, ` +
    `${held.length === 1 ? `all ${held[0]}` : `holding ${listed(held)}`}, with the order of the ` +
    `${rows * columns} push_back calls; printed row by row: ${printed.trim()}.`;
  return { 'vector-grid.svg': svg };
}

function nameEcho(programs, sources) {
  const source = 'demos/name_echo.cpp';
  const piece = Number(constant(sources, source, /constexpr std::streamsize pieceSize = (\d+);/));
  const line = 'Ada Lovelace';
  const [prompt, echo] = ['Enter your name', 'Enter your name is '];
  expect(run(programs, 'name-echo', `${line}\nignored`).toString(), prompt + echo + line,
    'name-echo output');
  // A long line, echoed whole: it goes through the program in pieces of the source's size.
  const longSize = 2 * piece + Math.floor(piece / 2);
  const longLine = Array.from({ length: longSize }, (_, i) => String.fromCharCode(97 + i % 26))
    .join('');
  expect(run(programs, 'name-echo', `${longLine}\n`).toString(), prompt + echo + longLine,
    'name-echo on a long line');
  const svg = new Svg(780, 400, 'name-echo: the line and its pieces');
  svg.text(24, 36, 'name-echo: one line in, the prompt and the echo out', 20, 'start', INK, 'bold');
  svg.text(24, 74, 'input', 16);
  let x = 110;
  for (const character of `${line}\n`) {
    const shown = character === '\n' ? '⏎' : character === ' ' ? '␣' : character;
    svg.cell(x, 52, shown, character === '\n' ? RED_FILL : GREEN_FILL, { w: 34, h: 34 });
    x += 38;
  }
  svg.text(x + 6, 74, 'then: ignored', 15, 'start', MUTED);
  svg.text(110, 108, 'the newline ends the line; it is read but not echoed', 14, 'start', MUTED);
  svg.text(24, 156, 'output', 16);
  x = 110;
  for (const [text, fill] of [[prompt, GREY_FILL], [echo, BLUE_FILL], [line, GREEN_FILL]]) {
    const w = 9.2 * text.length + 16;
    svg.rect(x, 134, w, 34, fill, MUTED, 1.0, 4);
    svg.text(x + 8, 157, text.replaceAll(' ', '␣'), 15, 'start', INK, 'normal', true);
    x += w + 4;
  }
  svg.text(110, 190, 'prompt, flushed before the read · fixed text · the name, byte for byte; ' +
    'no newline', 14, 'start', MUTED);
  svg.text(24, 244, `A line of ${grouped(longSize)} bytes goes through in pieces of ` +
    `${grouped(piece)}:`, 16);
  x = 24;
  const scale = 720 / longSize;
  for (let offset = 0; offset < longSize; offset += piece) {
    const size = Math.min(piece, longSize - offset);
    const w = size * scale;
    svg.rect(x, 262, w - 3, 40, Math.floor(offset / piece) % 2 === 0 ? GREEN_FILL : BLUE_FILL,
      MUTED, 1.0, 4);
    svg.text(x + w / 2, 288, `${grouped(size)} bytes`, 15, 'middle');
    x += w;
  }
  svg.text(24, 334, 'Each piece is echoed before the next is read, so memory stays the same ' +
    'for a line', 15);
  svg.text(24, 356, 'of any length. Checked here: the program echoed this line whole.', 15);
  const pieces = Math.ceil(longSize / piece);
  svg.alt = `The input line ${line} and what name-echo writes: the prompt, "${prompt}", the fixed ` +
    `text, "${echo}", and the name, with no newline; a line of ${grouped(longSize)} bytes goes ` +
    `through in ${pieces} pieces of at most ${grouped(piece)}, each echoed before the next is ` +
    'read.';
  return { 'name-echo.svg': svg };
}

function stringWalk(programs, sources) {
  const text = constant(sources, 'demos/string_walk.cpp', /const std::string text = "([^"]*)";/);
  const printed = run(programs, 'string-walk').toString();
  expect(printed, text, 'string-walk output');
  const pitch = 48;
  const svg = new Svg(60 + pitch * (text.length + 1) + 30, 300,
    'string-walk: the walk from begin to end');
  svg.text(24, 36, 'string-walk: one step per character, from begin to end', 20, 'start', INK,
    'bold');
  const top = 100;
  [...text].forEach((character, i) => {
    const x = 60 + pitch * i;
    svg.cell(x, top, character, GREEN_FILL, { w: 42 });
    svg.text(x + 21, top - 12, i, 13, 'middle', MUTED);
    svg.line(x + 21, top + 72, x + 21, top + 42, BLUE, 2, null, true);
    svg.text(x + 21, top + 92, i + 1, 13, 'middle', MUTED);
  });
  const xEnd = 60 + pitch * text.length;
  svg.rect(xEnd, top, 42, 36, '#ffffff', MUTED, 1.0, 4, '4 3');
  svg.text(xEnd + 21, top + 26, 'end', 14, 'middle', INK, 'bold');
  svg.line(xEnd + 21, top + 72, xEnd + 21, top + 42, MUTED, 2, '4 3', true);
  svg.text(xEnd + 21, top + 92, 'stop', 13, 'middle', MUTED);
  svg.text(60 + 21, top + 116, 'begin', 14, 'middle', INK, 'bold');
  svg.text(24, top + 150, 'Each step writes the character at the position as one char, then ' +
    'moves one place;', 15);
  svg.text(24, top + 172, 'the walk stops when the position reaches end, after ' +
    `${text.length} steps. Written: ${printed}`, 15);
  svg.alt = `The walk over ${text}: ${text.length} steps, one per character, from begin to the ` +
    `stop where the iterator reaches end; written: ${printed}.`;
  return { 'string-walk.svg': svg };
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
