// The browser page end to end: build-web/chess.html opened from disk in headless Chromium, typed
// at, clicked and tapped like a player would, its canvas compared pixel for pixel with what
// chess-headless draws after the same keys, presses and seed.
//
// tools/web-test.sh runs it with CHESS_PAGE (the page), CHESS_HEADLESS (the native harness) and
// CHESS_ASSETS (the shipped assets folder) set.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import {
  CountStrip, TimeStrip, assertScreen, browser, gameState, headlessPath, nativeFolder, nativeScreen,
  nativeTexts, openDesktopPage, openPageIn, pageAddress, pageTexts, reload, settled, storeSavedFile,
  type, useBrowser,
} from './support.mjs';

// chess-headless's event lines, the live board's at the end, after the keys of script with the
// seed.
function nativeEvents(folder, script, seed) {
  return execFileSync(headlessPath, ['--seed', String(seed), '--board'],
                      { cwd: folder, input: script, encoding: 'utf8' });
}

// The page's point (CSS pixels) at the middle of the screen's pixel (x, y), wherever the canvas is
// and however large.
async function screenPoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 640, y: box.y + (y + 0.5) * box.height / 480 };
}

async function clickScreen(page, x, y) {
  const point = await screenPoint(page, x, y);
  await page.mouse.click(point.x, point.y);
}

useBrowser();

// A fresh browser profile with the page open at the seed (and the rest of the query), waiting for
// the first key.
async function openPage(seed, query = '') {
  const { context, page } = await openDesktopPage(`seed=${seed}${query}`);
  return { context, page, folder: nativeFolder() };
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

  // The move count, as the canvas shows it, goes on.
  const countBefore = await page.evaluate(({ x, y, width, height }) => {
    window.shownCount = () => Array.from(document.getElementById('screen').getContext('2d')
                                           .getImageData(x, y, width, height).data).join();
    return window.shownCount();
  }, CountStrip);
  await page.waitForFunction((before) => window.shownCount() !== before, countBefore)
    .catch(() => assert.fail('the shown move count stands still'));
  assert.equal(await gameState(page), 'running', 'the computer is still thinking');

  await reload(page);
  assert.equal(await gameState(page), 'waiting', 'the reloaded page shows the dialog');
  await context.close();
});

// As in the window: of 7 arrows, 7 x, a k and 85 n typed while the computer thinks, the game gets
// the first fifteen keys (an arrow's two codes counting as one): the arrows, the x and the k,
// which ends the game, and no n to answer the replay prompt. A click on the screen takes one of
// the fifteen places too; off the board it does nothing in the move.
for (const [what, between] of [
  ['keys typed while the computer thinks wait fifteen at most', (page) => page.keyboard.press('x')],
  ['clicks on the screen while the computer thinks wait with the keys, fifteen at most',
   (page) => clickScreen(page, 500, 300)],
]) {
  test(what, async () => {
    const { context, page } = await openPage(4, '&workers=1');
    // Depth 7 on one worker, the computer opens: a search of many seconds, far longer than the
    // typing even on a busy machine (at depth 6, under a second, it was not).
    await type(page, 'a 2 7 3 0 1');
    await page.keyboard.press('c');
    for (let i = 0; i < 7; ++i) {
      await page.keyboard.press('ArrowRight');
      await between(page);
    }
    await page.keyboard.press('k');
    for (let i = 0; i < 85; ++i) await page.keyboard.press('n');
    assert.equal(await gameState(page), 'running', 'the think ended before the keys were typed');
    await settled(page);
    assert.equal(await gameState(page), 'waiting',
                 'an n after the fifteenth key answered the prompt');
    await type(page, 'n');
    assert.equal(await gameState(page), 'ended');
    await context.close();
  });
}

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
  // Above the row of the page's buttons, 52 pixels high: scale 1 would lose more than a tenth of
  // the largest fit, 1.558.
  assert.deepEqual(await shownBox(), [1, 0, 997, 748]);
  await page.setViewportSize({ width: 1400, height: 1100 });
  await page.waitForFunction(() => document.getElementById('screen').clientWidth === 1280);
  await page.setViewportSize({ width: 1900, height: 1100 });
  // Centred again in the wider window, and no wider itself.
  await page.waitForFunction(() => document.getElementById('screen').offsetLeft === 310);
  assert.deepEqual(await shownBox(), [310, 44, 1280, 960], 'the whole-number scale of 2.18');
  // A window smaller than the screen shows all of it, shrunk.
  await page.setViewportSize({ width: 500, height: 400 });
  await page.waitForFunction(() => document.getElementById('screen').clientWidth === 464);
  assert.deepEqual(await shownBox(), [18, 0, 464, 348], 'on whole pixels');
  // The corner's buttons are large enough for a finger and cover nothing of the screen.
  const buttons = await page.evaluate(() => Array.from(
    document.querySelectorAll('#corner button:not([hidden])'), (button) => {
      const { left, top, width, height } = button.getBoundingClientRect();
      return { left, top, width, height };
    }));
  assert.equal(buttons.length, 4);
  for (const { top, width, height } of buttons) {
    assert.ok(width >= 44 && height >= 44 && top >= 348, JSON.stringify(buttons));
  }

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
  await page.goto(pageAddress('seed=12x'));
  assert.equal(await gameState(page), 'failed');
  assert.match(await page.textContent('#end-text'), /"12x"/);
  assert.ok(!(await page.isVisible('#again')), 'no start again with the same address');
  await context.close();
});

