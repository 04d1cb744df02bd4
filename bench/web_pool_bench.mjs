// The page half of build/web_pool_bench: opens the page build of the benchmark
// (build-web/web_pool_bench.html) from disk in Debian's headless Chromium, with a pool of the given
// size (0: one worker for each core), and prints the pool's size as "workers N" and the page's
// result lines as they come. It uses the page tests' playwright-core (npm ci in tests/web).
//
//   node bench/web_pool_bench.mjs PAGE WORKERS
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const { chromium } =
  await import(new URL('../tests/web/node_modules/playwright-core/index.mjs', import.meta.url));

const [pagePath, workers] = process.argv.slice(2);
const chromiumPath = (process.env.PATH || '').split(path.delimiter)
  .flatMap((dir) => ['chromium', 'chromium-browser'].map((name) => path.join(dir, name)))
  .find((candidate) => fs.existsSync(candidate));

const browser = await chromium.launch({ executablePath: chromiumPath });
try {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (/^.+: \d+ moves, [\d.]+ s$/.test(message.text())) console.log(message.text());
  });
  const query = Number(workers) > 0 ? `?workers=${workers}` : '';
  await page.goto(pathToFileURL(path.resolve(pagePath)).href + query);
  await page.waitForFunction(() => document.body.dataset.workers !== undefined);
  console.log(`workers ${await page.evaluate(() => document.body.dataset.workers)}`);
  await page.waitForFunction(() => ['ended', 'failed'].includes(document.body.dataset.state), null,
                             { timeout: 0, polling: 500 });
  if (await page.evaluate(() => document.body.dataset.state) !== 'ended') {
    console.error(`the page failed: ${await page.textContent('#report')}`);
    process.exitCode = 1;
  }
} finally {
  await browser.close();
}
