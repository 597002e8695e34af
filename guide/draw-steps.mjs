// Draws the guide's pictures of a run step by step with the page's own drawer (web/draw.js):
//   node guide/draw-steps.mjs STEPS_DIR SOURCE_DIR OUT_DIR
// runs PROG-steps from STEPS_DIR, the programs built from their instrumented copies, on the
// guide's examples, picks the steps that show the technique, and writes one SVG per picture
// into OUT_DIR. Each row is drawStep's drawing of one step, exactly as the page's step view
// draws that step, in a group that names the step (data-step), with what the step's line decides
// beside it. Nothing a row shows is typed in here: every value comes from a recorded step.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const {
  drawStep, drawDecision, drawEscape, drawBytesText, drawRoles, DRAW_COLOURS, DRAW_WORDS,
} = createRequire(import.meta.url)(join(here, '..', 'web', 'draw.js'));

const [stepsDir, sourceDir, outDir] = process.argv.slice(2);
if (!outDir) {
  process.stderr.write('usage: node guide/draw-steps.mjs STEPS_DIR SOURCE_DIR OUT_DIR\n');
  process.exit(2);
}

function fail(message) {
  process.stderr.write(`draw-steps.mjs: ${message}\n`);
  process.exit(1);
}

// The steps of PROGRAM on INPUT, as the page holds them: strings as the text of their bytes.
function stepsOf(program, input) {
  const scratch = mkdtempSync(join(tmpdir(), 'draw-steps-'));
  const out = join(scratch, 'steps.json');
  const run = spawnSync(join(stepsDir, `${program}-steps`), {
    input, env: { ...process.env, STEPS_OUT: out, STEPS_HEAD: '400', STEPS_TAIL_FROM: '-1' },
  });
  if (run.status !== 0) fail(`${program}-steps ended with status ${run.status}`);
  const recorded = JSON.parse(readFileSync(out, 'utf8'));
  rmSync(scratch, { recursive: true });
  if (recorded.total > recorded.steps.length) fail(`${program} took too many steps to draw`);
  const text = (v) => (typeof v === 'string' ? drawBytesText(v) :
    Array.isArray(v) ? v.map(text) : v);
  return recorded.steps.map((s) => ({
    ...s, variables: Object.fromEntries(Object.entries(s.variables).map(([k, v]) => [k, text(v)])),
  }));
}

// The number of the line of FILE that starts with CODE, past its blanks.
function lineOf(lines, code) {
  const at = lines.findIndex((line) => line.trim().startsWith(code));
  if (at < 0) fail(`no line starts with ${code}`);
  return at + 1;
}

// One picture: a title, then a row per chosen step with its label, its drawing and its note.
function picture(program, title, rows, lines, footer) {
  const top = 64;
  const labelWidth = 120;
  const parts = [];
  let y = top;
  let width = 0;
  const used = new Set();
  for (const { label, step } of rows) {
    const drawing = drawStep(program, step);
    const size = /width="([\d.]+)" height="([\d.]+)"/.exec(drawing);
    const [w, h] = [Number(size[1]), Number(size[2])];
    const code = (lines[step.line - 1] || '').trim();
    const note = drawDecision(program, code, step) ?? `next: ${code}`;
    parts.push(`<text x="24" y="${y + 26}" font-family="system-ui, sans-serif" font-size="15" ` +
      `fill="#1f2328">${drawEscape(label)}</text>`);
    parts.push(`<g transform="translate(${labelWidth + 24},${y})" data-step="${step.index}">` +
      `${drawing}</g>`);
    const noteX = labelWidth + 24 + w + 20;
    parts.push(`<text x="${noteX}" y="${y + 26}" font-family="system-ui, sans-serif" ` +
      `font-size="14" fill="#1f2328">${drawEscape(note)}</text>`);
    width = Math.max(width, noteX + note.length * 7.4 + 24);
    for (const role of drawRoles(program, step).roles) used.add(role);
    if (step.variables.first !== undefined && program === 'left-rotate') used.add('saved');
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
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}" role="img" aria-label="${drawEscape(title)}">` +
    `<title>${drawEscape(title)}</title>` +
    `<rect x="0.5" y="0.5" width="${width - 1}" height="${height - 1}" rx="10" fill="#ffffff" ` +
    `stroke="#d0d7de"/>` +
    `<text x="24" y="36" font-family="system-ui, sans-serif" font-size="20" font-weight="bold" ` +
    `fill="#1f2328">${drawEscape(title)}</text>${parts.join('')}</svg>\n`;
}

