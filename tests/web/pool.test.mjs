// The computer's search on the page's pool of workers: build-web/chess.html opened from disk in
// headless Chromium, with as many workers as the address asks for, plays the moves and counts that
// chess-headless plays for the same keys and seed, also when a worker of the pool is lost in the
// middle of a think; and a reload ends every worker of the old run.
//
// tools/web-test.sh runs it with CHESS_PAGE (the page), CHESS_HEADLESS (the native harness) and
// CHESS_ASSETS (the shipped assets folder) set.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

const pagePath = process.env.CHESS_PAGE;
const headlessPath = process.env.CHESS_HEADLESS;
const assetsPath = process.env.CHESS_ASSETS;

// The strip of the computer's thinking time in milliseconds, which differs from run to run.
const TimeStrip = { x: 450, y: 130, width: 181, height: 11 };
// The move count's strip, which changes while the computer thinks.
const CountStrip = { x: 450, y: 160, width: 181, height: 8 };

// Settings a, b, c, d (piece size, depth, display off, random depth) and a game of white at the
// bottom, whose two moves the computer answers; and a game that the computer opens, with black at
// the bottom, and depth for the one move.
const twoReplies = (depth, random) =>
  `a 2 ${depth} 3 ${random} 1 b up enter up up enter right up enter up enter`;
const opening = (depth) => `a 2 ${depth} 3 0 1 c`;

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not in this folder
      }
    }
  }
  throw new Error(`none of ${names.join(', ')} is on PATH`);
}

let browser;
let folder;

before(async () => {
  for (const [name, value] of Object.entries({ CHESS_PAGE: pagePath, CHESS_HEADLESS: headlessPath,
                                               CHESS_ASSETS: assetsPath })) {
    assert.ok(value && fs.existsSync(value), `${name} must name an existing file or folder`);
  }
  browser = await chromium.launch({ executablePath: findOnPath(['chromium', 'chromium-browser']) });
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'chess-pool-test-'));
});

