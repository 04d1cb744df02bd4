// How soon the game's page shows something when served from a web host: serves the site folder
// that tools/web.sh writes (build-web/site, with its compressed copies) on 127.0.0.1 and opens it
// in Debian's headless Chromium, on the host's own speed and on a slow mobile network (Chromium's
// "Slow 4G": 562.5 ms round trip, 1.44 Mbit/s down) with the page's CPU four times slower, each
// RUNS times in a new browser profile, then once more in that profile, where the page comes from
// the service worker's copy. It prints the bytes sent for the page and the medians, in seconds from
// the start of the navigation, of
//   text     the first paint: the loading text
//   frame    the game's first frame on the canvas: the dialog
//   worker   of that, the game's worker's part: from the page's handing it the last of its
//            WebAssembly (the last of the page to load) to the worker's first message, which
//            comes with the first frame (the page's own thread then shows it)
// Chromium slows the page's own thread only, never its workers, and the game starts in a worker:
// "slow worker" adds three times the worker's part to the frame's time, the frame of a worker four
// times slower too. It uses the page tests' playwright-core (npm ci in tests/web).
//
//   node bench/web_load_bench.mjs [SITE] [RUNS] [QUERY]
//       SITE and RUNS are build-web/site and 5 unless given; the page is opened at the QUERY if one
//       is given (workers=1: a pool of one worker, which weighs less on the game's start)
import fs from 'node:fs';
import path from 'node:path';

import { serveFolder } from '../tools/serve.mjs';

const { chromium } =
  await import(new URL('../tests/web/node_modules/playwright-core/index.mjs', import.meta.url));

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const [site = path.join(root, 'build-web/site'), runsText = '5', query = ''] =
  process.argv.slice(2);
const runs = Number(runsText);
if (!fs.existsSync(path.join(site, 'index.html')) || !(runs >= 1)) {
  console.error('usage: node bench/web_load_bench.mjs [SITE] [RUNS] [QUERY]: SITE must hold ' +
                'index.html');
  process.exit(2);
}

// Chromium's own preset of that name.
const Slow4G = { offline: false, latency: 562.5, downloadThroughput: 180000,
                 uploadThroughput: 84375 };
const Conditions = [
  { name: 'this machine', network: null, cpu: 1 },
  { name: 'slow 4G, CPU / 4', network: Slow4G, cpu: 4 },
];

const FrameMessage = 'The first frame is on the canvas.';

// Notes in the page when it first paints, when the game's worker gets its WebAssembly, when the
// page gets the worker's first message after that and when the first frame of the game reaches
// the canvas.
function watchLoad(FrameMessage) {
  window.loadTimes = {};
  const note = (name) => { window.loadTimes[name] ??= performance.now(); };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.name === 'first-contentful-paint') window.loadTimes.text ??= entry.startTime;
    }
  }).observe({ type: 'paint', buffered: true });
  const send = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message?.type === 'program end') note('worker');
    return send.call(this, message, ...rest);
  };
  const PageWorker = Worker;
  window.Worker = function (...args) {
    const worker = new PageWorker(...args);
    worker.addEventListener('message', () => {
      if (window.loadTimes.worker !== undefined) note('answered');
    });
    return worker;
  };
  // The game's frames come in whole rows (seven arguments); the black screen of a new run has three.
  // The frame is told in the console, which the benchmark hears without running any script of its
  // own in the page while it loads.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (args.length === 7 && window.loadTimes.frame === undefined) {
      note('frame');
      console.debug(FrameMessage);
    }
    return put.apply(this, args);
  };
}

async function loadOnce(page, condition) {
  await page.goto('about:blank');
  const cdp = await page.context().newCDPSession(page);
  // Without the Network domain enabled, so that DevTools keeps no copy of what the page loads.
  if (condition.network) await cdp.send('Network.emulateNetworkConditions', condition.network);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: condition.cpu });
  const framed = page.waitForEvent('console', { predicate: (message) => message.text() === FrameMessage,
                                                timeout: 120000 });
  await page.goto(query ? `${address}?${query}` : address, { waitUntil: 'commit' });
  await framed;
  const times = await page.evaluate(() => window.loadTimes);
  await cdp.detach();
  return { text: times.text, frame: times.frame, worker: times.answered - times.worker };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function line(what, results) {
  const seconds = (key) => (median(results.map((r) => r[key])) / 1000).toFixed(2);
  const slowWorker = median(results.map((r) => r.frame + 3 * r.worker)) / 1000;
  console.log(`  ${what.padEnd(28)} text ${seconds('text')}  frame ${seconds('frame')}  ` +
              `worker ${seconds('worker')}  slow worker ${slowWorker.toFixed(2)}`);
}

const sizes = ['', '.br', '.gz'].map((suffix) => {
  const file = path.join(site, `index.html${suffix}`);
  return fs.existsSync(file) ? `${suffix || 'plain'} ${(fs.statSync(file).size / 1024).toFixed(0)} KiB` : null;
}).filter(Boolean);
console.log(`the page: ${sizes.join(', ')}`);

const { server, address } = await serveFolder(site);
const executablePath = (process.env.PATH || '').split(path.delimiter)
  .flatMap((dir) => ['chromium', 'chromium-browser'].map((name) => path.join(dir, name)))
  .find((candidate) => fs.existsSync(candidate));
const browser = await chromium.launch({ executablePath });
try {
  for (const condition of Conditions) {
    const first = [];
    const again = [];
    for (let run = 0; run < runs; ++run) {
      const context = await browser.newContext();
      await context.addInitScript(watchLoad, FrameMessage);
      const page = await context.newPage();
      first.push(await loadOnce(page, condition));
      // The service worker has kept the page once it is active.
      await page.evaluate(async () => {
        if (await navigator.serviceWorker?.getRegistration()) await navigator.serviceWorker.ready;
      });
      again.push(await loadOnce(page, condition));
      await context.close();
    }
    console.log(`${condition.name}, medians of ${runs} (s):`);
    line('first visit', first);
    line('again (the kept copy)', again);
  }
} finally {
  await browser.close();
  server.closeAllConnections();
  server.close();
}
