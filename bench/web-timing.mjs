// factorial-digits on one case, n = 10^8 by default, natively, as WebAssembly under node and in
// the page in headless Chromium, all in one run, with the ratios to native:
//   node bench/web-timing.mjs [N]      (after cmake --workflow --preset web)
// The page's time runs from the Enter that hands over the case to the program's end, as the
// page sees it; each figure is the best of three.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from './page.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const web = join(root, 'build', 'web');
const n = process.argv[2] ?? '100000000';
const input = `1 ${n}\n`;
const repeats = 3;

function timed(command, args) {
  const start = process.hrtime.bigint();
  const result = spawnSync(command, args, { input });
  if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}`);
  return { seconds: Number(process.hrtime.bigint() - start) / 1e9, out: result.stdout.toString() };
}

function best(run) {
  let fastest;
  for (let i = 0; i < repeats; ++i) {
    const result = run();
    if (!fastest || result.seconds < fastest.seconds) fastest = result;
  }
  return fastest;
}

const native = best(() => timed(join(web, 'native', 'factorial-digits'), []));
const node = best(() => timed(process.execPath, [join(web, 'factorial-digits.js')]));

const { address, browser, close } = await openPage(root);
let page;
try {
  page = { seconds: Infinity };
  for (let i = 0; i < repeats; ++i) {
    const tab = await browser.newPage();
    await tab.goto(`${address}?run=${i}#factorial-digits`);
    await tab.locator('.xterm-helper-textarea').focus();
    await tab.keyboard.type(input.trim());
    const start = Date.now();
    await tab.keyboard.press('Enter');
    await tab.waitForFunction(() => window.runState().ended, null, { timeout: 600000, polling: 10 });
    const seconds = (Date.now() - start) / 1000;
    const out = await tab.evaluate(() => String.fromCharCode(...window.runState().out));
    if (seconds < page.seconds) page = { seconds, out };
    await tab.close();
  }
} finally {
  await close();
}

for (const [name, result] of [['node', node], ['browser', page]]) {
  if (result.out !== native.out) throw new Error(`${name} answered ${result.out}, native ${native.out}`);
}
console.log(`factorial-digits, n = ${n}, best of ${repeats}: ${native.out.trim()} digits`);
console.log(`native   ${native.seconds.toFixed(2)} s`);
console.log(`node     ${node.seconds.toFixed(2)} s   ${(node.seconds / native.seconds).toFixed(2)} x native`);
console.log(`browser  ${page.seconds.toFixed(2)} s   ${(page.seconds / native.seconds).toFixed(2)} x native`);