// Phones and a tablet as players hold them, with touch screens.
const TouchDevices = [
  { name: 'a small phone upright', width: 360, height: 640, ratio: 2 },
  { name: 'a small phone sideways', width: 640, height: 360, ratio: 2 },
  { name: 'an iPhone-sized phone upright', width: 390, height: 844, ratio: 3 },
  { name: 'an iPhone-sized phone sideways', width: 844, height: 390, ratio: 3 },
  { name: 'a Pixel-7-sized phone upright', width: 412, height: 915, ratio: 2.625 },
  { name: 'a Pixel-7-sized phone sideways', width: 915, height: 412, ratio: 2.625 },
  { name: 'a tablet', width: 820, height: 1180, ratio: 2 },
];

// A game by taps alone, a step a tap: [label] of a key to tap with the chess-headless token of
// the keyboard's key, or [column, row] of a square of the large pieces to tap on.
// With seed 3 at depth 1: white plays e2-e4 and walks the king to e3, where the computer's pawn
// on g5 makes f4 a move into check; then k ends the game.
// The depth's keys are named for what they answer.
const TapDialog = [['ano', 'a'], ['2=velke', '2'], ['hloubka 1', '1'], ['3=vypnuto', '3'],
                   ['hloubka nahodneho prohledavani 0=vypnuto', '0'], ['1 hrac', '1'],
                   ['bila', 'b']];
const TapMoves = [[5, 7], [5, 5], [5, 8], [5, 7], [5, 7], [5, 6], [5, 6], [6, 5]];
const TapSeed = 3;
// The large pieces' board, in screen pixels.
const BoardSide = 400;

function squareCentre([column, row]) {
  return [(column - 1) * 50 + 25, (row - 1) * 50 + 25];
}

function tapToken(step) {
  return typeof step[0] === 'string' ? step[1] : `press:${squareCentre(step).join(',')}`;
}

async function tapStep(page, step) {
  if (typeof step[0] === 'string') {
    await page.locator('#keys').getByRole('button', { name: step[0], exact: true }).tap();
  } else {
    const point = await screenPoint(page, ...squareCentre(step));
    await page.touchscreen.tap(point.x, point.y);
  }
  await settled(page);
}

