// The page to all its readers: axe-core's checks, the keyboard, the log for screen readers, and
// the step view and the guide on a laptop's and a phone's screen.
// Alone: ctest --test-dir build/web -R WebPage.Access --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  servePage, WEB_DIR, address, browser, scratch, native, open, until, text, type, enter,
  stepThrough, seriousViolations,
} from './page-helper.mjs';

servePage('access');

test('the editor has no serious accessibility violation, and Tab leaves it', async () => {
  const { page } = await open('rem-dups');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  await page.click('#edit');
  await page.waitForSelector('.cm-content');
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#editor')), null);
  assert.deepEqual(await seriousViolations(page), []);
  await page.close();
});

test('the step controls work from the keyboard, and play stops at the end', async () => {
  const { page } = await open('left-rotate');
  await stepThrough(page);
  const position = () => page.locator('#step-position').textContent();
  await page.locator('#step-next').focus();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Space');
  assert.equal(await position(), 'Step 3 of 20');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  assert.equal(await position(), 'Step 2 of 20', 'Previous');
  await page.locator('#step-slider').focus();
  await page.keyboard.press('End');
  assert.equal(await position(), 'Step 20 of 20', 'the slider');
  // The array holds 23 nowhere while it is in first: the picture shows the cell beside it.
  await page.keyboard.press('Home');
  for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
  const label = await page.locator('#step-picture').getAttribute('aria-label');
  assert.match(label, /^0: 45, 1: 45, 2: 56/);
  assert.equal(await page.locator('#step-picture svg text', { hasText: 'first' }).count(), 1);
  await page.locator('#step-first').focus();
  await page.keyboard.press('Enter');
  await page.locator('#step-play').focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#step-play').getAttribute('aria-pressed'), 'true');
  await page.waitForFunction(() => document.getElementById('step-position').textContent === 'Step 20 of 20',
    null, { timeout: 20000 });
  await page.waitForFunction(() => document.getElementById('step-play').getAttribute('aria-pressed') === 'false');
  await page.close();
});

// axe-core on each program's view, with a run in it: no serious or critical violation.
for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
  'vector-grid', 'name-echo', 'string-walk']) {
  test(`${program}'s view has no serious accessibility violation`, async () => {
    const { page } = await open(program);
    await type(page, ['1 5', enter]);
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    // With the step view showing a step, its picture, its table and its marked line.
    await stepThrough(page);
    await page.click('#step-next');
    assert.deepEqual(await seriousViolations(page), []);
    await page.close();
  });
}

test('the keyboard reaches every control, leaves the terminal, and scrolls the source', async () => {
  const { page } = await open('rem-dups');
  // Tab and Shift+Tab leave the terminal, and type nothing into it.
  const inTerminal = () => page.evaluate(() => document.activeElement.className === 'xterm-helper-textarea');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await inTerminal(), false, 'Shift+Tab leaves the terminal');
  await page.locator('.xterm-helper-textarea').focus();
  await page.keyboard.press('Tab');
  assert.equal(await inTerminal(), false, 'Tab leaves the terminal');
  const reached = new Set();
  for (let i = 0; i < 30; i += 1) {
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
    await page.keyboard.press('Tab');
  }
  for (const control of ['run', 'stop', 'end', 'source', 'name-echo', 'string-walk']) {
    assert.ok(reached.has(control), `Tab does not reach ${control}: ${[...reached]}`);
  }
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  await page.locator('#source').focus();
  const before = await page.locator('#source').evaluate((e) => e.scrollTop);
  await page.keyboard.press('PageDown');
  // Scrolling by key is animated, so the position moves over a few frames.
  await page.waitForFunction((top) => document.getElementById('source').scrollTop > top, before,
    { timeout: 5000 });
  const state = await page.evaluate(() => window.runState());
  assert.equal(state.ended, false);
  assert.equal(state.out.length, 0);
  await page.close();
});

test('the source opens at the operation, and what the program writes is in the log for screen readers', async () => {
  const { page } = await open('last-occur');
  await page.waitForFunction(() => document.getElementById('source').textContent !== '');
  const firstShown = await page.locator('#source').evaluate((e) => {
    const lines = e.textContent.split('\n');
    return lines[Math.round(e.scrollTop / (e.scrollHeight / lines.length))];
  });
  assert.match(firstShown, /^\/\/ Returns the last position/);
  await type(page, ['2 7 7', enter, '7', enter]);
  await until(page, 'the program ends', (s) => s.ended);
  assert.equal(await page.locator('#spoken').textContent(), 'Enter the element you want to search:1');
  assert.equal(await page.locator('#status').getAttribute('role'), 'status');
  await page.close();
});

// The parts of the page, of PARTS (selectors), that are not wholly in sight: off the screen, cut
// by a box around them that scrolls, such as a panel, or, where the part scrolls itself, as a
// picture does, with some of it scrolled out of sight. The source pane's mark of the line counts
// as in sight there while its middle is: the pane scrolls to it once the line's text leaves it,
// with the mark's last pixels, below the text, at most the pane's padding out of sight.
function offScreen(page, parts) {
  return page.evaluate((all) => all.filter((part) => {
    const element = document.querySelector(part);
    if (!element) return true;
    const box = element.getBoundingClientRect();
    const scrolls = (e) => getComputedStyle(e).overflowX !== 'visible' ||
      getComputedStyle(e).overflowY !== 'visible';
    // A pixel's rounding either way is still in sight.
    const outside = (room) => box.top < room.top - 1 || box.bottom > room.bottom + 1 ||
      box.left < room.left - 1 || box.right > room.right + 1;
    if (box.height === 0 || outside({ top: 0, left: 0, bottom: innerHeight, right: innerWidth })) {
      return true;
    }
    if (scrolls(element) && element.scrollWidth > element.clientWidth + 1) return true;
    for (let around = element.parentElement; around; around = around.parentElement) {
      if (!scrolls(around)) continue;
      const room = around.getBoundingClientRect();
      const middle = (box.top + box.bottom) / 2;
      if (part === '#current-line' ? middle < room.top || middle > room.bottom : outside(room)) {
        return true;
      }
    }
    return false;
  }), parts);
}