const source = (file) => readFileSync(join(sourceDir, file), 'utf8').split('\n');
const footer = (fn) => `Each row is a step of ${fn} as its instrumented copy recorded it, drawn ` +
  "as the page's step view draws that step.";

const pictures = {};

{
  const lines = source('array_input/rem_dups.cpp');
  const loop = lineOf(lines, 'for (int i = 1; i < count; ++i)');
  const test = lineOf(lines, 'if (values[i] != lastKept)');
  const steps = stepsOf('rem-dups', '7 10 20 20 30 30 30 30');
  const rows = steps.filter((s) => s.line === loop || s.line === test)
    .map((step) => ({ label: step.line === loop ? 'start' : `i = ${step.variables.i}`, step }));
  rows.push({ label: 'returns', step: steps[steps.length - 1] });
  pictures['rem-dups.svg'] = picture('rem-dups', 'rem-dups on 10 20 20 30 30 30 30, step by step',
    rows, lines, footer('remDups'));
}

for (const [name, key] of [['last-occur-present.svg', 3], ['last-occur-absent.svg', 4]]) {
  const lines = source('array_input/last_occur.cpp');
  const test = lineOf(lines, 'if (values[mid] > key)');
  const steps = stepsOf('last-occur', `10 1 3 3 5 8 8 8 8 9 12 ${key}`);
  const rows = steps.filter((s) => s.line === test)
    .map((step, probe) => ({ label: `probe ${probe + 1}`, step }));
  rows.push({ label: 'end', step: steps[steps.length - 1] });
  pictures[name] = picture('last-occur', `last-occur searching 1 3 3 5 8 8 8 8 9 12 for ${key}`,
    rows, lines, footer('lastOccur'));
}

{
  const lines = source('array_fixed/left_rotate.cpp');
  const save = lineOf(lines, 'const int first = values[0];');
  const copy = lineOf(lines, 'values[i - 1] = values[i];');
  const store = lineOf(lines, 'values[count - 1] = first;');
  const steps = stepsOf('left-rotate', '');
  const labels = { [save]: () => 'start', [copy]: (s) => `i = ${s.variables.i}`,
    [store]: () => 'last store' };
  const rows = steps.filter((s) => labels[s.line]).map((step) => ({ label: labels[step.line](step),
    step }));
  rows.push({ label: 'end', step: steps[steps.length - 1] });
  pictures['left-rotate.svg'] = picture('left-rotate',
    'left-rotate on its built-in array, step by step', rows, lines, footer('leftRotateby1'));
}

{
  const lines = source('array_fixed/max_even_odd.cpp');
  const loop = lineOf(lines, 'for (int i = 1; i < count; ++i)');
  const test = lineOf(lines, 'const bool alternates');
  const steps = stepsOf('max-even-odd', '');
  const rows = steps.filter((s) => s.line === loop || s.line === test)
    .map((step) => ({ label: step.line === loop ? 'start' : `i = ${step.variables.i}`, step }));
  rows.push({ label: 'returns', step: steps[steps.length - 1] });
  pictures['max-even-odd-steps.svg'] = picture('max-even-odd',
    'max-even-odd on its built-in array, step by step', rows, lines, footer('maxEvenOdd'));
}

for (const [name, svg] of Object.entries(pictures)) {
  writeFileSync(join(outDir, name), svg);
}
