// What the page's tests share: the paths that tools/web-test.sh hands them, Debian's Chromium,
// the native harness's game folders and screens, the page's state and keys, and the comparison
// of the page's canvas with chess-headless's screen.
//
// tools/web-test.sh sets CHESS_PAGE (the page), CHESS_HEADLESS (the native harness) and
// CHESS_ASSETS (the shipped assets folder).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

const pagePath = process.env.CHESS_PAGE;
export const headlessPath = process.env.CHESS_HEADLESS;
const assetsPath = process.env.CHESS_ASSETS;

// The strip of the computer's thinking time in milliseconds, which differs from run to run.
export const TimeStrip = { x: 450, y: 130, width: 181, height: 11 };
// The move count's strip, which changes while the computer thinks.
export const CountStrip = { x: 450, y: 160, width: 181, height: 8 };

// The longest that a key, a load or a think of the page may take on a busy machine.
const SettleTimeout = 300000;

// The first of the names that is an executable file in a folder of PATH.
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

const folders = [];

// Debian's headless Chromium of the test file, open while its tests run (see useBrowser).
export let browser;

// Opens the browser before the test file's tests, once the paths that they need are known to
// exist; closes it after them and removes the folders that nativeFolder made.
export function useBrowser() {
  before(async () => {
    const paths = { CHESS_PAGE: pagePath, CHESS_HEADLESS: headlessPath, CHESS_ASSETS: assetsPath };
    for (const [name, value] of Object.entries(paths)) {
      assert.ok(value && fs.existsSync(value), `${name} must name an existing file or folder`);
    }
    const executablePath = findOnPath(['chromium', 'chromium-browser']);
    browser = await chromium.launch({ executablePath });
  });
  after(async () => {
    await browser?.close();
    for (const folder of folders.splice(0)) fs.rmSync(folder, { recursive: true, force: true });
  });
}

// Debian's Chromium with a profile of its own kept in the folder, as a player's browser has one:
// the contexts of `browser` are private windows, in which no page can be installed as an app.
export function launchProfile(folder, options = {}) {
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  return chromium.launchPersistentContext(folder, { executablePath, ...options });
}

// A folder for chess-headless like the game's own: the piece bitmaps and the default settings,
// or a config.txt of these settings (int16 values) in their place.
export function nativeFolder(settings = null) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'chess-web-test-'));
  folders.push(folder);
  for (const name of ['m_fig', 'v_fig', ...(settings ? [] : ['config.txt'])]) {
    fs.cpSync(path.join(assetsPath, name), path.join(folder, name), { recursive: true });
  }
  if (settings) {
    fs.writeFileSync(path.join(folder, 'config.txt'), Buffer.from(settings.flatMap((v) => [v, 0])));
  }
  return folder;
}

// chess-headless's screen, as PNG bytes, after the keys of script in the folder, with the seed if
// one is given.
export function nativeScreen(folder, script, seed = null) {
  const shot = path.join(folder, 'screen.png');
  const seeded = seed === null ? [] : ['--seed', String(seed)];
  execFileSync(headlessPath, [...seeded, '--screenshot', shot], {
    cwd: folder,
    input: script,
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  return fs.readFileSync(shot);
}

// The texts on chess-headless's screen after the keys of script with the seed, as {x, y, text}
// from the top row down and each row from the left: a text drawn stays until the screen is
// cleared or an image is put over the whole of it, and one drawn again at its place is still one.
export function nativeTexts(folder, script, seed) {
  const events = execFileSync(headlessPath, ['--seed', String(seed)],
                              { cwd: folder, input: script, encoding: 'utf8' });
  let texts = [];
  for (const line of events.split('\n')) {
    const text = /^text (-?\d+) (-?\d+) (.*)$/.exec(line);
    const put = /^put (-?\d+) (-?\d+) (-?\d+) (-?\d+)$/.exec(line);
    if (line === 'clear') {
      texts = [];
    } else if (text) {
      const drawn = { x: Number(text[1]), y: Number(text[2]), text: text[3] };
      if (drawn.text && !texts.some((t) => t.x === drawn.x && t.y === drawn.y &&
                                           t.text === drawn.text)) {
        texts.push(drawn);
      }
    } else if (put) {
      const [x, y, width, height] = put.slice(1).map(Number);
      texts = texts.filter((t) => !(t.x >= x && t.x + 8 * t.text.length <= x + width &&
                                    t.y >= y && t.y + 8 <= y + height));
    }
  }
  return texts.sort((a, b) => a.y - b.y || a.x - b.x);
}

// The texts that the page shows beside the keys, as nativeTexts gives them.
export function pageTexts(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#texts span'), (span) => ({
    x: Number(span.dataset.x), y: Number(span.dataset.y), text: span.textContent,
  })).sort((a, b) => a.y - b.y || a.x - b.x));
}

// The page's address from disk, with the query if there is one.
export function pageAddress(query = '') {
  const address = pathToFileURL(pagePath).href;
  return query ? `${address}?${query}` : address;
}

export function gameState(page) {
  return page.evaluate(() => document.body.dataset.state);
}

// Waits until the game waits for a key, or the program has ended.
export async function settled(page) {
  await page.waitForFunction(() => !['loading', 'running'].includes(document.body.dataset.state),
                             null, { timeout: SettleTimeout });
}

// Loads the page again, as a player coming back to it, and waits for the new run.
export async function reload(page) {
  await page.reload();
  await settled(page);
}

// A page of the game at the address's query in the browser profile of the context, waiting for
// the first key.
export async function openPageIn(context, query = '') {
  const page = await context.newPage();
  await page.goto(pageAddress(query));
  await settled(page);
  return page;
}

// A fresh browser profile of a desktop window with the page open at the query, waiting for the
// first key.
export async function openDesktopPage(query = '') {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  return { context, page: await openPageIn(context, query) };
}

// The browser key for each token of a chess-headless key script.
const KeyNames = { enter: 'Enter', esc: 'Escape', space: ' ', up: 'ArrowUp', down: 'ArrowDown',
                   left: 'ArrowLeft', right: 'ArrowRight' };

// Presses the keys of a chess-headless key script, each once the game waits for it.
export async function type(page, script) {
  for (const token of script.split(/\s+/).filter(Boolean)) {
    await page.keyboard.press(KeyNames[token] ?? token);
    await settled(page);
  }
}

// The pixels where the canvas differs from the PNG, outside the skipped rectangle: their count and
// the first few of them.
export function canvasDifferences(page, png, skip = null) {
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

// The canvas is chess-headless's screen to the pixel, outside the skipped rectangle.
export async function assertScreen(page, png, what, skip = null) {
  const { count, first } = await canvasDifferences(page, png, skip);
  assert.equal(count, 0, `${what}: ${count} pixels differ from chess-headless, first ${first}`);
}

// Puts a file into the browser's store of saved files, as the page keeps it: IDBFS's database
// of the folder /chess-saved (worker.js), an entry per file under its path.
export function storeSavedFile(page, name, bytes) {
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
