// How busy the browser stays after Stop, in the page in headless Chromium, for the terminal's
// run and for the step view's, each on factorial-digits 1 2147483647, which runs for half a
// minute: the cores that Chromium's processes keep busy in each tenth of a second from Stop on,
// read from Linux's /proc.
//   node bench/web-stop.mjs      (after cmake --workflow --preset web)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from './page.mjs';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processor seconds of every process whose name is the browser's, in clock ticks of 1/100 s.
function browserSeconds() {
  let seconds = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (!/\((chromium|chrome)/.test(stat)) continue;
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      seconds += (Number(fields[11]) + Number(fields[12])) / 100;
    } catch {
      // ended since
    }
  }
  return seconds;
}

const { address, browser, close } = await openPage(root);
try {
  for (const view of ['terminal', 'step view']) {
    const tab = await browser.newPage();
    await tab.goto(`${address}?run=${view.length}#factorial-digits`);
    await tab.waitForFunction(() => crossOriginIsolated && window.runState && window.runState());
    if (view === 'terminal') {
      await tab.locator('.xterm-helper-textarea').focus();
      await tab.keyboard.type('1 2147483647');
      await tab.keyboard.press('Enter');
    } else {
      await tab.fill('#step-input', '1 2147483647\n');
      await tab.click('#step-run');
    }
    await sleep(2000);
    await tab.click(view === 'terminal' ? '#stop' : '#step-stop');
    const busy = [];
    let before = browserSeconds();
    for (let tenth = 0; tenth < 30; tenth += 1) {
      await sleep(100);
      const now = browserSeconds();
      busy.push(((now - before) / 0.1).toFixed(1));
      before = now;
    }
    console.log(`${view}: cores busy in each 0.1 s after Stop: ${busy.join(' ')}`);
    await tab.close();
  }
} finally {
  await close();
}