// On a laptop's screen and on a phone's, once Step through or Step both has brought the steps
// into sight, the line about to run, the state and the controls are on the screen together, step
// after step, with no scrolling; on the wider screens the source beside them shows the line
// marked too. Step both shows both runs' states at once: side by side on a laptop, one above the
// other on a phone, each with its explanation.
const screens = [[1280, 720, false], [1366, 768, false], [390, 844, true]];
const controls = ['#step-first', '#step-next', '#step-slider'];
const steppedParts = ['#step-excerpt .current', '#step-explain', '#step-picture',
  '#step-variables'];
const besideParts = ['#original-explain', '#original-picture', '#original-variables'];
test('the marked line, the state and the controls are on one screen, step after step', async () => {
  for (const [width, height, phone] of screens) {
    const page = await browser.newPage({ viewport: { width, height }, isMobile: phone,
      hasTouch: phone });
    await page.goto(`${address}?run=layout#rem-dups`);
    await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    await stepThrough(page);
    const parts = [...steppedParts, ...controls, ...(phone ? [] : ['#current-line'])];
    const scrolled = await page.evaluate(() => window.scrollY);
    for (let step = 0; step < 8; step += 1) {
      assert.deepEqual(await offScreen(page, parts), [], `${width} × ${height}, step ${step + 1}`);
      await page.click('#step-next');
    }
    assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'the page did not scroll');
    await page.screenshot({ path: join(scratch, `steps-${width}x${height}.png`) });
    await page.close();
  }
});

test('Step both shows both runs on one screen, step after step', async () => {
  for (const [width, height, phone] of screens) {
    const page = await browser.newPage({ viewport: { width, height }, isMobile: phone,
      hasTouch: phone });
    await page.goto(`${address}?run=both#rem-dups`);
    await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    // A common mistake, from its button: it runs built in, without compiling.
    await page.click('#mistakes button[data-mistake="compared-with-first"]');
    await page.locator('#compare-step').click();
    await page.waitForFunction(() => window.originalSteps().length > 0, null, { timeout: 60000 });
    const where = `${width} × ${height}`;
    if (!phone) {
      const [mine, written] = await Promise.all(['#step-mine', '#step-beside'].map((panel) =>
        page.locator(panel).evaluate((e) => e.getBoundingClientRect().toJSON())));
      assert.ok(written.left >= mine.right && written.top < mine.bottom, `${where}: side by side`);
    }
    const parts = [...steppedParts, ...besideParts, ...controls,
      ...(phone ? [] : ['#original-excerpt .current', '#current-line'])];
    // The step it opens at, where the runs part, then the steps from the first on, while both
    // runs go on.
    assert.deepEqual(await offScreen(page, parts), [], `${where}, where the runs part`);
    const both = await page.evaluate(() => Math.min(window.steps().length,
      window.originalSteps().length));
    const scrolled = await page.evaluate(() => window.scrollY);
    await page.click('#step-first');
    for (let step = 0; step < Math.min(both, 12); step += 1) {
      assert.deepEqual(await offScreen(page, parts), [], `${where}, step ${step + 1}`);
      await page.click('#step-next');
    }
    assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'the page did not scroll');
    await page.screenshot({ path: join(scratch, `step-both-${width}x${height}.png`) });
    await page.close();
  }
});

test('on a phone the guide fits the screen', async () => {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const build = JSON.parse(readFileSync(join(WEB_DIR, 'build.json'), 'utf8')).id;
  for (const document of ['techniques.html', 'benchmarks.html', 'factorial-verify.html']) {
    await page.goto(`${address}b/${build}/docs/${document}`);
    const width = await page.evaluate(() => window.document.documentElement.scrollWidth);
    assert.ok(width <= 390, `${document} is ${width} px wide`);
  }
  await page.close();
});

test('on a phone the page fits the screen, and End of input ends the input', async () => {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  await page.goto(`${address}?run=phone#name-echo`);
  await page.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
  const widths = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    terminal: document.querySelector('.xterm-screen').getBoundingClientRect().right,
  }));
  assert.ok(widths.page <= 390, `the page is ${widths.page} px wide`);
  assert.ok(widths.terminal <= 390, `the terminal ends at ${widths.terminal} px`);
  // Every control is a target of 24 × 24 px at least.
  const small = await page.evaluate(() => [...document.querySelectorAll('button, nav a, input, a.try')]
    .filter((e) => e.offsetParent !== null)
    .map((e) => ({ what: e.id || e.textContent, box: e.getBoundingClientRect() }))
    .filter(({ box }) => box.width < 24 || box.height < 24)
    .map(({ what, box }) => `${what}: ${box.width} × ${box.height}`));
  assert.deepEqual(small, []);
  await page.locator('.xterm-helper-textarea').focus();
  await type(page, ['Ada']);
  await page.click('#end');
  await page.click('#end');
  const ended = await until(page, 'the program ends', (s) => s.ended);
  assert.equal(text(ended.out), text(native('name-echo', 'Ada').out));
  await page.close();
});
