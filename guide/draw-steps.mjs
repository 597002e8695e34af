// The pictures of a run step by step: rows of steps that the instrumented programs recorded,
// each drawn by the page's own drawer (steps/draw.js) as its step view draws it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { fail } from './draw-shared.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const {
  drawStep, drawDecision, drawEscape, drawRecordedStep, drawRoles, drawSortedness, DRAW_COLOURS,
  DRAW_WORDS,
} = createRequire(import.meta.url)(join(here, '..', 'steps', 'draw.js'));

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

export function stepPictures(stepsDir, sourceDir) {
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
