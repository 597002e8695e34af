// Step both: beside a version's run, the program as written on the same input (compare.js starts
// it), lined up step for step in the order they ran, and the first step where the two part, which
// the view opens at. Two steps agree where they stand at the same statement, found by lining up
// the two sources' lines, so that an edit that moves lines moves no step, and hold the same state:
// the same values, cells, outcome of a loop's test, value returned and bytes written.
'use strict';

let beside = null; // the same of the program as written, beside a version's run, or null
let parted = null; // the position in shown.steps of the first step where the two part, or null
let partingFound = null; // what partingOf found for the two runs on show
let linesMapped = []; // lineMap of the version's source and the program's, for the runs on show

// The source lines of the program as written, which the panel beside a version quotes.
function writtenLines() {
  return writtenSource.split('\n');
}

// How alike two lines are, from 0 to 1: the share of their pairs of characters that they have
// in common, for lining up the lines that an edit changed.
function likeness(x, y) {
  const pairs = (text) => {
    const all = new Map();
    for (let at = 0; at + 1 < text.length; at += 1) {
      const pair = text.slice(at, at + 2);
      all.set(pair, (all.get(pair) ?? 0) + 1);
    }
    return all;
  };
  if (x === y) return 1;
  const [a, b] = [pairs(x), pairs(y)];
  let shared = 0;
  for (const [pair, count] of a) shared += Math.min(count, b.get(pair) ?? 0);
  const total = Math.max(1, x.length - 1) + Math.max(1, y.length - 1);
  return (2 * shared) / total;
}

// The lines of A (an array of lines) lined up with those of B as pairs [i, j] of positions
// counted from 0, in order, each line in one pair at most; SCORE(i, j) is what a pair is worth,
// 0 where the two may not pair. The pairs are the ones worth the most in all.
function linedUp(a, b, score) {
  const width = b.length + 1;
  const best = new Float64Array((a.length + 1) * width);
  for (let i = a.length - 1; i >= 0; i -= 1) {
    for (let j = b.length - 1; j >= 0; j -= 1) {
      const worth = score(i, j);
      best[i * width + j] = Math.max(best[(i + 1) * width + j], best[i * width + j + 1],
        worth > 0 ? worth + best[(i + 1) * width + j + 1] : 0);
    }
  }
  const pairs = [];
  for (let i = 0, j = 0; i < a.length && j < b.length;) {
    const worth = score(i, j);
    if (worth > 0 && best[i * width + j] === worth + best[(i + 1) * width + j + 1]) {
      pairs.push([i, j]);
      i += 1;
      j += 1;
    } else if (best[i * width + j] === best[(i + 1) * width + j]) {
      i += 1;
    } else {
      j += 1;
    }
  }
  return pairs;
}

// A source of more lines than this between its first and last changed one is lined up by
// position there: the table of the lining up would take too much memory.
const LINED_UP_LIMIT = 1e6;
// Two changed lines pair up when at least this much alike.
const ALIKE = 0.5;