// The boxes of the screen (and of the part of it that shows, which is the board alone while the
// board and the column are shown apart), the column, the texts, the keys to tap and the corner's
// buttons, and the size of the texts' letters, once the page has had a frame to fit itself to the
// viewport.
function pageLayout(page) {
  return page.evaluate(async (boardSide) => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const box = (element) => {
      const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
      return { left, top, right, bottom, width, height };
    };
    const boxes = (selector) => Array.from(document.querySelectorAll(selector), box);
    const canvas = document.getElementById('screen');
    const screen = box(canvas);
    const apart = canvas.style.clipPath !== '';
    const shown = !apart ? screen : {
      left: screen.left, top: screen.top, width: screen.width * boardSide / 640,
      height: screen.height * boardSide / 480,
    };
    shown.right = shown.left + shown.width;
    shown.bottom = shown.top + shown.height;
    const column = document.getElementById('column');
    return { screen, shown, apart, column: column.hidden ? null : box(column),
             says: box(document.getElementById('says')), keys: boxes('#keys button'),
             corner: boxes('#corner button:not([hidden])'),
             letters: Array.from(document.querySelectorAll('#texts span'),
                                 (span) => parseFloat(getComputedStyle(span).fontSize)),
             innerWidth, innerHeight, scroll: [scrollX, scrollY], zoom: visualViewport.scale };
  }, BoardSide);
}

// The shown screen (or the board and the column apart, on an upright phone), the texts, the keys
// and the corner's buttons inside the view and none over another; the keys and the buttons large
// enough for a finger, the keys below the screen upright and beside it sideways; a square of at
// least 44 CSS pixels and letters of at least 14 on a phone; the board apart on an upright phone
// unless the dialog is shown; the screen on whole device pixels;
// nothing scrolled or zoomed. Returns the box of the shown screen.
async function assertFits(page, { width, height, ratio }, what, board = true) {
  const layout = await pageLayout(page);
  assert.deepEqual([layout.innerWidth, layout.innerHeight], [width, height],
                   `${what}: the page's window widened`);
  assert.deepEqual(layout.scroll, [0, 0], `${what}: scrolled`);
  assert.equal(layout.zoom, 1, `${what}: zoomed`);
  assert.ok(layout.keys.length > 0, `${what}: no keys to tap`);
  const upright = height > width;
  assert.equal(layout.apart, board && upright && width < 640,
               `${what}: the board ${layout.apart ? 'is' : 'is not'} shown apart`);
  const parts = [['the screen', layout.shown], ['the texts', layout.says],
                 ...(layout.column ? [['the column', layout.column]] : []),
                 ...layout.keys.map((b) => ['a key', b]),
                 ...layout.corner.map((b) => ['a corner button', b])];
  const inside = (box) => box.left >= 0 && box.top >= 0 && box.right <= width + 0.01 &&
                          box.bottom <= height + 0.01;
  for (const [name, box] of parts) {
    assert.ok(inside(box),
              `${what}: ${name} at ${JSON.stringify(box)} is outside ${width} x ${height}`);
  }
  // Chromium lays boxes out in 64ths of a CSS pixel.
  const overlap = (a, b) => a.left < b.right - 0.02 && b.left < a.right - 0.02 &&
                            a.top < b.bottom - 0.02 && b.top < a.bottom - 0.02;
  for (const [i, [name, box]] of parts.entries()) {
    for (const [otherName, other] of parts.slice(i + 1)) {
      if (name === 'the texts' && ['a key', 'a corner button'].includes(otherName)) continue;
      assert.ok(!overlap(box, other), `${what}: ${name} at ${JSON.stringify(box)} and ` +
                                      `${otherName} at ${JSON.stringify(other)} overlap`);
    }
  }
  for (const key of layout.keys) {
    assert.ok(key.width >= 44 && key.height >= 44,
              `${what}: a key of ${key.width} x ${key.height}`);
    assert.ok(upright ? key.top >= layout.shown.bottom : key.left >= layout.shown.right,
              `${what}: a key at ${JSON.stringify(key)} is not ${upright ? 'below' : 'beside'} ` +
              'the screen');
  }
  for (const button of layout.corner) {
    assert.ok(button.width >= 44 && button.height >= 44,
              `${what}: a corner button of ${button.width} x ${button.height}`);
  }
  if (layout.apart) {
    const square = layout.shown.width / 8;
    assert.ok(square >= 44, `${what}: a square of ${square} CSS pixels`);
  }
  assert.ok(layout.letters.length > 0, `${what}: no texts`);
  for (const size of layout.letters) assert.ok(size >= 14, `${what}: letters of ${size} pixels`);
  for (const side of ['left', 'top', 'width', 'height']) {
    const devicePixels = layout.shown[side] * ratio;
    assert.ok(Math.abs(devicePixels - Math.round(devicePixels)) < 64 ** -1 * ratio,
              `${what}: the screen's ${side} is ${devicePixels} device pixels`);
  }
  return layout.shown;
}

