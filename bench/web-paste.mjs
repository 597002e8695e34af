// A paste of many lines into the page's terminal, in headless Chromium: rem-dups given a count
// and that many numbers, one a line, pasted at once, timed from the paste to the program's end,
// for several sizes, so that the time per line shows whether the cost grows with the paste only:
//   node bench/web-paste.mjs [LINES...]      (after cmake --workflow --preset web; by default
//                                            1000 10000 100000)
// Each figure is the best of three; the program's output is checked against the native one.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from './page.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const sizes = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [1000, 10000, 100000];
const repeats = 3;

const { web, address, browser, close } = await openPage(root);

const rows = [];
try {
  for (const lines of sizes) {
    const values = Array.from({ length: lines }, (_, i) => String(Math.floor(i / 3)));
    const text = `${lines}\n${values.join('\n')}\n`;
    const native = spawnSync(join(web, 'native', 'rem-dups'), { input: text }).stdout.toString();
    let best = Infinity;
    for (let i = 0; i < repeats; ++i) {
      const tab = await browser.newPage();
      await tab.goto(`${address}?run=${lines}-${i}#rem-dups`);
      await tab.waitForFunction(() => window.runState && window.runState());
      const seconds = await tab.evaluate((pasted) => new Promise((done) => {
        const start = performance.now();
        const data = new DataTransfer();
        data.setData('text/plain', pasted);
        document.querySelector('.xterm-helper-textarea').dispatchEvent(
          new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        const poll = () => {
          if (window.runState().ended) return done((performance.now() - start) / 1000);
          return setTimeout(poll, 1);
        };
        poll();
      }), text);
      const out = await tab.evaluate(() => window.runState().out.map((c) => String.fromCharCode(c)).join(''));
      if (out !== native) throw new Error(`${lines} lines: the page's output differs from native`);
      best = Math.min(best, seconds);
      await tab.close();
    }
    rows.push({ lines, seconds: best });
  }
} finally {
  await close();
}

console.log(`rem-dups, a paste of LINES numbers one a line, best of ${repeats}`);
console.log('   lines   seconds   microseconds a line');
for (const { lines, seconds } of rows) {
  console.log(`${String(lines).padStart(8)}  ${seconds.toFixed(3).padStart(8)}   ${(seconds / lines * 1e6).toFixed(1).padStart(8)}`);
}
