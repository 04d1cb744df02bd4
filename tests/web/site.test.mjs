// The game's site served from a web host on 127.0.0.1: installable as an app, playing without a
// network once visited, and replaced by a version published anew, in headless Chromium.
//
// tools/web-test.sh runs it with CHESS_PAGE (the page, with the site build-web/site beside it),
// CHESS_HEADLESS (the native harness) and CHESS_ASSETS (the shipped assets folder) set.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { serveFolder } from '../../tools/serve.mjs';
import {
  assertScreen, browser, gameState, launchProfile, nativeFolder, nativeScreen, settled, useBrowser,
} from './support.mjs';

const builtSite = path.join(path.dirname(process.env.CHESS_PAGE || '.'), 'site');
const makePage = new URL('../../src/platform/web/make_page.mjs', import.meta.url).pathname;

useBrowser();

const folders = [];
after(() => {
  for (const folder of folders.splice(0)) fs.rmSync(folder, { recursive: true, force: true });
});

function temporaryFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  folders.push(folder);
  return folder;
}

// A copy of the built site served on a free port of 127.0.0.1, which the test may publish anew;
// stop() ends the host.
async function servedSite() {
  const folder = temporaryFolder('chess-site-test-');
  fs.cpSync(builtSite, folder, { recursive: true });
  const { server, address } = await serveFolder(folder);
  const stop = () => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(() => resolve());
  });
  return { folder, address, stop };
}

// Notes in the page whether it asks the browser to keep its storage.
function watchPersist() {
  const persist = StorageManager.prototype.persist;
  StorageManager.prototype.persist = function askedToPersist() {
    window.persistAsked = true;
    return persist.call(this);
  };
}

// Opens the site's page in the browser context and waits until it plays and the service worker
// that keeps it controls it.
async function visit(context, address) {
  await context.addInitScript(watchPersist);
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(address);
  await settled(page);
  // Bounded only against a hang: the worker keeps the whole site first, on a machine maybe busy.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                             { timeout: 300000 });
  return page;
}

// Has the browser look for a new service worker, and gives what became of it: 'unchanged',
// 'activated' or, when it gave up, 'redundant'.
function lookForUpdate(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    await registration.update();
    const worker = registration.installing || registration.waiting;
    if (!worker) return 'unchanged';
    return new Promise((resolve) => {
      const check = () => {
        if (['activated', 'redundant'].includes(worker.state)) resolve(worker.state);
      };
      worker.addEventListener('statechange', check);
      check();
    });
  });
}

function keptCopies(page) {
  return page.evaluate(() => caches.keys());
}

test('the served page is installable and plays without a network after one visit', async () => {
  const site = await servedSite();
  const context = await launchProfile(temporaryFolder('chess-site-profile-'),
                                      { viewport: { width: 1000, height: 800 } });
  try {
    const page = await visit(context, site.address);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    assert.equal(await page.evaluate(() => window.persistAsked), true);

    await site.stop();
    await context.setOffline(true);
    await page.reload();
    await settled(page);
    assert.equal(await gameState(page), 'waiting');
    await assertScreen(page, nativeScreen(nativeFolder(), ''), 'the first screen offline');
    assert.equal(await page.isVisible('#loading'), false);
  } finally {
    await context.close();
    await site.stop();
  }
});

test('a version published anew replaces the old one; a half-published one does not', async () => {
  const site = await servedSite();
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  try {
    const page = await visit(context, site.address);
    const [first] = await keptCopies(page);
    const pageFile = path.join(site.folder, 'index.html');
    const retitle = (title) => {
      const text = fs.readFileSync(pageFile, 'utf8').replace(/<title>[^<]*</, `<title>${title}<`);
      fs.writeFileSync(pageFile, text);
    };
    const publish = () => execFileSync(process.execPath, [makePage, 'publish', site.folder]);

    // Published, then the page changed again before its copies: the host sends a page other
    // than the one of the new service worker, which gives up, and the old copy stays.
    retitle('Chess, next');
    publish();
    retitle('Chess, changed again');
    for (const suffix of ['.br', '.gz']) fs.rmSync(pageFile + suffix);
    assert.equal(await lookForUpdate(page), 'redundant');
    assert.deepEqual(await keptCopies(page), [first]);
    await page.reload();
    await settled(page);
    assert.equal(await page.title(), 'Chess');

    publish();
    assert.equal(await lookForUpdate(page), 'activated');
    const now = await keptCopies(page);
    assert.equal(now.length, 1);
    assert.notEqual(now[0], first);
    await page.reload();
    await settled(page);
    assert.equal(await page.title(), 'Chess, changed again');
    assert.equal(await gameState(page), 'waiting');
    assert.equal(await lookForUpdate(page), 'unchanged');
  } finally {
    await context.close();
    await site.stop();
  }
});