// The message column shown beside the texts is the screen's own pixels.
async function assertColumn(page, what) {
  const differing = await page.evaluate(() => {
    const column = document.getElementById('column');
    if (column.hidden) return 0;
    const got = column.getContext('2d').getImageData(0, 0, column.width, column.height).data;
    const want = document.getElementById('screen').getContext('2d')
      .getImageData(640 - column.width, 0, column.width, column.height).data;
    return got.filter((value, i) => value !== want[i]).length;
  });
  assert.equal(differing, 0, `${what}: the column differs from the screen`);
}

for (const device of TouchDevices) {
  test(`a game by taps alone on ${device.name} draws what chess-headless draws and says what it ` +
       'says, and the page fits it', async () => {
    const { width, height, ratio } = device;
    const context = await browser.newContext({ viewport: { width, height },
                                               deviceScaleFactor: ratio, isMobile: true,
                                               hasTouch: true });
    const page = await openPageIn(context, `seed=${TapSeed}`);
    const folder = nativeFolder();
    const tokens = [];
    const tapAll = async (steps) => {
      for (const step of steps) {
        await tapStep(page, step);
        tokens.push(tapToken(step));
      }
    };
    const assertTapped = async (what, skip = null) => {
      const script = tokens.join(' ');
      await assertScreen(page, nativeScreen(folder, script, TapSeed), what, skip);
      await assertColumn(page, what);
      assert.deepEqual(await pageTexts(page), nativeTexts(folder, script, TapSeed),
                       `${what}: the texts`);
    };

    await tapAll(TapDialog.slice(0, 2));
    await assertTapped('the depth question');
    await assertFits(page, device, 'the dialog', false);
    await tapAll(TapDialog.slice(2));
    await assertTapped('the board after the dialog');
    // Turned sideways and back while the game waits for a square.
    const screen = await assertFits(page, device, 'as held');
    await page.setViewportSize({ width: height, height: width });
    await assertFits(page, { width: height, height: width, ratio }, 'turned');
    await page.setViewportSize({ width, height });
    assert.deepEqual(await assertFits(page, device, 'turned back'), screen,
                     'the screen moved after turning there and back');
    // Upright, the corner's button shows the whole screen, and again the board apart.
    if (height > width && width < 640) {
      await page.locator('#whole').tap();
      const whole = await pageLayout(page);
      assert.ok(!whole.apart && whole.screen.left >= 0 && whole.screen.right <= width + 0.01,
                `the whole screen at ${JSON.stringify(whole.screen)}`);
      await page.locator('#whole').tap();
      assert.deepEqual(await assertFits(page, device, 'apart again'), screen);
    }

    await tapAll(TapMoves);
    await assertTapped('the refused move', TimeStrip);
    assert.match(nativeEvents(folder, tokens.join(' '), TapSeed), /^text 450 70 tam mas sach/m);
    await tapAll([['k pro konec', 'k']]);
    await assertTapped('the replay prompt', TimeStrip);
    // The replay prompt's keys are named for what they answer.
    await tapAll([['n=konec', 'n']]);
    assert.equal(await gameState(page), 'ended');
    assert.equal(await page.locator('#keys button').count(), 0, 'keys to tap after the end');
    await context.close();
  });
}

