// The browser page end to end: build-web/chess.html opened from disk in headless Chromium, typed
// at like a player would, its canvas compared pixel for pixel with what chess-headless draws after
// the same keys and seed.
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

// A folder for chess-headless like the game's own: the piece bitmaps and the default settings.
function nativeFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'chess-web-test-'));
  for (const name of ['m_fig', 'v_fig', 'config.txt']) {
    fs.cpSync(path.join(assetsPath, name), path.join(folder, name), { recursive: true });
  }
  return folder;
}

// chess-headless's screen, as PNG bytes, after the keys of script with the seed.
function nativeScreen(folder, script, seed) {
  const shot = path.join(folder, 'screen.png');
  execFileSync(headlessPath, ['--seed', String(seed), '--screenshot', shot], {
    cwd: folder,
    input: script,
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  return fs.readFileSync(shot);
}

// The browser key for each token of a chess-headless key script.
const KeyNames = { enter: 'Enter', esc: 'Escape', space: ' ', up: 'ArrowUp', down: 'ArrowDown',
                   left: 'ArrowLeft', right: 'ArrowRight' };

function gameState(page) {
  return page.evaluate(() => document.body.dataset.state);
}

// Waits until the game waits for a key, or the program has ended.
async function settled(page) {
  await page.waitForFunction(() => !['loading', 'running'].includes(document.body.dataset.state),
                             null, { timeout: 120000 });
}

// Loads the page again, as a player coming back to it, and waits for the new run.
async function reload(page) {
  await page.reload();
  await settled(page);
}

async function type(page, script) {
  for (const token of script.split(/\s+/).filter(Boolean)) {
    await page.keyboard.press(KeyNames[token] ?? token);
    await settled(page);
  }
}

// The pixels where the canvas differs from the PNG, outside the skipped rectangle: their count and
// the first few of them.
function canvasDifferences(page, png, skip) {
  return page.evaluate(async ({ base64, skip }) => {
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
        if (skip && x >= skip.x && x < skip.x + skip.width && y >= skip.y &&
            y < skip.y + skip.height) {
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
  }, { base64: png.toString('base64'), skip });
}

async function assertScreen(page, png, what, skip = null) {
  const { count, first } = await canvasDifferences(page, png, skip);
  assert.equal(count, 0, `${what}: ${count} pixels differ from chess-headless, first ${first}`);
}

// Puts a file into the browser's store of saved files, as the page keeps it: IDBFS's database
// of the folder /chess-saved (worker.js), an entry per file under its path.
function storeSavedFile(page, name, bytes) {
  return page.evaluate(({ name, bytes }) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/chess-saved');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const transaction = open.result.transaction('FILE_DATA', 'readwrite');
      transaction.objectStore('FILE_DATA').put(
        { timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(bytes) },
        `/chess-saved/${name}`);
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
    };
  }), { name, bytes });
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

// A fresh browser profile with the page open at the seed (and the rest of the query), waiting for
// the first key.
async function openPage(seed, query = '') {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${pathToFileURL(pagePath).href}?seed=${seed}${query}`);
  await settled(page);
  const folder = nativeFolder();
  folders.push(folder);
  return { context, page, folder };
}

test('a game in the page draws what chess-headless draws, and the end offers a new run',
     async () => {
  const seed = 7;
  const { context, page, folder } = await openPage(seed);
  const dialog = 'a 1 3 3 0';
  await type(page, dialog);
  await assertScreen(page, nativeScreen(folder, dialog, seed), 'the settings dialog');

  // White at the bottom moves d2-d4 and e2-e3; the computer answers each.
  const game = 'a 1 3 3 0 1 b up enter up up enter right up enter up enter';
  await type(page, game.slice(dialog.length));
  await assertScreen(page, nativeScreen(folder, game, seed), 'the game', TimeStrip);

  await type(page, 'k n');
  assert.equal(await gameState(page), 'ended');
  assert.match(await page.textContent('#end-text'), /ended/);
  await page.click('#again');
  await settled(page);
  assert.equal(await gameState(page), 'waiting');
  // The new run reads the settings that the first one saved.
  await assertScreen(page, nativeScreen(folder, '', seed), 'the dialog of the new run');
  await context.close();
});

test('the stepping display waits for a key deep in the search, as natively', async () => {
  const seed = 9;
  const { context, page, folder } = await openPage(seed);
  // Depth 2 with the stepping display: every key shows the next examined move.
  const script = 'a 2 2 2 0 1 b up enter up up enter x x x x x x';
  await type(page, script);
  assert.equal(await gameState(page), 'waiting');
  await assertScreen(page, nativeScreen(folder, script, seed), 'the sixth shown move');
  await context.close();
});

test('saved settings survive a reload of the page', async () => {
  const seed = 3;
  const { context, page, folder } = await openPage(seed);
  const script = 'a 1 5 1 2 1';
  await type(page, script);
  nativeScreen(folder, script, seed);
  await reload(page);
  await assertScreen(page, nativeScreen(folder, '', seed), 'the dialog after the reload');
  await context.close();
});

test('settings that cannot be read are reported, and the reset starts with the defaults',
     async () => {
  const seed = 5;
  const { context, page, folder } = await openPage(seed);
  // Three bytes: the second setting is cut off.
  await storeSavedFile(page, 'config.txt', [2, 0, 4]);
  await reload(page);
  assert.equal(await gameState(page), 'failed');
  assert.equal(await page.getAttribute('body', 'data-exit-code'), '100');
  assert.equal(await page.textContent('#report'),
               'Runtime error 100: read past the end: config.txt');
  assert.ok(await page.isVisible('#reset'));

  await page.click('#reset');
  await settled(page);
  assert.equal(await gameState(page), 'waiting');
  await assertScreen(page, nativeScreen(folder, '', seed), 'the dialog after the reset');
  await reload(page);
  assert.equal(await gameState(page), 'waiting', 'the reset is kept');
  await context.close();
});

test('a saved file that cannot go into the game folder is reported, and the reset clears it',
     async () => {
  const { context, page } = await openPage(5);
  // A file of another page from disk, named as the folder of the large piece bitmaps.
  await storeSavedFile(page, 'm_fig', [1]);
  await reload(page);
  assert.equal(await gameState(page), 'failed');
  assert.match(await page.textContent('#report'), /saved file m_fig cannot go into/);
  await page.click('#reset');
  await settled(page);
  assert.equal(await gameState(page), 'waiting');
  await context.close();
});

test('the page stays responsive while the computer thinks, and reloads meanwhile', async () => {
  const { context, page } = await openPage(11, '&workers=1');
  // Depth 7 on one worker, the computer plays white and opens: a search of many seconds.
  await type(page, 'a 2 7 3 0 1');
  await page.keyboard.press('c');
  await page.evaluate(() => {
    window.ticks = 0;
    setInterval(() => ++window.ticks, 20);
  });
  // A page that froze would not count on: 2 s are a hundred ticks.
  await page.waitForTimeout(2000);
  const ticks = await page.evaluate(() => window.ticks);
  assert.ok(ticks >= 20, `the page's timer fired ${ticks} times in 2 s`);

  // The move count at (450, 160), as the canvas shows it, goes on.
  const countBefore = await page.evaluate(() => {
    window.shownCount = () => Array.from(document.getElementById('screen').getContext('2d')
                                           .getImageData(450, 160, 181, 8).data).join();
    return window.shownCount();
  });
  await page.waitForFunction((before) => window.shownCount() !== before, countBefore)
    .catch(() => assert.fail('the shown move count stands still'));
  assert.equal(await gameState(page), 'running', 'the computer is still thinking');

  await reload(page);
  assert.equal(await gameState(page), 'waiting', 'the reloaded page shows the dialog');
  await context.close();
});

