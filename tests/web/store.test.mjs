// The page's store of saved settings in the browser, end to end in headless Chromium: a store that
// is full or does not answer costs a notice and never the game, stored values of the wrong kind
// are reported with the reset offered, and two tabs see each other's saves at their next game.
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

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error(`none of ${names.join(', ')} is on PATH`);
}

let browser;
const folders = [];

before(async () => {
  for (const [name, value] of Object.entries({ CHESS_PAGE: pagePath, CHESS_HEADLESS: headlessPath,
                                               CHESS_ASSETS: assetsPath })) {
    assert.ok(value && fs.existsSync(value), `${name} must name an existing file or folder`);
  }
  browser = await chromium.launch({ executablePath: findOnPath(['chromium', 'chromium-browser']) });
});

after(async () => {
  await browser?.close();
  for (const folder of folders) fs.rmSync(folder, { recursive: true, force: true });
});

// chess-headless's screen, as PNG bytes, at the settings dialog of a game folder with these
// settings (int16 values).
function nativeDialog(settings) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'chess-web-store-'));
  folders.push(folder);
  for (const name of ['m_fig', 'v_fig']) {
    fs.cpSync(path.join(assetsPath, name), path.join(folder, name), { recursive: true });
  }
  fs.writeFileSync(path.join(folder, 'config.txt'), Buffer.from(settings.flatMap((v) => [v, 0])));
  const shot = path.join(folder, 'screen.png');
  execFileSync(headlessPath, ['--screenshot', shot], { cwd: folder, input: '', stdio: 'ignore' });
  return fs.readFileSync(shot);
}

function gameState(page) {
  return page.evaluate(() => document.body.dataset.state);
}

// Waits until the game waits for a key, or the program has ended.
async function settled(page) {
  await page.waitForFunction(() => !['loading', 'running'].includes(document.body.dataset.state),
                             null, { timeout: 60000 });
}

async function reload(page) {
  await page.reload();
  await settled(page);
}

async function type(page, script) {
  for (const key of script.split(/\s+/).filter(Boolean)) {
    await page.keyboard.press(key);
    await settled(page);
  }
}

async function assertDialog(page, settings, what) {
  const count = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none' });
    const reference = new OffscreenCanvas(640, 480).getContext('2d');
    reference.drawImage(bitmap, 0, 0);
    const want = reference.getImageData(0, 0, 640, 480).data;
    const got = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    let differing = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
        ++differing;
      }
    }
    return differing;
  }, nativeDialog(settings).toString('base64'));
  assert.equal(count, 0, `${what}: the dialog differs from the one of the settings ${settings}`);
}

// A page of the game in the browser profile of the context, waiting for the first key.
async function openPage(context) {
  const page = await context.newPage();
  await page.goto(pathToFileURL(pagePath).href);
  await settled(page);
  return page;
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
    const page = await openPage(context);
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
  const context = await browser.newContext();
  const page = await openPage(context);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Storage.overrideQuotaForOrigin', { origin: 'file://', quotaSize: 1 });
  assert.ok(await page.isHidden('#notice'));
  await type(page, 'a 1 5 3 0');
  assert.equal(await gameState(page), 'waiting', 'the game goes on to the players question');
  assert.ok(await page.isVisible('#notice'), 'the failed save is told');
  assert.match(await page.textContent('#notice'), /does not keep the settings/);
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
  const page = await openPage(context);
  // Another tab holds the store for good, with a transaction that never ends.
  const holder = await openPage(context);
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
    // The settings in memory: the store's older copy is not read over them.
    { what: 'the next game after the save', keys: '2 b k a', told: false, shown: [1, 5, 3, 0] },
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
  const first = await openPage(context);
  const second = await openPage(context);
  await type(first, 'a 1 5 3 0 2 b k');
  await type(second, 'n 2 b k a');
  await assertDialog(second, [1, 5, 3, 0], 'the second tab');
  await type(second, 'a 2 3 1 2 2 b k');
  await type(first, 'a');
  await assertDialog(first, [2, 3, 1, 2], 'the first tab');
  await context.close();
});