// For each line of MINE (its lines, a version of the program), counted from 1, the line of
// WRITTEN that it stands for, or 0 where it stands for none: the lines that are the same, but
// for the blanks around them, as many as can be in order; between two of those, as many lines
// in place of as many pair up in order, and else a changed line pairs with the most alike among
// the lines there, and a line added or taken out with none.
function lineMap(mine, written) {
  const a = mine.map((line) => line.trim());
  const b = written.map((line) => line.trim());
  const map = new Array(a.length + 1).fill(0);
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) {
    map[start + 1] = start + 1;
    start += 1;
  }
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    map[endA] = endB;
    endA -= 1;
    endB -= 1;
  }
  const middleA = a.slice(start, endA);
  const middleB = b.slice(start, endB);
  const same = (middleA.length + 1) * (middleB.length + 1) <= LINED_UP_LIMIT ?
    linedUp(middleA, middleB, (i, j) => (middleA[i] === middleB[j] ? 1 : 0)) :
    middleA.slice(0, middleB.length).map((_, at) => [at, at]);
  // Between two pairs of the same lines, and before the first and after the last: the changes.
  const anchors = [[-1, -1], ...same, [middleA.length, middleB.length]];
  for (let at = 0; at + 1 < anchors.length; at += 1) {
    const [fromA, fromB] = anchors[at];
    const [toA, toB] = anchors[at + 1];
    if (toA < middleA.length && toB < middleB.length) map[start + toA + 1] = start + toB + 1;
    const changedA = middleA.slice(fromA + 1, toA);
    const changedB = middleB.slice(fromB + 1, toB);
    if (changedA.length === 0 || changedB.length === 0 ||
      changedA.length * changedB.length > LINED_UP_LIMIT) continue;
    // As many lines in place of as many are the same lines rewritten, each in its place.
    const alike = changedA.length === changedB.length ? (i, j) => (i === j ? 1 : 0) : (i, j) => {
      const worth = likeness(changedA[i], changedB[j]);
      return worth >= ALIKE ? worth : 0;
    };
    for (const [i, j] of linedUp(changedA, changedB, alike)) {
      map[start + fromA + 1 + i + 1] = start + fromB + 1 + j + 1;
    }
  }
  return map;
}

// A value as the words about a parting quote it: a text in quotes with what is not printable
// escaped, a list as JSON, cut short where long.
function valueWords(value) {
  const cut = (text) => (text.length > 60 ? text.slice(0, 59) + '…' : text);
  if (typeof value === 'string') return `"${cut(drawShownText(value))}"`;
  if (Array.isArray(value)) return cut(JSON.stringify(drawValue(value)));
  return String(value);
}

function same(x, y) {
  return JSON.stringify(x) === JSON.stringify(y);
}

// Where two states' cells differ: { at } the first differing position, [row, column] for a grid,
// or { length: [x, y] } where the two have other lengths (of the grid's row ROW), or null.
function cellsPart(x, y) {
  if (x === null || y === null || x === undefined || y === undefined || same(x, y)) return null;
  const cells = (value) => (typeof value === 'string' ? Array.from(value) : value);
  const [a, b] = [cells(x), cells(y)];
  if (!Array.isArray(a) || !Array.isArray(b)) return null;
  const grid = a.some(Array.isArray) || b.some(Array.isArray);
  for (let at = 0; at < Math.min(a.length, b.length); at += 1) {
    if (same(a[at], b[at])) continue;
    if (grid && Array.isArray(a[at]) && Array.isArray(b[at])) {
      const row = a[at];
      const other = b[at];
      for (let column = 0; column < Math.min(row.length, other.length); column += 1) {
        if (!same(row[column], other[column])) {
          return { at: [at, column], values: [row[column], other[column]], grid };
        }
      }
      return { length: [row.length, other.length], row: at, grid };
    }
    return { at, values: [a[at], b[at]], grid, text: typeof x === 'string' };
  }
  return { length: [a.length, b.length], grid, text: typeof x === 'string' };
}

// What differs between step X of a version and step Y of the program as written, MAP lining up
// the version's lines with the program's: each difference as { kind, ... }, none where they
// agree.
function differencesOf(x, y, map) {
  if ((map[x.line] ?? 0) !== y.line) return [{ kind: 'line' }];
  const found = [];
  // A test with another outcome, or a test where the other run tests nothing.
  if ((x.test === undefined) !== (y.test === undefined) || x.holds !== y.holds) {
    found.push({ kind: 'test' });
  }
  const names = [...new Set([...Object.keys(x.recorded), ...Object.keys(y.recorded)])];
  for (const name of names) {
    if (!same(x.recorded[name], y.recorded[name])) {
      found.push({ kind: 'variable', name, values: [x.recorded[name], y.recorded[name]] });
    }
  }
  const cells = cellsPart(x.array, y.array);
  if (cells) found.push({ kind: 'cells', ...cells });
  for (const kind of ['returns', 'out', 'err']) {
    if (!same(x[kind], y[kind])) found.push({ kind, values: [x[kind], y[kind]] });
  }
  return found;
}

