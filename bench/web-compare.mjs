// Compare with the original, timed in the page in headless Chromium: for each program, the check
// of the program as written against itself, which runs its whole set of small inputs, and of
// each common mistake, to its first difference or, for a mistake that never ends, to the input
// it is given up on; the slowest of three runs of each.
//   node bench/web-compare.mjs      (after cmake --workflow --preset web)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from './page.mjs';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const mistakes = JSON.parse(readFileSync(join(root, 'web', 'build', 'mistakes.json'), 'utf8'));

const { address, browser, close } = await openPage(root);
const rows = [];
try {
  for (const [program, list] of Object.entries(mistakes)) {
    const tab = await browser.newPage();
    await tab.goto(`${address}?run=1#${program}`);
    await tab.waitForFunction(() => crossOriginIsolated && window.runState && window.runState() &&
      document.querySelectorAll('#mistakes button').length > 0);
    const slowest = async (check) => {
      let worst = 0;
      let tried = 0;
      for (let i = 0; i < 3; ++i) {
        const start = Date.now();
        tried = (await check()).tried;
        worst = Math.max(worst, (Date.now() - start) / 1000);
      }
      return { worst, tried };
    };
    const whole = await slowest(() => tab.evaluate(() => window.compare()));
    let mistaken = 0;
    for (const { id } of list) {
      mistaken = Math.max(mistaken, (await slowest(() =>
        tab.evaluate((m) => window.chooseMistake(m), id))).worst);
    }
    rows.push(`| ${program} | ${whole.tried} | ${whole.worst.toFixed(2)} s | ` +
      `${mistaken.toFixed(2)} s |`);
    await tab.close();
  }
} finally {
  await close();
}
console.log('| program | inputs | the whole set, slowest of 3 | its mistakes, slowest |');
console.log('|---|---|---|---|');
for (const row of rows) console.log(row);
