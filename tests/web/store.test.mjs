// The page's store of saved settings in the browser, end to end in headless Chromium: a store that
// is full or does not answer costs a notice and never the game, stored values of the wrong kind
// are reported with the reset offered, and two tabs see each other's saves at their next game.
//
// tools/web-test.sh runs it with CHESS_PAGE (the page), CHESS_HEADLESS (the native harness) and
// CHESS_ASSETS (the shipped assets folder) set.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  browser, canvasDifferences, gameState, nativeFolder, nativeScreen, openPageIn, reload, settled,
  type, useBrowser,
} from './support.mjs';

useBrowser();

// The canvas is chess-headless's screen at the settings dialog of a game folder with these
// settings (int16 values).
async function assertDialog(page, settings, what) {
  const { count } = await canvasDifferences(page, nativeScreen(nativeFolder(settings), ''));
  assert.equal(count, 0, `${what}: the dialog differs from the one of the settings ${settings}`);
}

// Puts a value of the kind named into the browser's store as the saved file config.txt, where the
// page keeps it (worker.js): the store FILE_DATA of the database /chess-saved, an entry per file
// under its path.
function storeValue(page, kind) {
  return page.evaluate((kind) => new Promise((resolve, reject) => {
    const settings = new Uint8Array([1, 0, 5, 0, 3, 0, 0, 0]);
    const values = {
      folder: { timestamp: new Date(), mode: 0o40777 },
      'time that is no date': { timestamp: '2026-12-24', mode: 0o100666, contents: settings },
      'no contents': { timestamp: new Date(), mode: 0o100666 },
      'too many bytes': { timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(5000) },
      'no object': 'settings',
    };
    const open = indexedDB.open('/chess-saved');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const transaction = open.result.transaction('FILE_DATA', 'readwrite');
      transaction.objectStore('FILE_DATA').put(values[kind], '/chess-saved/config.txt');
      transaction.oncomplete = () => {
        open.result.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
  }), kind);
}

const Defaults = [2, 4, 3, 0];

test('stored values of the wrong kind are reported, at the start and at a later game, and the ' +
     'reset starts with the defaults', async () => {
  const cases = [
    { kind: 'folder', report: 'is a folder' },
    { kind: 'time that is no date', report: 'has a time that is not a date' },
    { kind: 'no contents', report: 'has no contents' },
    { kind: 'too many bytes', report: 'holds more than 4096 bytes' },
    { kind: 'no object', report: 'is not a file' },
  ];
  for (const [index, { kind, report }] of cases.entries()) {
    const context = await browser.newContext();
    const page = await openPageIn(context);
    await storeValue(page, kind);
    // The first case is met by the next game's read of the settings, the others by the start.
    if (index === 0) {
      await type(page, 'n 2 b k a');
    } else {
      await reload(page);
    }
    assert.equal(await gameState(page), 'failed', kind);
    assert.equal(await page.textContent('#report'), `The browser's saved file config.txt ${report}.`);
    assert.ok(await page.isVisible('#reset'), `${kind}: the reset is offered`);
    await page.click('#reset');
    await settled(page);
    assert.equal(await gameState(page), 'waiting', kind);
    await assertDialog(page, Defaults, `${kind}, after the reset`);
    await reload(page);
    assert.equal(await gameState(page), 'waiting', `${kind}: the reset is kept`);
    await context.close();
  }
});

test('a full store: the save costs a notice, and play goes on with the settings in memory',
     async () => {
  // On a small phone, where the notice has the least room.
  const context = await browser.newContext({ viewport: { width: 360, height: 640 },
                                             deviceScaleFactor: 2, isMobile: true,
                                             hasTouch: true });
  const page = await openPageIn(context);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Storage.overrideQuotaForOrigin', { origin: 'file://', quotaSize: 1 });
  assert.ok(await page.isHidden('#notice'));
  await type(page, 'a 1 5 3 0');
  assert.equal(await gameState(page), 'waiting', 'the game goes on to the players question');
  assert.ok(await page.isVisible('#notice'), 'the failed save is told');
  // The notice says why: the browser gives the refusal no message of its own.
  assert.match(await page.textContent('#notice'), /does not keep the settings and the games: \S/);
  // It covers neither the screen nor a button.
  const overlapping = await page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect();
    const notice = box(document.getElementById('notice'));
    return Array.from(document.querySelectorAll('#screen, button:not([hidden])'))
      .filter((element) => element.offsetParent !== null).map((element) => [element, box(element)])
      .filter(([, b]) => notice.left < b.right && b.left < notice.right && notice.top < b.bottom &&
                         b.top < notice.bottom)
      .map(([element]) => element.id || element.textContent);
  });
  assert.deepEqual(overlapping, [], 'the notice lies over these');
  // The next game has the new settings, which the store did not take.
  await type(page, '2 b k a');
  await assertDialog(page, [1, 5, 3, 0], 'the next game');
  await reload(page);
  await assertDialog(page, Defaults, 'after a reload');
  await context.close();
});

test('a store that does not answer: every read and save ends in its time with a notice',
     async () => {
  const context = await browser.newContext();
  const page = await openPageIn(context);
  // Another tab holds the store for good, with a transaction that never ends.
  const holder = await openPageIn(context);
  await holder.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('/chess-saved');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const store = open.result.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
      const spin = () => {
        store.get('spin').onsuccess = spin;
      };
      spin();
      resolve();
    };
  }));
  // Each step asks the store (told: and is told to fail) or not; the dialog shown after it.
  const steps = [
    { what: 'the next game\'s read', keys: 'n 2 b k a', told: true, shown: Defaults },
    { what: 'a save', keys: 'a 1 5 3 0', told: true, shown: null },
    // The settings in memory: the store's older copy is not read over them. The record of the
    // game that k ends is told, as it cannot be stored either.
    { what: 'the next game after the save', keys: '2 b k a', told: true, shown: [1, 5, 3, 0] },
    { what: 'the start after a reload', keys: null, told: true, shown: Defaults },
  ];
  for (const { what, keys, told, shown } of steps) {
    await page.evaluate(() => {
      document.getElementById('notice').textContent = '';
    });
    if (keys) {
      await type(page, keys);
    } else {
      await reload(page);
    }
    assert.equal(await gameState(page), 'waiting', `${what} ended`);
    assert.match(await page.textContent('#notice'), told ? /did not answer/ : /^$/, what);
    if (shown) await assertDialog(page, shown, what);
  }
  await context.close();
});

test('two tabs see each other\'s saves at their next game', async () => {
  const context = await browser.newContext();
  const first = await openPageIn(context);
  const second = await openPageIn(context);
  await type(first, 'a 1 5 3 0 2 b k');
  await type(second, 'n 2 b k a');
  await assertDialog(second, [1, 5, 3, 0], 'the second tab');
  await type(second, 'a 2 3 1 2 2 b k');
  await type(first, 'a');
  await assertDialog(first, [2, 3, 1, 2], 'the first tab');
  await context.close();
});