// What a step holds of what its statement did: a value returned and bytes written. Where the
// statement ran steps of its own first, it returned or wrote after them, before the step of index
// `through`.
const DONE_BY_THE_STATEMENT = ['returns', 'out', 'err'];

// Where runs A (a version's) and B (the program as written's) part, each { total, steps } with
// steps as drawRecordedStep gives them, A's step beside B's of the same index, MAP lining up
// their lines: { at, differences } with AT the position in A's steps of the first step whose
// statement or state differs from B's, in the order the two ran; { at, ended: 'mine' } where A
// ends first and every step before agrees (AT its last step, or null where it has none);
// { at, ended: 'original' } where B ends first; or null where every step kept of both agrees and
// the runs are as long.
function partingOf(a, b, map) {
  const byIndex = new Map(b.steps.map((step) => [step.index, step]));
  let held = null; // { found, until }: a difference done before the step of index `until`
  for (let at = 0; at < a.steps.length; at += 1) {
    const step = a.steps[at];
    if (held !== null && step.index >= held.until) return held.found;
    const other = byIndex.get(step.index);
    if (other === undefined) {
      if (step.index < b.total) continue; // not kept of B
      return { at, ended: 'original' };
    }
    const differences = differencesOf(step, other, map);
    const until = Math.max(step.through ?? 0, other.through ?? 0);
    if (differences.some((d) => !DONE_BY_THE_STATEMENT.includes(d.kind)) ||
      (differences.length > 0 && until <= step.index + 1)) return { at, differences };
    // The first done of those that the steps in between may yet come before.
    if (differences.length > 0 && (held === null || until < held.until)) {
      held = { found: { at, differences }, until };
    }
  }
  if (held !== null) return held.found;
  if (a.total >= b.total) return null;
  return { at: a.steps.length > 0 ? a.steps.length - 1 : null, ended: 'mine' };
}

// The position in A's steps of the first step where the two runs part, or null; what differs
// there is kept for the words and the marks.
function firstParting(a, b) {
  linesMapped = lineMap(sourceLines, writtenLines());
  partingFound = partingOf(a, b, linesMapped);
  return partingFound === null ? null : partingFound.at;
}

// A line of LINES as the words quote it.
function quotedLine(lines, line) {
  const code = (lines[line - 1] ?? '').trim();
  return `line ${line}, \`${code.length > 60 ? code.slice(0, 59) + '…' : code}\``;
}

// Whether the step at AT of STEPS is the first test of its loop: the step before it is the
// loop's own, on the same line.
function firstTest(steps, at) {
  const before = steps[at - 1];
  return before !== undefined && before.test === undefined && before.line === steps[at].line &&
    before.index === steps[at].index - 1;
}

