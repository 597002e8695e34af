// The step view: each program's steps against its native step build, the data typed for them,
// what each step says, the controls, and runs too long to keep.
// Alone: ctest --test-dir build/web -R WebPage.StepView --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import {
  servePage, address, browser, native, open, state, until, text, type, close, nativeSteps,
  stepThrough, explainedAt, stepOnLine, sourceLines,
} from './page-helper.mjs';

servePage('steps');

// The environment, given to nativeSteps, in which left-rotate's and max-even-odd's operation
// runs on the input.
const DATA = { STEPS_DATA: '1' };

const stepInputs = {
  'rem-dups': '7 10 20 20 30 30 30 30\n', 'last-occur': '10 1 3 3 5 8 8 8 8 9 12\n8\n',
  'factorial-digits': '2 25 3\n', 'name-echo': 'Zoë\n', 'left-rotate': undefined,
  'max-even-odd': undefined, 'vector-grid': undefined, 'string-walk': undefined,
};

for (const [program, input] of Object.entries(stepInputs)) {
  test(`${program}'s step view shows the states of its instrumented build`, async () => {
    const { page, errors } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    // The programs that read take input, and the others their data, which starts as their
    // built-in one, so that their steps here are those of the program's own run.
    assert.equal(await page.locator('#step-from-run').isVisible(), input !== undefined);
    const shown = await stepThrough(page, input);
    const native = nativeSteps(program, input ?? '');
    assert.equal(shown.length, native.steps.length);
    for (let at = 0; at < shown.length; at += 1) {
      assert.ok(close(shown[at], native.steps[at]),
        `step ${at + 1}: ${JSON.stringify(shown[at])} against ${JSON.stringify(native.steps[at])}`);
    }
    assert.match(await page.locator('#step-note').textContent(), new RegExp(`^All ${shown.length} steps`));
    // Each step marks its line in the source, and that line is in the function it runs.
    await page.click('#step-last');
    const last = shown[shown.length - 1];
    assert.equal(await page.locator('#current-line').getAttribute('data-line'), String(last.line));
    assert.match(await page.locator('#step-explain').textContent(), new RegExp(`^Line ${last.line}, in `));
    assert.match(await page.locator('#step-position').textContent(), new RegExp(`^Step ${shown.length} of ${shown.length}$`));
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A marked line that the pane shows but in part, at its top or its bottom edge, is brought
// wholly into sight: the pane's padding counts.
test('the marked line is scrolled wholly into sight, however little of it was hidden', async () => {
  const { page, errors } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  for (const hidden of [1, 4, 7]) {
    for (const edge of ['bottom', 'top']) {
      const seen = await page.evaluate(([by, at]) => {
        const source = document.getElementById('source');
        const style = getComputedStyle(source);
        const height = parseFloat(style.lineHeight);
        const line = 40;
        const top = parseFloat(style.paddingTop) + (line - 1) * height;
        source.scrollTop = at === 'bottom' ? top + height - by - source.clientHeight : top + by;
        highlightLine(line);
        const pane = source.getBoundingClientRect();
        const marked = document.getElementById('current-line').getBoundingClientRect();
        return { above: pane.top + source.clientTop - marked.top,
          below: marked.bottom - (pane.top + source.clientTop + source.clientHeight) };
      }, [hidden, edge]);
      assert.ok(seen.above <= 0.5 && seen.below <= 0.5, `${hidden} px at the ${edge}: ` +
        JSON.stringify(seen));
    }
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('left-rotate and max-even-odd are stepped on an array the learner types, and only on one', async () => {
  for (const [program, typed, last] of [['left-rotate', ' 7 -3\n +2 ', [-3, 2, 7]],
    ['max-even-odd', '-3 -2 7 -8 0 5 -1 4', [-3, -2, 7, -8, 0, 5, -1, 4]]]) {
    const { page, errors } = await open(program);
    const shown = await stepThrough(page, typed);
    const native = nativeSteps(program, typed, -1, {}, DATA);
    assert.deepEqual(shown, native.steps);
    assert.deepEqual(shown[shown.length - 1].array, last);
    for (const [bad, why] of [['1 x 3', /^"x" is not a whole number/],
      ['2147483648', /^"2147483648" is not a whole number/],
      [Array(1001).fill('1').join(' '), /^The array has 1001 values; the view takes up to 1000\.$/]]) {
      await page.fill('#step-input', bad);
      await page.click('#step-run');
      assert.match(await page.locator('#step-status').textContent(), why);
      assert.deepEqual(await page.evaluate(() => window.steps()), shown, 'the steps before stay');
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// The number of the first line of a source of the project that starts with CODE.
function lineOf(file, code) {
  return sourceLines(file).findIndex((text) => text.trim().startsWith(code)) + 1;
}

// Each test of a loop's condition is a step, with what it came to: every test of a loop holds
// but its last, which ends the loop, and the view says so with the values compared.
test("each test of a loop's condition is a step, and the last one ends the loop", async () => {
  const cases = [
    ['rem-dups', 'array_input/rem_dups.cpp', 'for (int i = 1; i < count; ++i)', '3 1 1 2\n',
      'the test i < count: 3 < 3 fails, so the loop ends', 2],
    ['last-occur', 'array_input/last_occur.cpp', 'while (low <= high)', '2 1 5\n9\n',
      'the test low <= high: 2 <= 1 fails, so the loop ends', 2],
    ['factorial-digits', 'factorial/factorial_digits.cpp', 'for (long long i = 2; i <= n; ++i)',
      '1 3\n', 'the test i <= n: 4 <= 3 fails, so the loop ends', 2],
    ['vector-grid', 'demos/vector_grid.cpp', 'for (int column = 0; column < columnCount;', '1 3',
      'the test column < columnCount: 3 < 3 fails, so the loop ends', 3],
    ['string-walk', 'demos/string_walk.cpp', 'for (auto position = text.begin();', 'ab',
      'the test position != end: 2 != 2 fails, so the loop ends', 2],
  ];
  for (const [program, file, code, input, words, passes] of cases) {
    const { page, errors } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    const shown = await stepThrough(page, input);
    const line = lineOf(file, code);
    const tests = shown.map((step, at) => ({ ...step, at })).filter((step) => step.line === line &&
      step.test !== undefined);
    assert.deepEqual(tests.map((step) => step.holds), [...Array(passes).fill(true), false], program);
    const last = tests[tests.length - 1];
    const explained = await explainedAt(page, last.at);
    assert.ok(explained.startsWith(`Line ${line}, in `), explained);
    assert.ok(explained.includes(` — ${words}`), explained);
    // The step after the last test is past the loop.
    assert.ok(shown[last.at + 1].line > line, `${program}: line ${shown[last.at + 1].line} after the test`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// The line that says what a step decides, at the first step on the line that shows each
// technique, with the values of the guide's examples.
test('each step says what its line decides', async () => {
  const cases = [
    ['rem-dups', 'array_input/rem_dups.cpp', 'if (values[i] != lastKept)', undefined,
      '20 ≠ 10: kept, copied to 1, and kept becomes 2'],
    ['rem-dups', 'array_input/rem_dups.cpp', 'if (values[i] != lastKept)', '3 5 5 6\n',
      '5 = 5: a repeat, dropped; kept stays 1'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '10 1 3 3 5 8 8 8 8 9 12 3\n',
      '8 > 3: the key can only lie below mid, so high = 3'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '3 7 7 7 7\n',
      '7 = 7, but position 2 holds 7 too, so low = 2'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '1 7 7\n',
      '7 = 7, and nothing above mid holds 7: returns 0'],
    ['last-occur', 'array_input/last_occur.cpp', 'if (values[mid] > key)', '1 4 9\n',
      '4 < 9: the key can only lie above mid, so low = 1'],
    ['left-rotate', 'array_fixed/left_rotate.cpp', 'values[i - 1] = values[i];', undefined,
      '45 is copied from position 1 to 0'],
    ['left-rotate', 'array_fixed/left_rotate.cpp', 'values[count - 1] = first;', undefined,
      'first, 23, goes to position 7'],
    ['max-even-odd', 'array_fixed/max_even_odd.cpp', 'const bool alternates', undefined,
      '5 is odd and 10 is even: the run goes on, to 2; best so far 2'],
    ['max-even-odd', 'array_fixed/max_even_odd.cpp', 'const bool alternates', '-3 5',
      '-3 is odd and 5 is odd: a new run starts, of 1; best so far 1'],
    ['string-walk', 'demos/string_walk.cpp', 'const char character', undefined,
      'reads the byte at position 0: "q"'],
  ];
  for (const [program, file, code, input, words] of cases) {
    const { page } = await open(program);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    const shown = await stepThrough(page, input);
    const line = lineOf(file, code);
    const at = stepOnLine(shown, line);
    assert.ok(at >= 0, `${program}: no step on line ${line}`);
    const explained = await explainedAt(page, at);
    assert.match(explained, new RegExp(`^Line ${line}, in \\w+: `));
    assert.ok(explained.includes(`: ${sourceLines(file)[line - 1].trim()} — ${words}`), explained);
    await page.close();
  }
});

test('vector-grid and string-walk are stepped on a grid and a text the learner types', async () => {
  for (const [program, typed, given, last, bad] of [
    ['vector-grid', ' 2  4 ', { rowCount: '2', columnCount: '4' }, [[10, 10, 10, 10], [10, 10, 10, 10]],
      [['21 2', /^The grid needs two whole numbers from 0 to 20/], ['3', /^The grid needs/]]],
    ['string-walk', 'Zoë 😀', { text: 'Zoë 😀' }, 'Zoë 😀',
      [['a\0b', /^The text cannot hold a NUL/], ['x'.repeat(1001), /^The text has 1001 characters/]]],
  ]) {
    const { page, errors } = await open(program);
    const shown = await stepThrough(page, typed);
    assert.deepEqual(shown, nativeSteps(program, '', -1, given).steps);
    assert.deepEqual(shown[shown.length - 1].array, last);
    for (const [text, why] of bad) {
      await page.fill('#step-input', text);
      await page.click('#step-run');
      assert.match(await page.locator('#step-status').textContent(), why);
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('the step view takes its data at their extremes', async () => {
  const ints = Array.from({ length: 1000 }, (_, i) => (i % 2 === 0 ? 2147483647 - i : -2147483648 + i));
  for (const [program, typed, native, last] of [
    ['left-rotate', '2147483647 -2147483648', DATA, [-2147483648, 2147483647]],
    ['max-even-odd', '-2147483648 2147483647 0', DATA, [-2147483648, 2147483647, 0]],
    ['left-rotate', ints.join(' '), null, [...ints.slice(1), ints[0]]],
    ['vector-grid', '0 5', {}, []],
    ['vector-grid', '20 20', null, Array.from({ length: 20 }, () => Array(20).fill(10))],
    ['string-walk', '', {}, ''],
    ['string-walk', 'x'.repeat(999) + '😀', null, 'x'.repeat(999) + '😀'],
  ]) {
    const { page, errors } = await open(program);
    const shown = await stepThrough(page, typed);
    if (native !== null) {
      const given = program === 'vector-grid' ?
        { rowCount: typed.split(' ')[0], columnCount: typed.split(' ')[1] } :
        program === 'string-walk' ? { text: typed } : {};
      assert.deepEqual(shown, nativeSteps(program, native === DATA ? typed : '', -1, given,
        native).steps, `${program} ${typed.slice(0, 30)}`);
    }
    if (program === 'left-rotate' && ints.length === last.length) {
      assert.deepEqual(shown[0].array, ints, 'all 1000 cells are recorded');
    }
    assert.deepEqual(shown[shown.length - 1].array, last, `${program} ${typed.slice(0, 30)}`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('the step controls at their ends, and a value that did not change is not told as changed', async () => {
  const { page, errors } = await open('vector-grid');
  const shown = await stepThrough(page);
  const position = () => page.locator('#step-position').textContent();
  await page.click('#step-first');
  await page.click('#step-previous');
  assert.match(await position(), new RegExp(`^Step 1 of ${shown.length}$`));
  // The slider says which step it is at, as the position does.
  await page.click('#step-next');
  assert.equal(await page.locator('#step-slider').getAttribute('aria-valuetext'),
    `Step 2 of ${shown.length}`);
  await page.click('#step-previous');
  // Play on the last step plays from the first.
  await page.click('#step-last');
  await page.click('#step-play');
  assert.match(await position(), new RegExp(`^Step 1 of ${shown.length}$`));
  assert.equal(await page.locator('#step-play').getAttribute('aria-pressed'), 'true');
  await page.click('#step-play');
  // The first step on which the grid is what it was at the step before, in the same function.
  const same = shown.findIndex((step, at) => at > 0 &&
    JSON.stringify(step.variables.rows) === JSON.stringify(shown[at - 1].variables.rows) &&
    step.variables.rows !== undefined && shown[at - 1].variables.rows !== undefined);
  assert.ok(same > 0);
  await page.click('#step-first');
  for (let at = 0; at < same; at += 1) await page.click('#step-next');
  assert.match(await position(), new RegExp(`^Step ${same + 1} of`));
  assert.doesNotMatch(await page.locator('#step-explain').textContent(), /\brows:/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('every explanation is true: of arrays of over 1,000 cells, of bytes, and of unsorted input', async () => {
  const remDupsIf = lineOf('array_input/rem_dups.cpp', 'if (values[i] != lastKept)');
  const remDupsReturn = lineOf('array_input/rem_dups.cpp', 'return kept;');
  const lastOccurIf = lineOf('array_input/last_occur.cpp', 'if (values[mid] > key)');
  const lastOccurReturn = lineOf('array_input/last_occur.cpp', 'return mid;');
  const walkRead = lineOf('demos/string_walk.cpp', 'const char character');
  const sevens = `1001 ${Array(1001).fill('7').join(' ')}\n`;
  const nines = `1001 ${Array(1001).fill('9').join(' ')}\n5\n`;
  for (const [program, input, line] of [['rem-dups', sevens, remDupsIf], ['last-occur', nines, lastOccurIf]]) {
    const { page, errors } = await open(program);
    const steps = await stepThrough(page, input);
    assert.match(await page.locator('#step-note').textContent(),
      /The array has 1,001 values, more than the 1,000 whose cells a step records: its cells are not drawn/);
    const said = await explainedAt(page, stepOnLine(steps, line));
    assert.doesNotMatch(said, /undefined|kept becomes|low = |high = /, said);
    assert.deepEqual(errors, []);
    await page.close();
  }
  // Unsorted input: said so before the first step, naming the first position whose value is
  // more than the next one's, and no sorted-input conclusion after it.
  for (const [program, input, line, wrong, right, unsorted] of [
    ['rem-dups', '3 1 2 1\n', remDupsReturn, /one of each value/, /hold the values kept/,
      'position 1 holds 2, more than the 1 after it. remDups'],
    ['last-occur', '7 4 4 5 6 7 4 4\n4\n', lastOccurReturn, /the last position/,
      /returns 1, a position that holds 4/,
      'position 4 holds 7, more than the 4 after it. lastOccur'],
  ]) {
    const { page } = await open(program);
    const steps = await stepThrough(page, input);
    assert.equal(await page.locator('#step-note').textContent(), `All ${steps.length} steps of ` +
      `the run. The input is not sorted: ${unsorted} promises its result for sorted input only; ` +
      'the steps show what its code does with this one.');
    const said = await explainedAt(page, stepOnLine(steps, line));
    assert.doesNotMatch(said, wrong, said);
    assert.match(said, right, said);
    await page.close();
  }
  // A colour names what a position is, not what became of the value it held: the 2 at
  // position 2 of 1 1 2 3 3 3 was kept, copied to position 1, and its cell is already read.
  {
    const { page } = await open('rem-dups');
    const steps = await stepThrough(page, '6 1 1 2 3 3 3\n');
    await explainedAt(page, stepOnLine(steps, remDupsReturn));
    const described = await page.locator('#step-picture').getAttribute('aria-label');
    assert.match(described, /^0: 1 \(kept\), 1: 2 \(kept\), 2: 3 \(kept\), 3: 3, 4: 3, 5: 3/);
    await explainedAt(page, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf))));
    const midway = await page.locator('#step-picture').getAttribute('aria-label');
    assert.match(midway, /3: 3 \(read at this step\)/);
    assert.match(midway, /2: 2 \(already read\)/);
    assert.doesNotMatch(midway, /dropped/);
    await page.close();
  }
  // The legend names each colour of the picture on show, and the names under its cells.
  {
    const { page } = await open('rem-dups');
    const steps = await stepThrough(page, '6 1 1 2 3 3 3\n');
    await explainedAt(page, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf, stepOnLine(steps, remDupsIf))));
    assert.deepEqual(await page.locator('#step-legend li').allTextContents(), ['kept',
      'read at this step', 'already read', 'the names under the cells: the positions that i and kept hold']);
    await page.close();
  }
  // name-echo's buffer as the line read: its first `length` bytes, a NUL among them.
  {
    const { page } = await open('name-echo');
    const steps = await stepThrough(page, 'Ada\0Lovelace\n');
    const written = steps.findIndex((step) => step.variables.length === 12 &&
      step.line === lineOf('demos/name_echo.cpp', 'std::cout.write(piece.data(), length);'));
    assert.ok(written >= 0);
    await explainedAt(page, written);
    const piece = await page.evaluate(() => [...document.querySelectorAll('#step-variables tbody tr')]
      .find((row) => row.cells[0].textContent === 'piece').cells[1].textContent);
    assert.equal(piece, '"Ada\\x00Lovelace"');
    await page.close();
  }
  // Bytes: héllo's é is the two bytes C3 A9, which the program walks one at a time.
  const { page } = await open('string-walk');
  const steps = await stepThrough(page, 'héllo');
  const second = stepOnLine(steps, walkRead, stepOnLine(steps, walkRead, stepOnLine(steps, walkRead)));
  assert.match(await explainedAt(page, second), /reads the byte at position 2: \\xA9, byte 2 of the 2 of "é"/);
  // At the next step, character holds that byte.
  await explainedAt(page, second + 1);
  const shownCharacter = await page.locator('#step-variables tbody tr', { hasText: 'character' }).first()
    .locator('td').nth(1).textContent();
  assert.equal(shownCharacter, '"\\xA9"');
  assert.doesNotMatch(await page.locator('#step-variables').textContent(), /\uFFFD/);
  await page.close();
});

// The terminal runs a program's own data, the step view the data typed there: where the two
// differ, each says which it ran, and a line that sets a variable the run was given says what
// the run used instead.
test('the terminal and the step view each say which data they ran', async () => {
  const rowLine = lineOf('demos/vector_grid.cpp', 'const int rowCount');
  const { page } = await open('vector-grid');
  await until(page, 'the program ends', (s) => s.ended);
  assert.match(await page.locator('#status').textContent(), /^exit status: 0, on its built-in data$/);
  await stepThrough(page);
  assert.doesNotMatch(await page.locator('#step-note').textContent(), /data typed here/);
  await page.fill('#step-input', '2 3');
  await page.click('#step-run');
  await page.waitForFunction(() => document.getElementById('step-note').textContent
    .includes('These are the steps of the data typed here; the terminal runs the program on its own, built-in data.'));
  const steps = await page.evaluate(() => window.steps());
  assert.match(await explainedAt(page, stepOnLine(steps, rowLine)),
    /const int rowCount = 3; \(this run gives rowCount 2 in its place\)/);
  await page.close();
  const walk = await open('string-walk');
  const walked = await stepThrough(walk.page, 'Zoë');
  assert.match(await explainedAt(walk.page, stepOnLine(walked, lineOf('demos/string_walk.cpp', 'const std::string text'))),
    /\(this run gives text "Zoë" in its place\)/);
  await walk.page.close();
});

test('the address carries the program, the input and the step, and brings the view back', async () => {
  const context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await context.newPage();
  const input = '7 10 20 20 30 30 30 30\n';
  await page.goto(`${address}?input=${encodeURIComponent(input)}&step=5#rem-dups`);
  await page.waitForFunction(() => window.steps && window.steps().length > 0);
  const position = () => page.locator('#step-position').textContent();
  const total = (await page.evaluate(() => window.steps())).length;
  assert.equal(await position(), `Step 5 of ${total}`);
  await page.click('#step-next');
  const url = new URL(page.url());
  assert.equal(url.searchParams.get('input'), input);
  assert.equal(url.searchParams.get('step'), '6');
  assert.equal(url.hash, '#rem-dups');
  await page.click('#step-copy-link');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), page.url());
  const steps = await page.evaluate(() => window.steps());
  await page.reload();
  await page.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.equal(await position(), `Step 6 of ${total}`);
  assert.deepEqual(await page.evaluate(() => window.steps()), steps);
  assert.equal(text((await until(page, 'the program ends', (s) => s.ended)).out), text(native('rem-dups', input).out));
  // Another program: its address carries nothing of the one before.
  await page.evaluate(() => { location.hash = 'name-echo'; });
  await until(page, 'name-echo runs', (s) => s.program === 'name-echo');
  assert.equal(new URL(page.url()).search, '');
  await context.close();
});

test('a link never starts a long run by itself', async () => {
  const page = await browser.newPage();
  const input = `700 ${Array(700).fill('2147483647').join(' ')}`;
  await page.goto(`${address}?input=${encodeURIComponent(input)}#factorial-digits`);
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState() &&
    window.runState().waiting);
  await page.waitForFunction(() => document.getElementById('step-status').textContent !== '');
  assert.match(await page.locator('#step-status').textContent(),
    /^This link's input asks for 1,503,238,552,900 factors, a run that takes long, so it is not run until asked/);
  assert.equal(await page.locator('#step-input').inputValue(), input);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const waiting = await state(page);
  assert.equal(waiting.waiting, true, 'nothing was typed');
  assert.deepEqual(await page.evaluate(() => window.steps()), []);
  assert.equal(page.workers().length, 1, 'only the terminal\'s worker, waiting');
  await page.close();
});

test('input that the program refuses gives no steps, and the view says why', async () => {
  const { page } = await open('rem-dups');
  await stepThrough(page);
  await page.fill('#step-input', '3 1 x');
  await page.click('#step-run');
  await page.waitForFunction(() => document.getElementById('step-note').textContent
    .startsWith('The program ended'));
  assert.equal(await page.locator('#step-variables tbody tr').count(), 0, 'no old step stays');
  assert.equal(await page.locator('#step-picture').isVisible(), false);
  // With the program's own line, as the console shows it.
  assert.equal(await page.locator('#step-note').textContent(),
    'The program ended before its operation ran, so there are no steps. It wrote: ' +
    text(native('rem-dups', '3 1 x').err).trim());
  for (const [refused, program] of [['-2 1 2', 'rem-dups'], ['', 'rem-dups']]) {
    await page.fill('#step-input', refused);
    await page.click('#step-run');
    await page.waitForFunction((line) => document.getElementById('step-note').textContent.endsWith(line),
      text(native(program, refused).err).trim());
  }
  assert.deepEqual(await page.evaluate(() => window.steps()), []);
  await page.close();
});

// A count of hundreds of thousands, typed into the terminal and taken from there: the cells are
// too many to draw, and the steps too many to keep, so the view shows the first and the last
// steps with the variables alone.
test("a large array typed into the terminal is stepped from the terminal's input", async () => {
  const { page, errors } = await open('rem-dups');
  const count = 200000;
  const input = `${count}\n` + Array.from({ length: count }, (_, i) => String(i >> 1)).join('\n') + '\n';
  await type(page, [{ paste: input }]);
  await until(page, 'the program ends', (s) => s.ended, 120000);
  await page.click('#step-from-run');
  assert.equal((await page.locator('#step-input').inputValue()).length, input.length);
  const shown = await stepThrough(page);
  const native = nativeSteps('rem-dups', input);
  assert.equal(shown.length, 400);
  assert.deepEqual(shown.slice(0, 200), native.steps.slice(0, 200));
  assert.equal(shown[0].array, null, 'no cells for an array this long');
  assert.match(await page.locator('#step-note').textContent(),
    new RegExp(`^This run takes ${native.total.toLocaleString('en')} steps`));
  assert.deepEqual(errors, []);
  await page.close();
});

// The processor time that the browser's processes have used, in seconds: every process under
// this one whose name is the browser's, from Linux's /proc.
function browserSeconds() {
  const parents = new Map();
  const times = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      continue; // ended since
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(pid, fields[1]);
    // utime and stime, in clock ticks of 1/100 s.
    if (/\((chromium|chrome)/.test(stat)) times.set(pid, (Number(fields[11]) + Number(fields[12])) / 100);
  }
  const mine = (pid) => {
    for (let at = pid; at && at !== '0'; at = parents.get(at)) {
      if (at === String(process.pid)) return true;
    }
    return false;
  };
  return [...times].filter(([pid]) => mine(pid)).reduce((sum, [, seconds]) => sum + seconds, 0);
}

// The cores that the browser keeps busy over the next MS milliseconds.
async function browserCores(ms) {
  const before = browserSeconds();
  await new Promise((resolve) => setTimeout(resolve, ms));
  return (browserSeconds() - before) / (ms / 1000);
}

test('a long run tells its steps so far and its time as it goes, and Stop frees its core at once', async () => {
  const { page, errors } = await open('factorial-digits');
  await page.fill('#step-input', '1 2147483647\n');
  await page.click('#step-run');
  const status = () => page.locator('#step-status').textContent();
  const told = /^Stepping through the run: ([\d,]+) steps so far, (\d+) s\.$/;
  await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById('step-status')
    .textContent) && !document.getElementById('step-status').textContent.includes(' 0 s.'), told.source,
  { timeout: 20000 });
  const [, first] = told.exec(await status());
  const busy = await browserCores(1000);
  const [, later, seconds] = told.exec(await status());
  assert.ok(Number(later.replace(/,/g, '')) > Number(first.replace(/,/g, '')), `${first} then ${later}`);
  assert.ok(Number(seconds) >= 2, seconds);
  await page.click('#step-stop');
  assert.equal(await status(), 'Stopped.');
  await new Promise((resolve) => setTimeout(resolve, 100));
  const after = await browserCores(500);
  assert.ok(after < busy / 4, `the browser kept ${after.toFixed(2)} cores busy after Stop, ${busy.toFixed(2)} before`);
  assert.deepEqual(errors, []);
  await page.close();
});

// A run of millions of steps: the first and the last are kept, from two runs, and the view says so.
test('a run too long to keep is shown by its first and last steps', async () => {
  const { page, errors } = await open('factorial-digits');
  const input = '1 3000000\n';
  const shown = await stepThrough(page, input);
  const head = nativeSteps('factorial-digits', input);
  const tail = nativeSteps('factorial-digits', input, head.total - 200);
  assert.equal(shown.length, 400);
  for (let at = 0; at < 200; at += 1) {
    assert.ok(close(shown[at], head.steps[at]), `${JSON.stringify(shown[at])} against ${JSON.stringify(head.steps[at])}`);
  }
  for (let at = 200; at < 400; at += 1) {
    assert.ok(close(shown[at], tail.steps[at]), `${JSON.stringify(shown[at])} against ${JSON.stringify(tail.steps[at])}`);
  }
  assert.equal(await page.locator('#step-note').textContent(),
    `This run takes ${head.total.toLocaleString('en')} steps, too many to keep: the view shows ` +
    'the first 200 and the last 200.');
  await page.locator('#step-slider').fill('200');
  assert.match(await page.locator('#step-position').textContent(),
    new RegExp(`^Step ${(head.total - 199).toLocaleString('en')} of ${head.total.toLocaleString('en')} \\(steps 201 to `));
  assert.deepEqual(errors, []);
  await page.close();
});
