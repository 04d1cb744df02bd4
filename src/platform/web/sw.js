// The site's service worker: keeps a copy of the game's files in the browser, so that the game
// opens at once and plays without a network once it has been visited. Publishing the site
// (make_page.mjs) writes the list of its files and their SHA-256 into this script; a site
// published anew thus has another script, which the browser finds when the page is next opened.
// The new worker fetches the new files and, if each is the one published, keeps them under a
// name of their own, takes over from the old one at once and drops the old copy: a game open in a
// tab plays on undisturbed, and the next start of the page is the new game. Were the host to send
// a file other than the one published (a site being copied, a stale cache), the new worker gives
// up and the old copy stays in use until the next try.
'use strict';

// The files, by their path in the site, and their SHA-256 in hex.
const Files = @FILES@;
const CacheName = 'chess-@VERSION@';
// The copies of this game; other names belong to other pages of the same site.
const CachePrefix = 'chess-';

function fileAddress(name) {
  return new URL(name, self.registration.scope).href;
}

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function keepFiles() {
  const kept = new Map();
  for (const [name, hash] of Object.entries(Files)) {
    // Asked of the host, never answered from the browser's own cache unconfirmed.
    const response = await fetch(fileAddress(name), { cache: 'no-cache' });
    if (!response.ok) throw new Error(`${name}: the host answered ${response.status}`);
    const bytes = await response.arrayBuffer();
    if (await sha256(bytes) !== hash) throw new Error(`${name} is not the file published`);
    kept.set(name, new Response(bytes, {
      headers: { 'Content-Type': response.headers.get('Content-Type') || '' },
    }));
  }
  // Only a whole copy is kept.
  const cache = await caches.open(CacheName);
  await Promise.all([...kept].map(([name, response]) => cache.put(fileAddress(name), response)));
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepFiles().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(CachePrefix) && name !== CacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The kept files are answered from the copy, whatever the address's query (chess.html?seed=5);
// the site's own address is its page. Anything else goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const address = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (address.origin !== scope.origin || !address.pathname.startsWith(scope.pathname)) return;
  const name = address.pathname.slice(scope.pathname.length) || 'index.html';
  if (!Object.hasOwn(Files, name)) return;
  event.respondWith((async () => {
    const kept = await (await caches.open(CacheName)).match(fileAddress(name));
    return kept || fetch(request);
  })());
});