test('on a desktop, clicks on squares mix with the arrows in one move, and the keys to tap ' +
     'come with the toggle', async () => {
  const seed = 1;
  const { context, page, folder } = await openPage(seed);
  await page.setViewportSize({ width: 1400, height: 1100 });
  await page.waitForFunction(() => document.getElementById('screen').clientWidth === 1280);
  await type(page, 'n 1 b');
  assert.ok(!(await page.isVisible('#keys')), 'keys to tap without a touch screen');
  // A click picks the pawn of e2, the arrows take the cursor to e4 and Enter plays it. A click in
  // the message column does nothing; the keys take b1's knight, a click on the top left pixel of
  // c3 plays it there.
  await clickScreen(page, 225, 325);
  await type(page, 'up up enter');
  await clickScreen(page, 500, 300);
  await type(page, 'left left enter');
  await clickScreen(page, 100, 250);
  await settled(page);
  const script = 'n 1 b press:225,325 up up enter press:500,300 left left enter press:100,250';
  await assertScreen(page, nativeScreen(folder, script, seed), 'the two moves', TimeStrip);
  assert.match(nativeEvents(folder, script, seed), /^board 6 0 0 11 /m, 'the knight is not on c3');

  // The keys to tap: a click on the on-screen up arrow moves the cursor as the keyboard's does.
  await page.click('#keys-toggle');
  await page.locator('#keys').getByRole('button', { name: '\u2191', exact: true }).click();
  await settled(page);
  await assertScreen(page, nativeScreen(folder, `${script} up`, seed), 'the tapped arrow',
                     TimeStrip);
  const layout = await pageLayout(page);
  assert.equal(layout.keys.length, 6, 'the keys of a move');
  assert.ok(layout.keys.every((key) => key.top >= layout.screen.bottom ||
                                       key.left >= layout.screen.right),
            'keys to tap over the screen');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen',
               'the keyboard goes to the game after the toggle and a tapped key');
  await page.click('#keys-toggle');
  assert.ok(!(await page.isVisible('#keys')));
  await page.waitForFunction(() => document.getElementById('screen').clientWidth === 1280);
  await context.close();
});

// The accessibility audit of the page as it stands, by axe-core: the violations' rules and the
// first element of each.
async function accessibilityViolations(page) {
  await page.addScriptTag({ path: new URL('./node_modules/axe-core/axe.min.js',
                                          import.meta.url).pathname });
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document);
    return violations.map(({ id, nodes }) => `${id}: ${nodes[0]?.html}`);
  });
}

test('a screen reader hears the questions, the keys by what they answer, the board and the ' +
     "computer's move, and the audit finds nothing on the dialog, a game and the replay prompt",
     async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 },
                                             deviceScaleFactor: 3, isMobile: true,
                                             hasTouch: true });
  const page = await openPageIn(context, `seed=${TapSeed}`);
  const folder = nativeFolder();
  assert.equal(await page.getAttribute('#screen', 'role'), 'img');
  assert.ok(await page.getAttribute('#screen', 'aria-label'), 'the screen has no label');
  assert.equal(await page.getAttribute('#texts', 'aria-live'), 'polite');
  assert.deepEqual(await accessibilityViolations(page), [], 'on the dialog');

  await type(page, 'a 2');
  const depthKeys = await page.locator('#keys button').evaluateAll(
    (buttons) => buttons.map((button) => button.getAttribute('aria-label')));
  assert.deepEqual(depthKeys, Array.from({ length: 9 }, (_, i) => `hloubka ${i + 1}`));
  assert.deepEqual(await pageTexts(page), nativeTexts(folder, 'a 2', TapSeed),
                   'the depth question');

  // White plays d2-d4; the computer answers with its pawn g7-g5.
  const script = 'a 2 1 3 0 1 b up enter up up enter';
  await type(page, script.slice(4));
  const board = await page.locator('#board tbody td').allTextContents();
  assert.equal(board.length, 64);
  assert.deepEqual([board[0], board[4], board[35], board[30], board[51], board[63]],
                   ['a8 black rook', 'e8 black king', 'd4 white pawn', 'g5 black pawn',
                    'd2 empty', 'h1 white rook']);
  // The same squares as chess-headless's board: the pawns' ids.
  const rows = Object.fromEntries(nativeEvents(folder, script, TapSeed).split('\n')
    .filter((line) => line.startsWith('board ')).map((line) => {
      const [y, ...cells] = line.split(' ').slice(1).map(Number);
      return [y, cells];
    }));
  assert.ok(rows[5][3] >= 1 && rows[5][3] <= 8 && rows[4][6] >= 17 && rows[4][6] <= 24 &&
            rows[7][3] === 0, JSON.stringify(rows));
  assert.equal(await page.textContent('#move'), 'The computer plays black pawn g7-g5.');
  assert.equal(await page.getAttribute('#move', 'aria-live'), 'polite');
  assert.deepEqual(await accessibilityViolations(page), [], 'in a game');

  await type(page, 'k');
  assert.match(await page.textContent('#texts'), /chces hrat znova \? a\/n/);
  assert.deepEqual(await accessibilityViolations(page), [], 'at the replay prompt');
  await context.close();
});