// As in the window: of 7 arrows, 7 x, a k and 85 n typed while the computer thinks, the game gets
// the first fifteen keys (an arrow's two codes counting as one): the arrows, the x and the k,
// which ends the game, and no n to answer the replay prompt.
test('keys typed while the computer thinks wait fifteen at most', async () => {
  const { context, page } = await openPage(4, '&workers=1');
  // Depth 6 on one worker, the computer opens: a search of seconds, far longer than the typing.
  await type(page, 'a 2 6 3 0 1');
  await page.keyboard.press('c');
  for (let i = 0; i < 7; ++i) {
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('x');
  }
  await page.keyboard.press('k');
  for (let i = 0; i < 85; ++i) await page.keyboard.press('n');
  assert.equal(await gameState(page), 'running', 'the think ended before the keys were typed');
  await settled(page);
  assert.equal(await gameState(page), 'waiting', 'an n after the fifteenth key answered the prompt');
  await type(page, 'n');
  assert.equal(await gameState(page), 'ended');
  await context.close();
});

test('Alt with a letter arrives as 0 and the PC scan code of that letter', async () => {
  const seed = 2;
  const { context, page, folder } = await openPage(seed);
  // Alt+m answers two questions: 0 gives the piece size 0, its scan code 50 (the digit 2) the
  // depth 2.
  await type(page, 'a');
  await page.keyboard.press('Alt+KeyM');
  await settled(page);
  await type(page, '3 0');
  nativeScreen(folder, 'a #0 #50 3 0', seed);
  await reload(page);
  await assertScreen(page, nativeScreen(folder, '', seed), 'the saved settings');
  await context.close();
});

test('the page fits the screen to the window, keeps the keys that the game reads, and goes fullscreen',
     async () => {
  const { context, page } = await openPage(1);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'focus on load');
  const shownBox = () => page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return [box.left, box.top, box.width, box.height];
  });
  assert.deepEqual(await shownBox(), [180, 160, 640, 480]);
  await page.setViewportSize({ width: 1400, height: 1000 });
  await page.waitForFunction(() => document.getElementById('screen').clientWidth === 1280);
  await page.setViewportSize({ width: 1900, height: 1000 });
  // Centred again in the wider window, and no wider itself.
  await page.waitForFunction(() => document.getElementById('screen').offsetLeft === 310);
  assert.deepEqual(await shownBox(), [310, 20, 1280, 960], 'whole-number scales only');
  // A window smaller than the screen shows all of it, shrunk.
  await page.setViewportSize({ width: 500, height: 400 });
  await page.waitForFunction(() => document.getElementById('screen').clientWidth === 500);
  assert.deepEqual(await shownBox(), [0, 12.5, 500, 375]);

  // Whether the browser was kept from acting on each key, seen by a listener after the page's.
  await page.evaluate(() => {
    window.kept = [];
    window.addEventListener('keydown', (event) => {
      if (!['Alt', 'Control'].includes(event.key)) window.kept.push(event.defaultPrevented);
    });
  });
  for (const key of ['ArrowDown', 'Enter', 'x', 'Alt+KeyF', 'Control+KeyL', 'F12']) {
    await page.keyboard.press(key);
  }
  assert.deepEqual(await page.evaluate(() => window.kept), [true, true, true, true, false, false]);

  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen',
               'the keys go to the game after a click on the button');
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await context.close();
});

test('a bad seed in the address is reported and starts nothing', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${pathToFileURL(pagePath).href}?seed=12x`);
  assert.equal(await gameState(page), 'failed');
  assert.match(await page.textContent('#end-text'), /"12x"/);
  assert.ok(!(await page.isVisible('#again')), 'no start again with the same address');
  await context.close();
});
