// The guide beside the terminal and in a tab of its own: each program's source and pictures, the
// inputs to try, and the step pictures and alt texts against what the page draws and says.
// Alone: ctest --test-dir build/web -R WebPage.Guide --output-on-failure
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  servePage, SOURCE_DIR, WEB_DIR, address, browser, open, state, until, text, nativeSteps,
  stepThrough,
} from './page-helper.mjs';

servePage('guide');

// The programs' sources as the project holds them, by the name the page shows.
const sourceFiles = {
  'rem_dups.cpp': 'array_input/rem_dups.cpp', 'last_occur.cpp': 'array_input/last_occur.cpp',
  'left_rotate.cpp': 'array_fixed/left_rotate.cpp', 'max_even_odd.cpp': 'array_fixed/max_even_odd.cpp',
  'factorial_digits.cpp': 'factorial/factorial_digits.cpp', 'vector_grid.cpp': 'demos/vector_grid.cpp',
  'name_echo.cpp': 'demos/name_echo.cpp', 'string_walk.cpp': 'demos/string_walk.cpp',
};

for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
  'vector-grid', 'name-echo', 'string-walk']) {
  test(`${program}'s page shows its source, the guide's pictures and the guide`, async () => {
    const { page, errors } = await open(program);
    const name = await page.locator('#source-title').textContent();
    const expected = readFileSync(join(SOURCE_DIR, sourceFiles[name]), 'utf8');
    await page.waitForFunction(() => document.getElementById('source').textContent !== '');
    assert.equal(await page.locator('#source').textContent(), expected);
    const pictures = page.locator('#guide img');
    assert.ok(await pictures.count() > 0);
    await page.waitForFunction(() => [...document.querySelectorAll('#guide img')].every((i) => i.complete));
    const widths = await pictures.evaluateAll((images) => images.map((i) => i.naturalWidth));
    assert.ok(widths.every((w) => w > 0), `pictures that did not load: ${widths}`);
    // The guide opens at the program's section, in a tab of its own, as HTML whose pictures
    // and links all lead somewhere.
    const link = page.locator('#guide a');
    assert.equal(await link.getAttribute('target'), '_blank');
    const [guide] = await Promise.all([page.context().waitForEvent('page'), link.click()]);
    await guide.waitForLoadState('load');
    assert.equal(new URL(guide.url()).hash, `#${program}`);
    assert.equal(await guide.locator(`h2#${program}`).textContent(), program);
    const broken = await guide.evaluate(async () => {
      const images = [...document.images].filter((i) => !i.complete || i.naturalWidth === 0);
      const links = [];
      for (const a of document.querySelectorAll('a[href]')) {
        const target = new URL(a.href);
        if (target.origin !== location.origin) continue;
        const answer = await fetch(target);
        if (!answer.ok) links.push(a.getAttribute('href'));
        if (target.hash && target.pathname === location.pathname &&
            !document.getElementById(target.hash.slice(1))) links.push(a.getAttribute('href'));
      }
      return { images: images.map((i) => i.src), links, raw: document.body.textContent.includes('![') };
    });
    assert.deepEqual(broken, { images: [], links: [], raw: false });
    await guide.close();
    assert.equal((await state(page)).stopped, false, 'the run goes on');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The guide's inputs to try: each opens the page with the input typed into the terminal, where
// the program reads one, and stepped through.
test("the guide's inputs to try open the page, typed in and stepped through", async () => {
  const guide = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  const build = JSON.parse(readFileSync(join(WEB_DIR, 'build.json'), 'utf8')).id;
  await guide.goto(`${address}b/${build}/docs/techniques.html#rem-dups`);
  // Each word the guide defines is linked to its definition where it first appears.
  const words = await guide.locator('li[id^="word-"]').evaluateAll((items) => items.map((li) => li.id));
  for (const word of ['invariant', 'values0kept', 'on', 'ulp', 'compensation', 'stirling',
    'double-double', 'int_max', 'in-place', 'parity', 'amortised', 'iterator']) {
    assert.ok(words.includes(`word-${word}`), `no definition of ${word}: ${words}`);
    assert.equal(await guide.locator(`a[href="#word-${word}"]`).count(), 1, `one link to ${word}`);
  }
  // The guide's links to the documents beside it stay links, and lead to them.
  for (const document of ['benchmarks.html', 'factorial-verify.html']) {
    const links = await guide.locator(`a[href^="${document}"]`).evaluateAll((all) => all.map((a) => a.href));
    assert.ok(links.length > 0, `no link to ${document}`);
    assert.equal((await fetch(links[0])).status, 200, links[0]);
  }
  const tries = await guide.locator('a.try').evaluateAll((links) => links.map((a) => a.href));
  assert.ok(tries.length >= 20, `${tries.length} inputs to try`);
  const byProgram = new Set(tries.map((href) => new URL(href).hash.slice(1)));
  assert.deepEqual([...byProgram].sort(), ['factorial-digits', 'last-occur', 'left-rotate',
    'max-even-odd', 'name-echo', 'rem-dups', 'string-walk', 'vector-grid']);
  await guide.locator('a.try[href*="input=3%201%202%201#rem-dups"]').click();
  await guide.waitForFunction(() => window.runState && window.runState() && window.runState().ended);
  assert.equal(new URL(guide.url()).searchParams.get('input'), '3 1 2 1', 'the address keeps the input');
  assert.equal(text((await state(guide)).out), '31 2 1 ');
  await guide.waitForFunction(() => window.steps().length > 0);
  const steps = await guide.evaluate(() => window.steps());
  assert.deepEqual(steps[0].array, [1, 2, 1]);
  assert.deepEqual(steps, nativeSteps('rem-dups', '3 1 2 1').steps);
  await guide.goBack();
  await guide.locator('a.try[href*="input=1%202#left-rotate"]').click();
  await guide.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.deepEqual((await guide.evaluate(() => window.steps())).at(-1).array, [2, 1]);
  assert.equal(text((await until(guide, 'the program ends', (s) => s.ended)).out),
    '45 56 43 67 90 12 24 23 ', 'the program keeps its own array');
  // The data of a program that reads none: stepped through, as the terminal runs its own.
  await guide.goto(`${address}b/${build}/docs/techniques.html#string-walk`);
  await guide.locator('a.try[href*="input=h%C3%A9llo#string-walk"]').click();
  await guide.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.equal((await guide.evaluate(() => window.steps())).at(-1).array, 'héllo');
  await guide.goBack();
  await guide.locator('a.try[href*="input=0%205#vector-grid"]').click();
  await guide.waitForFunction(() => window.steps && window.steps().length > 0);
  assert.deepEqual((await guide.evaluate(() => window.steps())).at(-1).array, []);
  // A link is anyone's to make: a long input is cut short.
  await guide.goto(`${address}?input=${'7'.repeat(12000)}#name-echo`);
  await guide.waitForFunction(() => window.runState && window.runState() && window.runState().ended);
  assert.equal(await guide.locator('#step-input').inputValue(), '7'.repeat(8192));
  assert.equal(text((await state(guide)).out), `Enter your nameEnter your name is ${'7'.repeat(8192)}`);
  await guide.close();
});

// The guide's pictures of a run step by step and the step view are drawn by the same code: each
// row of a committed picture is the step view's drawing of the step it names, on the same input.
test("each row of the guide's step pictures is what the step view draws at that step", async () => {
  for (const [picture, program, input] of [['rem-dups.svg', 'rem-dups', '7 10 20 20 30 30 30 30'],
    ['last-occur-present.svg', 'last-occur', '10 1 3 3 5 8 8 8 8 9 12 3'],
    ['last-occur-absent.svg', 'last-occur', '10 1 3 3 5 8 8 8 8 9 12 4'],
    ['left-rotate.svg', 'left-rotate', undefined],
    ['max-even-odd-steps.svg', 'max-even-odd', undefined]]) {
    const committed = readFileSync(join(SOURCE_DIR, 'docs', 'techniques', picture), 'utf8');
    const rows = [...committed.matchAll(/<g transform="[^"]*" data-step="(\d+)">(<svg.*?<\/svg>)<\/g>/g)];
    assert.ok(rows.length >= 4, `${picture} has ${rows.length} rows`);
    const { page } = await open(program);
    await stepThrough(page, input);
    for (const [, at, drawn] of rows) {
      await page.locator('#step-slider').fill(at);
      const same = await page.evaluate((row) => {
        const serialize = (node) => new XMLSerializer().serializeToString(node);
        const parsed = new DOMParser().parseFromString(
          `<svg xmlns="http://www.w3.org/2000/svg">${row}</svg>`, 'image/svg+xml');
        const shownNow = document.querySelector('#step-picture svg');
        return [serialize(parsed.documentElement.firstElementChild), shownNow && serialize(shownNow)];
      }, drawn);
      assert.equal(same[1], same[0], `${picture}, step ${at}`);
    }
    await page.close();
  }
});

// The alt text of every picture, beside the terminal and in the guide, is what guide/draw.mjs
// wrote from the values it drew the picture with.
test("each picture's alt text is the one its drawer wrote from its values", async () => {
  const { page, errors } = await open('rem-dups');
  const base = await page.evaluate(() => BUILD_BASE);
  const alts = JSON.parse(readFileSync(join(WEB_DIR, new URL(base).pathname,
    'docs/techniques/alt.json'), 'utf8'));
  const seen = new Set();
  for (const program of ['rem-dups', 'last-occur', 'left-rotate', 'max-even-odd', 'factorial-digits',
    'vector-grid', 'name-echo', 'string-walk']) {
    await page.goto(`${address}?run=${Math.random()}#${program}`);
    await page.waitForFunction(() => [...document.querySelectorAll('#guide img')].every((image) =>
      image.alt !== ''));
    for (const image of await page.locator('#guide img').all()) {
      const name = (await image.getAttribute('src')).split('/').pop();
      assert.equal(await image.getAttribute('alt'), alts[name], name);
      seen.add(name);
    }
  }
  await page.goto(`${base}docs/techniques.html`);
  for (const image of await page.locator('img').all()) {
    const name = (await image.getAttribute('src')).split('/').pop();
    assert.equal(await image.getAttribute('alt'), alts[name], name);
    seen.add(name);
  }
  assert.deepEqual([...seen].sort(), Object.keys(alts).sort());
  assert.deepEqual(errors, []);
  await page.close();
});