// What a difference found at steps X and Y says, in words.
function differenceWords(difference, x, y, firstOfLoop) {
  const named = versionName();
  const [mine, original] = difference.values ?? [];
  if (difference.kind === 'test' && (x.test === undefined || y.test === undefined)) {
    return x.test === undefined ? `the program as written tests \`${y.test}\`, and ` +
      `${named} does not` : `${named} tests \`${x.test}\`, and the program as written ` +
      'does not';
  }
  if (difference.kind === 'test') {
    const go = (holds) => (holds ? (firstOfLoop ? 'enters the loop' : 'goes round again') :
      (firstOfLoop ? 'skips the loop' : 'leaves the loop'));
    const outcome = (holds) => (holds ? 'holds' : 'fails');
    const names = [...new Set(`${x.test} ${y.test}`.match(/[A-Za-z_]\w*/g) ?? [])]
      .filter((name) => x.variables[name] !== undefined &&
        same(x.variables[name], y.variables[name]));
    const values = names.map((name) => `${name} = ${valueWords(x.recorded[name])}`);
    const theirs = go(x.holds).endsWith('the loop') ? go(y.holds).replace('the loop', 'it') :
      go(y.holds);
    return `${named} ${go(x.holds)} where the program as written ${theirs}: ` +
      (x.test === y.test ? `the test \`${x.test}\` ${outcome(x.holds)} in ${named} and ` +
        `${outcome(y.holds)} in the program's` : `${named}'s test \`${x.test}\` ` +
        `${outcome(x.holds)} where the program's \`${y.test}\` ${outcome(y.holds)}`) +
      (values.length > 0 ? `, with ${values.join(' and ')}` : '');
  }
  if (difference.kind === 'variable') {
    if (mine === undefined) {
      return `the program's \`${difference.name}\` is ${valueWords(original)}, which ` +
        `${named} does not hold`;
    }
    if (original === undefined) {
      return `${named}'s \`${difference.name}\` is ${valueWords(mine)}, which the program ` +
        'as written does not hold';
    }
    return `${named}'s \`${difference.name}\` is ${valueWords(mine)} where the program's ` +
      `is ${valueWords(original)}`;
  }
  if (difference.kind === 'cells') {
    const whole = difference.grid ? 'grid' : difference.text ? 'text' : 'array';
    if (difference.length) {
      const [a, b] = difference.length;
      if (difference.row !== undefined) {
        return `row ${difference.row} of ${named}'s grid has ${a} ` +
          `${a === 1 ? 'value' : 'values'} where the program's has ${b}`;
      }
      const unit = difference.grid ? 'rows' : difference.text ? 'bytes' : 'cells';
      return `${named}'s ${whole} has ${a} ${unit} where the program's has ${b}`;
    }
    const place = difference.grid ? `row ${difference.at[0]}, column ${difference.at[1]}` :
      `position ${difference.at}`;
    const cell = (value) => (difference.text ? valueWords(value) : String(value));
    return `${place} of ${named}'s ${whole} holds ${cell(mine)} where the program's holds ` +
      `${cell(original)}`;
  }
  if (difference.kind === 'returns') {
    if (mine === undefined || original === undefined) {
      return mine === undefined ?
        `the program as written returns ${valueWords(original)}, and ${named} does not` :
        `${named} returns ${valueWords(mine)}, and the program as written does not`;
    }
    return `${named} returns ${valueWords(mine)} where the program as written returns ` +
      valueWords(original);
  }
  const stream = difference.kind === 'out' ? 'writes' : 'writes to standard error';
  const written = (value) => (value === undefined ? 'nothing' : valueWords(value));
  return `${named} ${stream} ${written(mine)} where the program as written ${stream} ` +
    written(original);
}

// The words about FOUND, the parting of the runs A and B, LINES and WRITTEN their sources' lines
// and MAP the one lined up with the other.
function partingWords(found, a, b, lines, written, map) {
  const named = versionName();
  const namedFirst = versionName(true);
  const count = (n) => n.toLocaleString('en');
  if (found === null) {
    return 'The two runs agree at every step kept, in every value, test, value returned and ' +
      'write that a step holds: they part in what the steps kept do not hold, a step that the ' +
      'view does not keep or code outside the functions that it steps through.';
  }
  if (found.ended === 'mine') {
    return found.at === null ? `${namedFirst} ends before its operation runs, where the ` +
      `program as written takes ${count(b.total)} steps.` :
      `${namedFirst}'s run ends after step ${count(a.total)}, which the view opens at, and ` +
      `agrees with the program as written up to there; the program as written goes on, to ` +
      `${count(b.total)} steps in all.`;
  }
  const step = a.steps[found.at];
  const where = `They part at step ${count(step.index + 1)}, which the view opens at`;
  if (found.ended === 'original') {
    return `${where}: the program as written has ended there, after ${count(b.total)} steps, ` +
      `and ${named} goes on.`;
  }
  const other = b.steps.find((s) => s.index === step.index);
  if (found.differences[0].kind === 'line') {
    const before = a.steps[found.at - 1];
    const mapped = map[step.line] ?? 0;
    const mine = quotedLine(lines, step.line) + (mapped === 0 ? ', a line that the program as ' +
      'written does not have' : '');
    return `${where}: ` + (before && before.index === step.index - 1 ?
      `after ${quotedLine(lines, before.line)}, ${named} goes on at ${mine}, where the ` +
      `program as written goes on at ${quotedLine(written, other.line)}.` :
      `here ${named} is at ${mine}, where the program as written is at ` +
      `${quotedLine(written, other.line)}.`);
  }
  // A variable that holds the cells drawn is told by its cells.
  const told = found.differences.filter((d) => !(d.kind === 'variable' &&
    found.differences.some((c) => c.kind === 'cells') &&
    (same(d.values[0], step.array) || same(d.values[1], other.array))));
  const words = told.slice(0, 3).map((d) => differenceWords(d, step, other,
    firstTest(a.steps, found.at)));
  const more = told.length - words.length;
  return `${where}: here ${words.join('; ')}` + (more > 0 ? `; and ${more} more ` +
    (more === 1 ? 'difference' : 'differences') : '') + '.';
}

