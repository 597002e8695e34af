// The page of a web build, served by web/serve.mjs and opened in headless Chromium, for the
// benchmarks that time it. `openPage(root)` gives { web, address, browser, close }, where web is
// the build folder; CHROMIUM names the browser, by default Debian's /usr/bin/chromium.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';

export async function openPage(root) {
  const web = join(root, 'build', 'web');
  const { chromium } = createRequire(join(web, 'npm', 'package.json'))('playwright-core');
  const server = spawn(process.execPath, [join(root, 'web', 'serve.mjs'), join(web, 'page'), '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve) => server.stdout.on('data', (data) => {
    const match = /at (http:\S+)/.exec(data.toString());
    if (match) resolve(match[1]);
  }));
  let browser;
  try {
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      args: process.getuid?.() === 0 ? ['--no-sandbox'] : [] });
  } catch (error) {
    server.kill();
    throw error;
  }
  const close = async () => {
    await browser.close();
    server.kill();
  };
  return { web, address, browser, close };
}
