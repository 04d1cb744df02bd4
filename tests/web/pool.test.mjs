// The computer's search on the page's pool of workers: build-web/chess.html opened from disk in
// headless Chromium, with as many workers as the address asks for, plays the moves and counts that
// chess-headless plays for the same keys and seed, also when workers of the pool fall silent or
// answer wrongly; and a reload ends every worker of the old run.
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

// The notices that the page has shown since this was called, as the page logs each of them.
function noticesOf(page) {
  const notices = [];
  page.on('console', (message) => {
    if (message.type() === 'warning') notices.push(message.text());
  });
  return notices;
}

// Makes a worker of the pool fall silent, run in it: at once, or once it has answered the first
// piece that it is sent, in the middle of a think; silent by closing itself, or by taking every
// piece and never answering.
function fallSilent({ how, during }) {
  const fall = how === 'closes' ? () => close() : () => {
    onmessage = () => {};
  };
  if (!during) {
    fall();
    return;
  }
  const serve = onmessage;
  onmessage = (event) => {
    serve(event);
    fall();
  };
}

// Every worker of the pool, or one of three, falls silent before the think or in its middle: the
// game's own worker or the others search the silent workers' pieces, and the move and count come
// out as chess-headless's. Giving up a worker that falls silent takes seconds, so the cases run at
// once, each in a browser profile of its own.
test('a think ends with the right move however many of its workers fall silent',
     { concurrency: true }, async (t) => {
  const cases = [];
  for (const [silent, workers, depth] of [[1, 1, 4], [3, 3, 6], [1, 3, 4]]) {
    for (const how of ['closes', 'swallows its pieces']) {
      for (const during of [false, true]) {
        // One worker of three falling silent in the middle of a think is enough to show that the
        // others search its pieces.
        if (silent < workers && !during) continue;
        cases.push({ silent, workers, depth, how, during });
      }
    }
  }
  const seed = 25;
  const screens = new Map([4, 6].map((depth) => [depth, freshScreen(opening(depth), seed)]));
  await Promise.all(cases.map(({ silent, workers, depth, how, during }) => {
    const what = `${silent} of ${workers} workers: ${how} ${during ? 'during' : 'before'} a ` +
                 `think at depth ${depth}`;
    return t.test(what, async () => {
      const script = opening(depth);
      const { context, page, workers: started } = await openPage(`seed=${seed}&workers=${workers}`);
      assert.equal(started, workers);
      const notices = noticesOf(page);
      await type(page, script.slice(0, -2));
      const victims = (await poolWorkers(page)).slice(0, silent);
      // A worker that closes at once may not answer the evaluation.
      await Promise.all(victims.map((victim) => victim.evaluate(fallSilent, { how, during })
        .catch(() => {})));
      await page.keyboard.press('c');
      await settled(page);
      await assertScreen(page, screens.get(depth), what, TimeStrip);
      if (silent === workers) {
        assert.equal(notices.length, 1, `one notice: ${notices.join(' | ')}`);
        assert.match(notices[0], /did not answer within \d+ s/);
        assert.equal(await page.evaluate(() => document.body.dataset.workers), '0');
      } else {
        assert.ok(notices.length <= 1, notices.join(' | '));
      }
      await context.close();
    });
  }));
});

// Makes a worker of the pool answer wrongly, run in it before the game's first think: a count
// below zero, a score outside the 16 bits of a score, the answer for the piece after the one that
// it searched (which it may hold, the next in its queue), for a piece that no search has, or, once
// the next think has begun, an answer that it gave in the think before.
function answerWrongly(fault) {
  const post = self.postMessage.bind(self);
  let earlier = null;
  self.postMessage = (message) => {
    if (message.type !== 'done') {
      post(message);
    } else if (fault === 'moves') {
      post({ ...message, moves: -1 });
    } else if (fault === 'score') {
      post({ ...message, score: 40000 });
    } else if (fault === 'next') {
      post({ ...message, index: message.index + 1 });
    } else if (fault === 'unsent') {
      post({ ...message, index: 1 << 20 });
    } else {
      if (earlier === null) earlier = message;
      if (message.search !== earlier.search) post(earlier);
      post(message);
    }
  };
}

// A worker that answers wrongly is ended at its first wrong answer, with a notice, and the others
// search its pieces.
test('a worker that answers wrongly is ended and costs no move', async (t) => {
  const seed = 26;
  for (const [fault, what, script] of [
    ['moves', 'a count below zero', opening(4)],
    ['score', 'a score out of range', opening(4)],
    ['next', 'the answer for another piece than the one searched', opening(4)],
    ['unsent', 'the answer for a piece that it was never sent', opening(4)],
    ['late', 'a late answer from the think before', twoReplies(4, 0)],
  ]) {
    await t.test(what, async () => {
      const { context, page, workers } = await openPage(`seed=${seed}&workers=3`);
      const notices = noticesOf(page);
      const [victim] = await poolWorkers(page);
      await victim.evaluate(answerWrongly, fault);
      await type(page, script);
      await assertScreen(page, freshScreen(script, seed), what, TimeStrip);
      assert.equal(notices.length, 1, `one notice: ${notices.join(' | ')}`);
      assert.match(notices[0], /answered wrongly/);
      assert.equal(await page.evaluate(() => document.body.dataset.workers), String(workers - 1));
      await context.close();
    });
  }
});

// A worker that closes itself in the middle of a long think gives no word: its pieces are searched
// again by the others once they have none left.
test('a worker lost in the middle of a long think costs no move', async () => {
  const seed = 23;
  const script = opening(7);
  const { context, page } = await openPage(`seed=${seed}&workers=3`);
  await type(page, script.slice(0, -2));
  await page.keyboard.press('c');
  await thinking(page);
  const [victim] = await poolWorkers(page);
  // The worker runs what it is asked between two pieces, and may not answer.
  await victim.evaluate(() => close()).catch(() => {});
  await settled(page);
  await assertScreen(page, freshScreen(script, seed), 'a worker that closes', TimeStrip);
  await context.close();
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