function besideWords() {
  const named = versionName();
  const namedFirst = versionName(true);
  const count = (run) => run.total.toLocaleString('en');
  const lined = shown.total === beside.total ? '' : ` ${namedFirst} takes ${count(shown)} steps ` +
    `and the program as written ${count(beside)}: the steps are lined up by the order in which ` +
    'they ran, step 1 beside step 1, so after they part a step may stand beside one of other ' +
    'code.';
  return `Beside ${named}'s run, the program as written on the same input. ` +
    partingWords(partingFound, shown, beside, sourceLines, writtenLines(), linesMapped) + lined;
}

// Marks what differs at the parting step in both panels: the variables' rows, the cells in the
// pictures, and a value returned or bytes written, told after each panel's explanation.
function markParting(step, other) {
  const mark = (panel, run) => {
    for (const difference of partingFound.differences) {
      if (difference.kind === 'variable') {
        for (const row of byId(panel + 'variables').tBodies[0].rows) {
          if (row.cells[0].textContent === difference.name) row.classList.add('parting');
        }
      } else if (difference.kind === 'cells' && difference.at !== undefined) {
        markCell(byId(panel + 'picture'), difference.at);
      } else if (['returns', 'out', 'err'].includes(difference.kind)) {
        const value = run[difference.kind];
        if (value === undefined) continue;
        const said = document.createElement('span');
        said.className = 'parting';
        said.textContent = difference.kind === 'returns' ? `Returns ${valueWords(value)}.` :
          `Writes ${valueWords(value)}${difference.kind === 'err' ? ' to standard error' : ''}.`;
        byId(panel + 'explain').append(' ', said);
      }
    }
  };
  mark('step-', step);
  mark('original-', other);
}

// Marks the cell at AT (a position, or [row, column] in a grid) in PICTURE, where it is drawn:
// a cell is a rect, with its value after it and, in an array, its position under it.
function markCell(picture, at) {
  const size = 40;
  const gap = 4;
  let cell = null;
  if (Array.isArray(at)) {
    const [x, y] = [48 + at[1] * (size + gap), at[0] * (size + gap)];
    cell = picture.querySelector(`rect[x="${x}"][y="${y}"]`);
  } else {
    const label = [...picture.querySelectorAll('text')].find((text) =>
      text.getAttribute('y') === String(size + 14) && text.textContent === String(at));
    cell = label?.previousElementSibling?.previousElementSibling ?? null;
  }
  if (cell?.tagName.toLowerCase() === 'rect') cell.classList.add('parting');
}

// The program as written's step beside the version's STEP: the one of the same index.
function showBeside(step) {
  byId('step-beside').hidden = beside === null;
  byId('mine-title').hidden = beside === null;
  byId('mine-title').textContent = versionName(true);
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
  if (parted !== null && stepAt === parted && partingFound?.differences) {
    markParting(step, beside.steps[at]);
  }
}

// For the browser test: the steps of the program as written beside a version's, as steps()
// gives a run's, and the position of the first step where the two part.
window.originalSteps = () => stepsOf(beside);
window.parting = () => parted;
