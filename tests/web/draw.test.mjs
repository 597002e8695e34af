// The drawer of the steps (steps/draw.js), which the page's step view and the guide's pictures
// both draw with, on steps at its edges: every byte of a text drawn visibly, the positions in use
// marked on an array too wide to draw whole, and the mark just past the last cell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { drawStep, drawDescription, drawRoles, drawDecision, drawSortedness, DRAW_COLOURS } =
  createRequire(import.meta.url)(join(here, '..', '..', 'steps', 'draw.js'));

// WCAG's contrast of two colours #rrggbb.
function contrast(a, b) {
  const luminance = (hex) => {
    const [r, g, b] = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255)
      .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

test('each fill that marks a part stands out from the white by 3:1, and carries text at 4.5:1', () => {
  for (const [role, fill] of Object.entries(DRAW_COLOURS)) {
    if (role === 'plain') continue;
    assert.ok(contrast(fill, '#ffffff') >= 3, `${role} ${fill}: ${contrast(fill, '#ffffff')}`);
    assert.ok(contrast(fill, '#1f2328') >= 4.5, `${role} ${fill} under the text`);
  }
});

// The texts of the SVG's text elements, in order.
function texts(svg) {
  return [...svg.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map((m) => m[1]);
}

// A step of string-walk as the recorder writes it: the text's bytes, a character each.
function walkStep(bytes, position) {
  const text = String.fromCharCode(...bytes);
  return { function: 'main', line: 40, variables: { position, end: bytes.length, text },
    array: text };
}

test('every byte of a text is drawn visibly, one of 0x80 or more as its hex value', () => {
  // héllo: é is the two bytes C3 A9.
  const step = walkStep([0x68, 0xc3, 0xa9, 0x6c, 0x6c, 0x6f], 2);
  const { cells, roles } = drawRoles('string-walk', step);
  assert.deepEqual(cells, ['h', '\\xC3', '\\xA9', 'l', 'l', 'o']);
  assert.equal(roles[2], 'read');
  const drawn = texts(drawStep('string-walk', step));
  for (const cell of ['h', '\\xC3', '\\xA9', 'l', 'o']) assert.ok(drawn.includes(cell), cell);
  assert.match(drawDescription('string-walk', step), /^0: h \(kept\), 1: \\xC3 \(kept\), 2: \\xA9 \(read/);
  // The bytes of a four-byte emoji, and the highest byte.
  assert.deepEqual(drawRoles('string-walk', walkStep([0xf0, 0x9f, 0x98, 0x80, 0xff], 0)).cells,
    ['\\xF0', '\\x9F', '\\x98', '\\x80', '\\xFF']);
});

// Each text element's x, which is its middle, and the SVG's width.
function placed(svg) {
  const width = Number(/^<svg[^>]* width="(\d+(?:\.\d+)?)"/.exec(svg)[1]);
  const at = [...svg.matchAll(/<text x="([\d.]+)"[^>]*>([^<]*)<\/text>/g)]
    .map((m) => ({ x: Number(m[1]), text: m[2] }));
  return { width, at };
}

// A name is drawn whole within the picture: its middle at least half its length in from either
// edge, at 8 px a character.
function wholeWithin(svg, name) {
  const { width, at } = placed(svg);
  const mark = at.find((t) => t.text === name);
  assert.ok(mark, `${name} is drawn`);
  assert.ok(mark.x + name.length * 4 <= width, `${name} at ${mark.x} is cut off at ${width}`);
  assert.ok(mark.x - name.length * 4 >= 0, `${name} at ${mark.x} is cut off at 0`);
}

test("string-walk's end is marked just past the last byte, and drawn whole", () => {
  const step = walkStep([0x61, 0x62, 0x63], 3);
  const { marks } = drawRoles('string-walk', step);
  assert.deepEqual(marks, [['position', 3], ['end', 3]]);
  const svg = drawStep('string-walk', step);
  wholeWithin(svg, 'position');
  wholeWithin(svg, 'end');
});

test("rem-dups' kept at the end of the array is drawn whole", () => {
  const step = { function: 'remDups', line: 34, variables: { count: 3, kept: 3, lastKept: 1 },
    array: [1, 2, 1] };
  wholeWithin(drawStep('rem-dups', step), 'kept');
});

test("string-walk's position at its first byte is drawn whole", () => {
  wholeWithin(drawStep('string-walk', walkStep([0x61, 0x62], 0)), 'position');
});

test('a value of up to eleven characters is drawn within its cell', () => {
  const values = [-2147483648, 2147483647, -1000000, 100000, -5];
  const svg = drawStep('rem-dups', { function: 'remDups', line: 34,
    variables: { count: values.length, kept: 1, lastKept: -5 }, array: values });
  for (const value of values) {
    const tag = new RegExp(`<text ([^>]*)>${value}<`).exec(svg);
    assert.ok(tag, `${value} is drawn`);
    const pressed = / textLength="([\d.]+)"/.exec(tag[1]);
    // ui-monospace at 11 px is about 6.6 px a character; a cell is 40 px wide.
    const width = pressed ? Number(pressed[1]) : String(value).length * 6.6;
    assert.ok(width <= 38, `${value} takes ${width} px of its 40 px cell`);
  }
});

test('low, high and mid are marked on a 100-value array, which is drawn around them', () => {
  const array = Array.from({ length: 100 }, (_, i) => i * 3);
  const step = { function: 'lastOccur', line: 22, variables: { count: 100, key: 200, low: 60,
    high: 99, mid: 79 }, array };
  const { roles, marks } = drawRoles('last-occur', step);
  assert.deepEqual(marks, [['low', 60], ['high', 99], ['mid', 79]]);
  assert.equal(roles[79], 'probe');
  assert.equal(roles[59], 'out');
  assert.equal(roles[60], 'plain');
  const drawn = texts(drawStep('last-occur', step));
  assert.ok(drawn.includes('low'), 'low is drawn');
  assert.ok(drawn.includes('mid'), 'mid is drawn');
  // The cells drawn are those around low and mid, with their positions under them.
  assert.ok(drawn.includes(String(array[79])) && drawn.includes('79'));
  assert.ok(drawn.includes(String(array[60])) && drawn.includes('60'));
});

// last-occur's loop, run on VALUES for KEY: at each probe, the step the recorder writes at
// `if (values[mid] > key)` and what the run does next there, { returns } or { low, high }.
function lastOccurProbes(values, key) {
  const probes = [];
  let low = 0;
  let high = values.length - 1;
  while (low <= high) {
    const mid = low + Math.floor((high - low) / 2);
    const step = { function: 'lastOccur', line: 25, array: values,
      variables: { count: values.length, key, low, high, mid } };
    if (values[mid] > key) {
      high = mid - 1;
    } else if (values[mid] === key && (mid === high || values[mid + 1] !== key)) {
      probes.push({ step, next: { returns: mid } });
      return probes;
    } else {
      low = mid + 1;
    }
    probes.push({ step, next: { low, high } });
  }
  return probes;
}

// Every array of up to LONGEST values from 0 to TOP.
function everyArray(longest, top) {
  const arrays = [[]];
  for (let at = 0; arrays[at].length < longest; at += 1) {
    for (let value = 0; value <= top; value += 1) arrays.push([...arrays[at], value]);
  }
  return arrays;
}

test("last-occur's probe says what the run does next, on sorted input and on unsorted", () => {
  let unsortedReturns = 0;
  for (const values of everyArray(5, 3)) {
    const { sorted } = drawSortedness([{ variables: {}, array: values }]);
    for (let key = -1; key <= 4; key += 1) {
      for (const { step, next } of lastOccurProbes(values, key)) {
        const said = drawDecision('last-occur', 'if (values[mid] > key) {', step, sorted);
        const where = `${JSON.stringify(values)}, key ${key}, mid ${step.variables.mid}: ${said}`;
        const told = /returns (-?\d+)$/.exec(said) ?? /so (low|high) = (-?\d+)$/.exec(said);
        assert.ok(told, where);
        if (next.returns !== undefined) {
          assert.equal(told[0], `returns ${next.returns}`, where);
          if (sorted === false) unsortedReturns += 1;
        } else {
          const moved = next.low !== step.variables.low ? 'low' : 'high';
          assert.equal(told[0], `so ${moved} = ${next[moved]}`, where);
        }
      }
    }
  }
  assert.ok(unsortedReturns > 100, `${unsortedReturns} returns on unsorted input`);
});

// The step view's note on unsorted input names the first position whose value is more than the
// one after it, and the two values in that order.
test('an unsorted input is told by its first descent, the greater value first', () => {
  const cases = [
    [[1, 3, 2], { sorted: false, at: 1, values: [3, 2] }],
    [[5, 1], { sorted: false, at: 0, values: [5, 1] }],
    [[4, 4, 5, 6, 7, 4, 4], { sorted: false, at: 4, values: [7, 4] }],
    [[-1, 2, 2, 0, -3], { sorted: false, at: 2, values: [2, 0] }],
    [[1, 1, 2], { sorted: true }],
    [[], { sorted: true }],
  ];
  for (const [array, told] of cases) {
    // The first step that holds an array holds the input.
    const steps = [{ variables: {}, array: null }, { variables: {}, array },
      { variables: {}, array: [9, 0] }];
    assert.deepEqual(drawSortedness(steps), told, JSON.stringify(array));
  }
  assert.deepEqual(drawSortedness([{ variables: {}, array: null }]), { sorted: null });
});
