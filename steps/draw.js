// Draws one step of a program's operation as SVG: its cells, each coloured by the part it plays
// at that step, with the positions that the operation's variables point at written under them.
// A step is what the instrumented build recorded (steps/steps.hpp): { function, line, variables,
// array }. It runs in the page and under node alike, and draws nothing that the step does not
// hold.
'use strict';

// Each fill has a contrast of 3:1 or more with the white around the cells, so that a part of
// the picture is seen as such (WCAG 1.4.11), and of 4.5:1 or more with the dark text on it.
const DRAW_COLOURS = {
  kept: '#3aa557', read: '#4a92e8', passed: '#e66d5c', out: '#8a939d', probe: '#cc7f1a',
  saved: '#cc7f1a', plain: '#ffffff',
};
const DRAW_WORDS = {
  kept: 'kept', read: 'read at this step', passed: 'already read', out: 'ruled out',
  probe: 'the probe, mid', saved: 'the saved value', plain: '',
};
// A wide array shows this many cells around the positions in use.
const DRAW_WINDOW = 32;

function drawEscape(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;',
    '"': '&quot;' })[c]);
}

// A text as the recorder writes it: each of its UTF-8 bytes as a character.
function drawBytesOf(text) {
  return String.fromCharCode(...new TextEncoder().encode(text));
}

// The text a string value stands for: the recorder writes a string's bytes as characters.
function drawBytesText(value) {
  const bytes = Uint8Array.from(value, (c) => c.charCodeAt(0) & 0xff);
  return new TextDecoder().decode(bytes);
}

// A byte as the programs' diagnostics show one that is not printable ASCII: \x and its hex.
function drawHex(code) {
  return '\\x' + code.toString(16).toUpperCase().padStart(2, '0');
}

// The whole UTF-8 character that starts at AT of a text recorded as bytes, with its length in
// bytes, or null where no character of more than one byte starts there.
const drawUtf8 = new TextDecoder('utf-8', { fatal: true });
function drawCharacterAt(bytes, at) {
  const lead = bytes.charCodeAt(at) & 0xff;
  const length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  if (length === 1 || at + length > bytes.length) return null;
  try {
    const piece = Uint8Array.from(bytes.slice(at, at + length), (c) => c.charCodeAt(0) & 0xff);
    return { character: drawUtf8.decode(piece), length };
  } catch {
    return null;
  }
}

// The byte at AT of a text recorded as bytes, as the programs' diagnostics show a byte: ASCII
// as itself, any other byte as \x and its hex value, with the UTF-8 character it is part of.
function drawByteAt(bytes, at) {
  const code = bytes.charCodeAt(at) & 0xff;
  if (code >= 0x20 && code < 0x7f) return JSON.stringify(bytes[at]);
  let start = at;
  while (start > 0 && at - start < 3 && (bytes.charCodeAt(start) & 0xc0) === 0x80) start -= 1;
  const whole = drawCharacterAt(bytes, start);
  return whole && start + whole.length > at ?
    `${drawHex(code)}, byte ${at - start + 1} of the ${whole.length} of ` +
    JSON.stringify(whole.character) : drawHex(code);
}

// A text recorded as bytes, as the view shows it in quotes: each whole UTF-8 character as
// itself, a quote, a backslash and the usual controls escaped as in C, and any other byte, one
// that is not part of a character among them, as \x and its hex value.
// NAMED: the bytes written as an escape; by default a string's, with its quote and line ends.
function drawShownText(bytes,
  named = { '"': '\\"', '\\': '\\\\', '\n': '\\n', '\t': '\\t', '\r': '\\r' }) {
  let out = '';
  for (let at = 0; at < bytes.length;) {
    const whole = drawCharacterAt(bytes, at);
    if (whole) {
      out += whole.character;
      at += whole.length;
      continue;
    }
    const code = bytes.charCodeAt(at) & 0xff;
    out += named[bytes[at]] ?? (code >= 0x20 && code < 0x7f ? bytes[at] : drawHex(code));
    at += 1;
  }
  return out;
}

// Whether the input that a run of rem-dups or last-occur holds is sorted, from the first step
// with its cells: { sorted: true or false, at: the first position whose value is greater than
// the next one's }, or { sorted: null } where the cells are not recorded.
function drawSortedness(steps) {
  const first = steps.find((step) => Array.isArray(step.array));
  if (!first) return { sorted: null };
  const a = first.array;
  for (let at = 0; at + 1 < a.length; at += 1) {
    if (a[at] > a[at + 1]) return { sorted: false, at, values: [a[at], a[at + 1]] };
  }
  return { sorted: true };
}

// A value as the recorder wrote it, with a string's bytes turned back into text.
function drawValue(value) {
  if (typeof value === 'string') return drawBytesText(value);
  if (Array.isArray(value)) return value.map(drawValue);
  return value;
}