after(async () => {
  await browser?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// chess-headless's screen, as PNG bytes, after the keys of script with the seed, each run in a
// fresh game folder (the dialog saves the settings).
function nativeScreen(script, seed) {
  const game = fs.mkdtempSync(path.join(folder, 'game-'));
  for (const name of ['m_fig', 'v_fig', 'config.txt']) {
    fs.cpSync(path.join(assetsPath, name), path.join(game, name), { recursive: true });
  }
  const shot = path.join(game, 'screen.png');
  execFileSync(headlessPath, ['--seed', String(seed), '--screenshot', shot], {
    cwd: game,
    input: script,
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  return fs.readFileSync(shot);
}

const KeyNames = { enter: 'Enter', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft',
                   right: 'ArrowRight' };

async function settled(page) {
  await page.waitForFunction(() => !['loading', 'running'].includes(document.body.dataset.state),
                             null, { timeout: 300000 });
}

async function type(page, script) {
  for (const token of script.split(/\s+/).filter(Boolean)) {
    await page.keyboard.press(KeyNames[token] ?? token);
    await settled(page);
  }
}

// A fresh browser profile with the page open at the address's query, once its pool has started:
// the page and the number of workers that it says it searches on.
async function openPage(query) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${pathToFileURL(pagePath).href}?${query}`);
  await settled(page);
  await page.waitForFunction(() => document.body.dataset.workers !== undefined);
  const workers = Number(await page.evaluate(() => document.body.dataset.workers));
  return { context, page, workers };
}

// The pixels where the canvas differs from chess-headless's screen outside the thinking time.
async function assertScreen(page, png, what) {
  const { count, first } = await page.evaluate(async ({ base64, skip }) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none' });
    const reference = new OffscreenCanvas(640, 480).getContext('2d');
    reference.drawImage(bitmap, 0, 0);
    const want = reference.getImageData(0, 0, 640, 480).data;
    const got = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    const differing = [];
    let count = 0;
    for (let y = 0; y < 480; ++y) {
      for (let x = 0; x < 640; ++x) {
        if (x >= skip.x && x < skip.x + skip.width && y >= skip.y && y < skip.y + skip.height) {
          continue;
        }
        const i = 4 * (640 * y + x);
        if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
          ++count;
          if (differing.length < 5) differing.push(`(${x}, ${y})`);
        }
      }
    }
    return { count, first: differing.join(' ') };
  }, { base64: png.toString('base64'), skip: TimeStrip });
  assert.equal(count, 0, `${what}: ${count} pixels differ from chess-headless, first ${first}`);
}

// The workers of the page's pool, told from the game's own worker by their name.
async function poolWorkers(page) {
  const named = await Promise.all(page.workers().map(async (worker) => {
    const name = await worker.evaluate(() => self.name).catch(() => null);
    return name === 'chess-pool' ? worker : null;
  }));
  return named.filter(Boolean);
}

// Waits until the computer's shown move count has changed, well into a think.
async function thinking(page) {
  const strip = () => page.evaluate(({ x, y, width, height }) => Array.from(
    document.getElementById('screen').getContext('2d').getImageData(x, y, width, height).data)
    .join(), CountStrip);
  const before = await strip();
  for (let tries = 0; (await strip()) === before; ++tries) {
    assert.ok(tries < 600, 'the shown move count stands still');
    await page.waitForTimeout(50);
  }
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
}

test('seeded games on 1, 3 and every worker play the moves and counts of chess-headless',
     async () => {
  const cores = await browser.newPage().then(async (page) => {
    const count = await page.evaluate(() => navigator.hardwareConcurrency);
    await page.close();
    return count;
  });
  for (const [query, expected] of [['workers=1', 1], ['workers=3', Math.min(3, cores)],
                                   ['', cores]]) {
    for (const [script, seed] of [[twoReplies(4, 2), 21], [opening(6), 22]]) {
      const { context, page, workers } = await openPage(`seed=${seed}&${query}`);
      assert.equal(workers, expected, `the pool of ?${query}`);
      await type(page, script);
      await assertScreen(page, nativeScreen(script, seed), `"${script}" on ${workers} workers`);
      assert.ok(await page.isHidden('#notice'), 'no worker was lost');
      await context.close();
    }
  }
});

// A worker that closes itself gives no word: its pieces are searched again by the others once
// they have none left. One that answers wrongly is ended at once, with a notice.
test('a worker lost in the middle of a think costs no move', async () => {
  const faults = {
    closes: () => close(),
    'answers wrongly': () => {
      const post = self.postMessage.bind(self);
      self.postMessage = (message) => post(message.type === 'done' ? { ...message, moves: -1 }
                                                                    : message);
    },
  };
  for (const [fault, inject] of Object.entries(faults)) {
    const seed = 23;
    const script = opening(7);
    const { context, page, workers } = await openPage(`seed=${seed}&workers=3`);
    await type(page, script.slice(0, -2));
    await page.keyboard.press('c');
    await thinking(page);
    const [victim] = await poolWorkers(page);
    // The worker runs what it is asked between two pieces; a worker that closes may not answer.
    await victim.evaluate(inject).catch(() => {});
    await settled(page);
    await assertScreen(page, nativeScreen(script, seed), `a worker that ${fault}`);
    if (fault === 'answers wrongly') {
      assert.match(await page.textContent('#notice'), /answered wrongly/);
      assert.equal(await page.evaluate(() => document.body.dataset.workers),
                   String(workers - 1));
    }
    await context.close();
  }
});

test('a reload during a think ends every worker of the old run', async () => {
  const { context, page, workers } = await openPage('seed=24&workers=3');
  await type(page, 'a 2 7 3 0 1');
  await page.keyboard.press('c');
  await thinking(page);
  const old = page.workers();
  assert.equal(old.length, 1 + workers, 'the game\'s worker and its pool');
  const closed = old.map((worker) => new Promise((resolve) => worker.once('close', resolve)));
  await page.reload();
  await settled(page);
  await Promise.all(closed);
  await page.waitForFunction(() => document.body.dataset.workers !== undefined);
  assert.equal(page.workers().length, 1 + workers, 'the new run\'s workers alone');
  await context.close();
});
