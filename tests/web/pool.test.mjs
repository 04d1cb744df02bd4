// The computer's search on the page's pool of workers: build-web/chess.html opened from disk in
// headless Chromium, with as many workers as the address asks for, plays the moves and counts that
// chess-headless plays for the same keys and seed, also when a worker of the pool is lost in the
// middle of a think; and a reload ends every worker of the old run.
//
// tools/web-test.sh runs it with CHESS_PAGE (the page), CHESS_HEADLESS (the native harness) and
// CHESS_ASSETS (the shipped assets folder) set.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  CountStrip, TimeStrip, assertScreen, browser, gameState, nativeFolder, nativeScreen,
  openDesktopPage, reload, settled, type, useBrowser,
} from './support.mjs';

// Settings a, b, c, d (piece size, depth, display off, random depth) and a game of white at the
// bottom, whose two moves the computer answers; and a game that the computer opens, with black at
// the bottom, and depth for the one move.
const twoReplies = (depth, random) =>
  `a 2 ${depth} 3 ${random} 1 b up enter up up enter right up enter up enter`;
const opening = (depth) => `a 2 ${depth} 3 0 1 c`;

useBrowser();

// chess-headless's screen, as PNG bytes, after the keys of script with the seed, each run in a
// fresh game folder (the dialog saves the settings).
function freshScreen(script, seed) {
  return nativeScreen(nativeFolder(), script, seed);
}

// A fresh browser profile with the page open at the address's query, once its pool has started:
// the page and the number of workers that it says it searches on.
async function openPage(query) {
  const { context, page } = await openDesktopPage(query);
  await page.waitForFunction(() => document.body.dataset.workers !== undefined);
  const workers = Number(await page.evaluate(() => document.body.dataset.workers));
  return { context, page, workers };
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
  assert.equal(await gameState(page), 'running');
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
      await assertScreen(page, freshScreen(script, seed), `"${script}" on ${workers} workers`,
                         TimeStrip);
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
    await assertScreen(page, freshScreen(script, seed), `a worker that ${fault}`, TimeStrip);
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
  await reload(page);
  await Promise.all(closed);
  await page.waitForFunction(() => document.body.dataset.workers !== undefined);
  assert.equal(page.workers().length, 1 + workers, 'the new run\'s workers alone');
  await context.close();
});