// A step as the recorder wrote it, with its variables' strings and its test as text. Its array
// stays as it was recorded: a text's cells are its bytes.
function drawRecordedStep(step) {
  return {
    ...step, variables: Object.fromEntries(Object.entries(step.variables)
      .map(([name, value]) => [name, drawValue(value)])),
    recorded: step.variables,
    ...(step.test !== undefined ? { test: drawValue(step.test) } : {}),
  };
}

// Each cell's part, the names written under cells, and the values held aside beside the array,
// for one step of PROGRAM.
function drawRoles(program, step) {
  const v = step.variables;
  const cells = Array.isArray(step.array) ? step.array :
    typeof step.array === 'string' ? Array.from(step.array, (c) => c) : [];
  const roles = cells.map(() => 'plain');
  const marks = [];
  const aside = [];
  const mark = (name, at) => {
    if (Number.isInteger(at) && at >= 0 && at <= cells.length) marks.push([name, at]);
  };
  if (program === 'rem-dups') {
    const kept = v.kept;
    for (let at = 0; at < cells.length; at += 1) {
      if (kept !== undefined && at < kept) roles[at] = 'kept';
      // Read already, and not part of the kept values: whatever they hold, a value that was
      // kept is at its place below kept by now.
      else if (v.i !== undefined && at < v.i) roles[at] = 'passed';
    }
    if (v.i !== undefined && v.i < cells.length) roles[v.i] = 'read';
    mark('i', v.i);
    mark('kept', kept);
  } else if (program === 'last-occur') {
    for (let at = 0; at < cells.length; at += 1) {
      if (v.low !== undefined && (at < v.low || at > v.high)) roles[at] = 'out';
    }
    if (v.mid !== undefined && v.mid < cells.length) roles[v.mid] = 'probe';
    mark('low', v.low);
    mark('high', v.high);
    mark('mid', v.mid);
  } else if (program === 'left-rotate' || program === 'max-even-odd') {
    // max-even-odd compares the value at i with the one before it.
    const read = program === 'max-even-odd' ? [v.i - 1, v.i] : [v.i];
    for (const at of read) {
      if (v.i !== undefined && at >= 0 && at < cells.length) roles[at] = 'read';
    }
    mark('i', v.i);
    if (program === 'left-rotate' && v.first !== undefined) {
      aside.push({ name: 'first', value: v.first, role: 'saved' });
    }
  } else if (program === 'string-walk') {
    const at = v.position;
    for (let i = 0; i < cells.length; i += 1) {
      if (at !== undefined && i < at) roles[i] = 'kept';
    }
    if (at !== undefined && at < cells.length) roles[at] = 'read';
    mark('position', at);
    mark('end', v.end);
  }
  // A text's cells are its bytes, as the program walks them: a byte of a longer UTF-8 character
  // shows as its hex value.
  const shown = (c) => (typeof c !== 'string' ? c : c.charCodeAt(0) < 0x80 ? c :
    drawHex(c.charCodeAt(0)));
  return { cells: cells.map(shown), roles, marks, aside };
}