test('the screen is kept awake while the computer thinks, with a sign of it, and let go after',
     async () => {
  const { context, page } = await openPage(4, '&workers=1');
  assert.ok(await page.isHidden('#thinking'));
  // Depth 7 on one worker, the computer opens: a search of many seconds, which is still under way
  // when the lock has been held, even on a busy machine.
  await type(page, 'a 2 7 3 0 1');
  await page.keyboard.press('c');
  await page.waitForFunction(() => document.body.dataset.wakeLock === 'held');
  assert.equal(await gameState(page), 'running', 'the think ended before the lock was held');
  assert.ok(await page.isVisible('#thinking'), 'no sign of the thinking');
  // The texts follow the screen during the think too, not the question answered last; a screen
  // reader is told to wait for them.
  const during = await page.evaluate(() => ({
    running: document.body.dataset.state === 'running',
    texts: document.getElementById('texts').textContent,
    busy: document.getElementById('texts').getAttribute('aria-busy'),
  }));
  if (during.running) {
    assert.match(during.texts, /projitejch tahu:/);
    assert.doesNotMatch(during.texts, /jakou chces barvu/);
    assert.equal(during.busy, 'true');
  }
  await settled(page);
  assert.equal(await page.getAttribute('#texts', 'aria-busy'), 'false');
  assert.ok(await page.isHidden('#thinking'), 'the sign stays after the think');
  await page.waitForFunction(() => document.body.dataset.wakeLock === 'released', null,
                             { timeout: 5000 });
  await context.close();
});

// The page's press takes the screen pixel under the pointer: on either side of a square's edge,
// a pointer a quarter of a CSS pixel away lies on that side's square, at scales of fractions of a
// device pixel.
for (const device of [{ width: 360, height: 640, ratio: 2 },
                      { width: 412, height: 915, ratio: 2.625 },
                      { width: 500, height: 400, ratio: 1 }]) {
  test(`a press takes the pixel under the pointer on ${device.width} x ${device.height} ` +
       `at ${device.ratio}`, async () => {
    const context = await browser.newContext({
      viewport: { width: device.width, height: device.height }, deviceScaleFactor: device.ratio,
    });
    // The presses that the page sends to the game's worker.
    await context.addInitScript(() => {
      window.presses = [];
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message, ...rest) {
        if (message?.type === 'press') window.presses.push([message.x, message.y]);
        return post.call(this, message, ...rest);
      };
    });
    const page = await openPageIn(context, 'seed=1');
    await type(page, 'n 1 b');
    const box = await page.locator('#screen').boundingBox();
    // The edge between the fourth and the fifth column and the seventh and the eighth row.
    const edge = { x: box.x + 200 * box.width / 640, y: box.y + 350 * box.height / 480 };
    for (const [dx, dy] of [[-0.25, -0.25], [0.25, 0.25], [-0.25, 0.25], [0.25, -0.25]]) {
      await page.mouse.click(edge.x + dx, edge.y + dy);
      await settled(page);
    }
    assert.deepEqual(await page.evaluate(() => window.presses),
                     [[199, 349], [200, 350], [199, 350], [200, 349]]);
    await context.close();
  });
}
