// The game in progress kept in the browser's storage: a page reloaded in the middle of a game on
// a phone goes on with it, pixel for pixel as chess-headless plays the same game without a stop;
// "Start again" puts it into the record and starts anew, and the record is saved as a file.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  TimeStrip, assertScreen, browser, gameState, nativeFolder, nativeScreen, openPageIn, reload,
  settled, storeSavedFile, type, useBrowser,
} from './support.mjs';

useBrowser();

test('a page reloaded in the middle of a game on a phone goes on with it', async () => {
  const seed = 5;
  const context = await browser.newContext({ viewport: { width: 390, height: 844 },
                                             deviceScaleFactor: 3, isMobile: true,
                                             hasTouch: true, acceptDownloads: true });
  const page = await openPageIn(context, `seed=${seed}`);
  const folder = nativeFolder();

  // White at the bottom moves d2-d4, the computer answers, and the page is reloaded.
  const first = 'n 1 b up enter up up enter';
  await type(page, first);
  await reload(page);
  assert.equal(await gameState(page), 'waiting');
  await assertScreen(page, nativeScreen(folder, first, seed), 'after the reload', TimeStrip);

  // The game goes on as if it had never stopped: the computer answers e2-e4 as it would have.
  const second = 'up right enter up up enter';
  await type(page, second);
  await assertScreen(page, nativeScreen(folder, `${first} ${second}`, seed), 'the next move',
                     TimeStrip);

  // Start again: the game goes into the record, unfinished, and the dialog opens.
  await page.click('#new-game');
  await settled(page);
  await assertScreen(page, nativeScreen(folder, '', seed), 'the dialog after Start again');
  await reload(page);
  await assertScreen(page, nativeScreen(folder, '', seed), 'the dialog after a reload');

  const record = await savedRecord(page);
  assert.match(record, /\[White "Human"\]\n\[Black "Computer, depth 4"\]\n\[Result "\*"\]/);
  assert.match(record, /\n1\. d4 \S+ 2\. e4 \S+ \*\n/);
  await context.close();
});

test('two tabs never go on with the same game, and the game held by a closed tab goes on',
     async () => {
  const seed = 8;
  const context = await browser.newContext();
  const first = await openPageIn(context, `seed=${seed}`);
  const folder = nativeFolder();
  const keys = 'n 2 b up enter up up enter';
  await type(first, keys);
  const cut = nativeScreen(folder, keys, seed);

  // The first tab holds its game: a second one starts a game of its own, also after a reload.
  const second = await openPageIn(context, `seed=${seed}`);
  await assertScreen(second, nativeScreen(folder, '', seed), 'the second tab');
  await reload(second);
  await assertScreen(second, nativeScreen(folder, '', seed), 'the second tab reloaded');

  // Once the first tab is closed, the next start goes on with its game.
  await first.close();
  await reload(second);
  await assertScreen(second, cut, 'the second tab after the first has gone');
  await context.close();
});

// The record of the games that the page's Record button saves, as the file games.pgn.
async function savedRecord(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
  assert.equal(download.suggestedFilename(), 'games.pgn');
  let record = '';
  for await (const chunk of await download.createReadStream()) record += chunk;
  return record;
}

test('resetting settings that cannot be read keeps the record of the games', async () => {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await openPageIn(context, 'seed=2');
  // A game goes on after a reload without reading the settings; the next one reads them.
  await type(page, 'n 2 b up enter up up enter');
  await storeSavedFile(page, 'config.txt', [1, 0, 2]);
  await reload(page);
  await type(page, 'k a');
  assert.equal(await gameState(page), 'failed');
  await page.click('#reset');
  await settled(page);
  assert.equal(await gameState(page), 'waiting');
  assert.match(await savedRecord(page), /\n1\. d4 \*\n/);
  await context.close();
});