// The SVG of one step; the grid's rows, a row per line, for vector-grid.
function drawStep(program, step) {
  const size = 40;
  const gap = 4;
  const parts = [];
  let width = 0;
  let height = 0;
  const cell = (x, y, text, role) => {
    parts.push(`<rect x="${x}" y="${y}" width="${size}" height="${size}" rx="4" ` +
      `fill="${DRAW_COLOURS[role]}" stroke="${role === 'read' || role === 'probe' ? '#0550ae' :
        '#57606a'}" stroke-width="${role === 'read' || role === 'probe' ? 2.5 : 1}"/>`);
    // Six characters or more (-2147483648 among them) are pressed into the cell's width
    // rather than cut off at its edges.
    const characters = String(text).length;
    parts.push(`<text x="${x + size / 2}" y="${y + size / 2 + 6}" text-anchor="middle" ` +
      `font-family="ui-monospace, monospace" font-size="${characters > 4 ? 11 : 16}"` +
      (characters > 5 ? ` textLength="${size - 4}" lengthAdjust="spacingAndGlyphs"` : '') +
      ` fill="#1f2328">${drawEscape(text)}</text>`);
  };
  if (program === 'vector-grid' && Array.isArray(step.array)) {
    step.array.forEach((row, r) => {
      const y = r * (size + gap);
      parts.push(`<text x="0" y="${y + size / 2 + 5}" font-family="system-ui, sans-serif" ` +
        `font-size="13" fill="#57606a">row ${r}</text>`);
      row.forEach((value, c) => cell(48 + c * (size + gap), y, value, 'plain'));
      width = Math.max(width, 48 + row.length * (size + gap));
      height = y + size + gap;
    });
  } else {
    const { cells, roles, marks, aside } = drawRoles(program, step);
    const used = marks.map(([, at]) => at);
    let from = 0;
    if (cells.length > DRAW_WINDOW) {
      const centre = used.length > 0 ? Math.min(...used) : 0;
      from = Math.max(0, Math.min(centre - 4, cells.length - DRAW_WINDOW));
    }
    const to = Math.min(cells.length, from + DRAW_WINDOW);
    const x = (at) => (at - from) * (size + gap);
    for (let at = from; at < to; at += 1) {
      cell(x(at), 0, cells[at], roles[at]);
      parts.push(`<text x="${x(at) + size / 2}" y="${size + 14}" text-anchor="middle" ` +
        `font-family="system-ui, sans-serif" font-size="11" fill="#57606a">${at}</text>`);
    }
    // A name may point just past the last cell drawn (kept at the end, string-walk's end): its
    // place is drawn too, so that the name is not cut off.
    const past = marks.some(([, at]) => at === to) ? 1 : 0;
    width = Math.max(1, to - from + past) * (size + gap);
    // The names under the cells they point at, one line each, so that none hides another.
    marks.forEach(([name, at], line) => {
      if (at < from || at > to) return;
      const y = size + 32 + line * 16;
      // Under its cell, but never past an edge of the picture: a name longer than a cell at
      // either end moves in (a character of 13 px is about 8 px wide).
      const half = name.length * 4 + 1;
      const middle = Math.min(Math.max(x(at) + size / 2, half), width - half);
      parts.push(`<text x="${middle}" y="${y}" text-anchor="middle" ` +
        `font-family="ui-monospace, monospace" font-size="13" fill="#0550ae">` +
        `${drawEscape(name)}</text>`);
    });
    height = size + 36 + marks.length * 16;
    for (const { name, value, role } of aside) {
      const at = width + 24;
      parts.push(`<text x="${at + size / 2}" y="${size + 32}" text-anchor="middle" ` +
        `font-family="ui-monospace, monospace" font-size="13" fill="#0550ae">` +
        `${drawEscape(name)}</text>`);
      cell(at, 0, value, role);
      width = at + size + gap;
    }
  }
  if (parts.length === 0) return '';
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}" aria-hidden="true">${parts.join('')}</svg>`;
}

// What the picture shows, in words: each cell with its part, for a screen reader and a legend.
function drawDescription(program, step) {
  if (program === 'vector-grid' && Array.isArray(step.array)) {
    return step.array.map((row, r) => `row ${r}: ${row.length ? row.join(' ') : 'empty'}`)
      .join('; ');
  }
  const { cells, roles, marks } = drawRoles(program, step);
  if (cells.length === 0) return '';
  const told = cells.slice(0, 64).map((c, at) => `${at}: ${c}${roles[at] === 'plain' ? '' :
    ' (' + DRAW_WORDS[roles[at]] + ')'}`);
  const where = marks.map(([name, at]) => `${name} at ${at}`);
  return told.join(', ') + (cells.length > 64 ? ', …' : '') +
    (where.length ? '. ' + where.join(', ') : '');
}

// What a test of a loop's condition came to, as the run recorded it, with the values compared
// where the condition is one comparison of variables that the step holds and whole numbers.
function drawTest(step) {
  const outcome = step.holds ? 'holds, so the loop goes on' : 'fails, so the loop ends';
  const compared = /^([\w.]+) (<=|>=|<|>|==|!=) ([\w.]+)$/.exec(step.test);
  const valueOf = (word) => (/^-?\d+$/.test(word) ? Number(word) : step.variables[word]);
  if (compared && Number.isFinite(valueOf(compared[1])) && Number.isFinite(valueOf(compared[3]))) {
    return `the test ${step.test}: ${valueOf(compared[1])} ${compared[2]} ` +
      `${valueOf(compared[3])} ${outcome}`;
  }
  return `the test ${step.test} ${outcome}`;
}

// What the line about to run (CODE, its text) decides or moves, worked out from the values the
// step holds, for the lines where an operation's technique shows; null elsewhere, and null where
// the step does not hold what it would take (an array of more than 1,000 cells is recorded
// without them). SORTED tells whether the run's input is sorted (true, false, or null where it
// is not known): only then does the line state what sorted input makes true. The step view and
// the guide's pictures say it alike.
function drawDecision(program, code, step, sorted = true) {
  if (step.test !== undefined) return drawTest(step);
  const v = step.variables;
  const a = Array.isArray(step.array) ? step.array : null;
  const cell = (at) => (a !== null && Number.isInteger(at) && at >= 0 && at < a.length ?
    a[at] : undefined);
  const parity = (x) => (x % 2 === 0 ? 'even' : 'odd');
  if (program === 'rem-dups' && code.startsWith('for (int i = 1;')) {
    return `position 0 is always kept: kept = ${v.kept}, lastKept = ${v.lastKept}`;
  }
  if (program === 'rem-dups' && code.startsWith('return kept;')) {
    return sorted === true ?
      `returns ${v.kept}: positions 0 to ${v.kept - 1} hold one of each value` :
      `returns ${v.kept}: positions 0 to ${v.kept - 1} hold the values kept, each one ` +
      'different from the one kept before it';
  }
  if (program === 'last-occur' && code.startsWith('return -1;')) {
    return `low ${v.low} > high ${v.high}: the range is empty, returns -1`;
  }
  if (program === 'last-occur' && code.startsWith('return mid;')) {
    return sorted === true ? `returns ${v.mid}, the last position that holds ${v.key}` :
      `returns ${v.mid}, a position that holds ${v.key}`;
  }
  if (program === 'rem-dups' && code.startsWith('if (values[i] != lastKept)')) {
    const at = cell(v.i);
    if (at === undefined) return null;
    return at !== v.lastKept ?
      `${at} ≠ ${v.lastKept}: kept, copied to ${v.kept}, and kept becomes ${v.kept + 1}` :
      `${at} = ${v.lastKept}: a repeat, dropped; kept stays ${v.kept}`;
  }
  if (program === 'last-occur' && code.startsWith('if (values[mid] > key)')) {
    const at = cell(v.mid);
    if (at === undefined) return null;
    const known = sorted === true;
    if (at > v.key) {
      return known ? `${at} > ${v.key}: the key can only lie below mid, so high = ${v.mid - 1}` :
        `${at} > ${v.key}, so high = ${v.mid - 1}`;
    }
    const next = cell(v.mid + 1);
    if (at === v.key && v.mid !== v.high && next === undefined) return null;
    if (at === v.key && (v.mid === v.high || next !== v.key)) {
      return known ? `${at} = ${v.key}, and nothing above mid holds ${v.key}: returns ${v.mid}` :
        v.mid === v.high ? `${at} = ${v.key}, and mid is high: returns ${v.mid}` :
        `${at} = ${v.key}, and position ${v.mid + 1} holds ${next}: returns ${v.mid}`;
    }
    if (at === v.key) {
      return `${at} = ${v.key}, but position ${v.mid + 1} holds ${v.key} too, ` +
        `so low = ${v.mid + 1}`;
    }
    return known ? `${at} < ${v.key}: the key can only lie above mid, so low = ${v.mid + 1}` :
      `${at} < ${v.key}, so low = ${v.mid + 1}`;
  }
  if (program === 'left-rotate') {
    if (code.startsWith('const int first')) {
      return cell(0) === undefined ? null : `${cell(0)} is saved in first`;
    }
    if (code.startsWith('values[i - 1] = values[i]')) {
      return cell(v.i) === undefined ? null :
        `${cell(v.i)} is copied from position ${v.i} to ${v.i - 1}`;
    }
    if (code.startsWith('values[count - 1] = first')) {
      return `first, ${v.first}, goes to position ${v.count - 1}`;
    }
    if (code === '}' && v.first !== undefined) return 'every value is one place further left';
  }
  if (program === 'max-even-odd' && code.startsWith('const bool alternates')) {
    const [x, y] = [cell(v.i - 1), cell(v.i)];
    if (x === undefined || y === undefined) return null;
    const goesOn = parity(x) !== parity(y);
    return `${x} is ${parity(x)} and ${y} is ${parity(y)}: ` +
      (goesOn ? `the run goes on, to ${v.current + 1}` : 'a new run starts, of 1') +
      `; best so far ${Math.max(v.best, goesOn ? v.current + 1 : 1)}`;
  }
  if (program === 'max-even-odd' && code.startsWith('for (int i = 1;')) {
    return `the first value alone is a run of 1: current = ${v.current}, best = ${v.best}`;
  }
  if (program === 'max-even-odd' && code.startsWith('return best;')) {
    return `returns ${v.best}, the longest run`;
  }
  if (program === 'string-walk' && code.startsWith('const char character')) {
    if (typeof step.array !== 'string' || !(v.position >= 0 && v.position < step.array.length)) {
      return null;
    }
    return `reads the byte at position ${v.position}: ${drawByteAt(step.array, v.position)}`;
  }
  return null;
}

if (typeof module === 'object') {
  module.exports = {
    drawStep, drawDescription, drawRoles, drawDecision, drawEscape, drawValue, drawRecordedStep,
    drawSortedness, DRAW_COLOURS, DRAW_WORDS,
  };
}
