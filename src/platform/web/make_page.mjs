// Writes the game's page and its site, the folder that a static web host serves:
//
//   node make_page.mjs page TEMPLATE WORKER OUTPUT
//       writes the page OUTPUT, one file that plays from disk: TEMPLATE with the game's worker
//       script in the place of @WORKER_SCRIPT@ and its WebAssembly in the place of @PROGRAM@, as
//       text in parts, each in an element followed by a script that hands it to the page.
//       WORKER is emcc's script, with its WebAssembly beside it (WORKER ending in .wasm in place
//       of .js).
//   node make_page.mjs site TEMPLATE WORKER MAKE_ICONS PICTURE SITE
//       writes the folder SITE: the same page as index.html, with the links to the site's
//       manifest and icons in the place of @SITE_HEAD@, the manifest, the icons that the icon tool
//       MAKE_ICONS draws from the PICTURE, and what publish writes
//   node make_page.mjs publish SITE
//       writes the service worker of the folder's files as they are (sw.js, which keeps a copy of
//       each for offline play, under a name made of their contents) and the compressed copies of
//       every file that a host may send compressed (NAME.br and NAME.gz)
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const here = path.dirname(new URL(import.meta.url).pathname);

// The icon sizes of the site: the tab's, the home screen's on phones, and the install dialog's.
const IconSizes = [32, 180, 192, 512];
const iconName = (size) => `icons/chess-${size}.png`;
const Manifest = 'manifest.webmanifest';
const ServiceWorker = 'sw.js';
// Files that a host sends compressed; the icons are compressed already.
const Compressible = /\.(html|js|webmanifest)$/;

const SiteHead = [
  `<link rel="manifest" href="${Manifest}">`,
  `<link rel="icon" type="image/png" sizes="32x32" href="${iconName(32)}">`,
  `<link rel="apple-touch-icon" href="${iconName(180)}">`,
].join('\n');

// The WebAssembly as the text of an element of the page, one character for each byte: the byte's
// own character, except for those that the page's text cannot hold as they are (NUL and the
// carriage return, which the browser replaces, and '<', which could close the element), which are
// the byte plus 256. A byte is its character's code modulo 256. Unlike base64 it keeps the bytes'
// repeats in place: the page compresses a quarter smaller than with base64, within a tenth of the
// WebAssembly itself.
const Escaped = new Set([0x00, 0x0D, 0x3C]);
function programText(bytes) {
  const characters = new Array(bytes.length);
  for (let i = 0; i < bytes.length; ++i) {
    const byte = bytes[i];
    characters[i] = String.fromCharCode(Escaped.has(byte) ? byte + 256 : byte);
  }
  return characters.join('');
}

// The bytes of the WebAssembly in one part of the page: the page sends a part to the game's worker,
// which compiles it, while the next ones load.
const ProgramPartBytes = 64 * 1024;
function programElements(bytes) {
  const elements = [];
  for (let at = 0; at < bytes.length; at += ProgramPartBytes) {
    const part = programText(bytes.subarray(at, at + ProgramPartBytes));
    elements.push(`<script type="text/x-program">${part}</script><script>programPart()</script>`);
  }
  return elements.join('\n');
}

function writePage(templatePath, workerPath, outputPath, siteHead) {
  const worker = fs.readFileSync(workerPath, 'utf8');
  const program = programElements(fs.readFileSync(workerPath.replace(/\.js$/, '.wasm')));
  // The script sits inside a <script> element, which its own text must not close.
  if (/<\/script/i.test(worker)) {
    throw new Error(`${workerPath} holds the text </script and cannot go inside the page`);
  }
  const template = fs.readFileSync(templatePath, 'utf8');
  for (const mark of ['@WORKER_SCRIPT@', '@PROGRAM@', '@SITE_HEAD@']) {
    if (!template.includes(mark)) throw new Error(`${templatePath} has no ${mark}`);
  }
  // A function as the replacement, so that no $ in the script is taken for a pattern.
  const page = template.replace('@SITE_HEAD@', () => siteHead)
    .replace('@WORKER_SCRIPT@', () => worker).replace('@PROGRAM@', () => program);
  fs.mkdirSync(path.dirname(outputPath), { recursive: true });
  fs.writeFileSync(outputPath, page);
}

function writeManifest(site) {
  const manifest = {
    name: 'Chess',
    short_name: 'Chess',
    description: 'Chess against the computer or between two players',
    start_url: './',
    scope: './',
    display: 'standalone',
    orientation: 'any',
    background_color: '#000000',
    theme_color: '#000000',
    icons: IconSizes.filter((size) => size >= 192).map((size) => ({
      src: iconName(size), sizes: `${size}x${size}`, type: 'image/png', purpose: 'any',
    })),
  };
  fs.writeFileSync(path.join(site, Manifest), `${JSON.stringify(manifest, null, 2)}\n`);
}

// Every file in the folder and its subfolders, as paths relative to it with '/' between names.
function filesIn(site, folder = '') {
  return fs.readdirSync(path.join(site, folder), { withFileTypes: true }).flatMap((entry) => {
    const name = folder ? `${folder}/${entry.name}` : entry.name;
    return entry.isDirectory() ? filesIn(site, name) : [name];
  }).sort();
}

function publish(site) {
  const files = filesIn(site);
  for (const name of files) {
    if (/\.(br|gz)$/.test(name)) fs.rmSync(path.join(site, name));
  }
  const kept = {};
  for (const name of files) {
    if (/\.(br|gz)$/.test(name) || name === ServiceWorker) continue;
    const bytes = fs.readFileSync(path.join(site, name));
    kept[name] = crypto.createHash('sha256').update(bytes).digest('hex');
  }
  if (!kept['index.html']) throw new Error(`${site} has no index.html to publish`);
  const version = crypto.createHash('sha256').update(JSON.stringify(kept)).digest('hex')
    .slice(0, 16);
  const template = fs.readFileSync(path.join(here, 'sw.js'), 'utf8');
  fs.writeFileSync(path.join(site, ServiceWorker),
                   template.replace('@VERSION@', () => version)
                     .replace('@FILES@', () => JSON.stringify(kept, null, 2)));
  for (const name of [...Object.keys(kept), ServiceWorker]) {
    if (!Compressible.test(name)) continue;
    const file = path.join(site, name);
    const bytes = fs.readFileSync(file);
    fs.writeFileSync(`${file}.gz`, zlib.gzipSync(bytes, { level: 9 }));
    fs.writeFileSync(`${file}.br`, zlib.brotliCompressSync(bytes, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
        [zlib.constants.BROTLI_PARAM_LGWIN]: zlib.constants.BROTLI_MAX_WINDOW_BITS,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    }));
  }
}

function writeSite(templatePath, workerPath, makeIcons, picture, site) {
  fs.rmSync(site, { recursive: true, force: true });
  writePage(templatePath, workerPath, path.join(site, 'index.html'), SiteHead);
  const icons = fs.mkdtempSync(path.join(os.tmpdir(), 'chess-icons-'));
  try {
    execFileSync(makeIcons, [picture, icons, ...IconSizes.map(String)], { stdio: 'inherit' });
    for (const size of IconSizes) {
      const target = path.join(site, iconName(size));
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.copyFileSync(path.join(icons, `${size}x${size}`, 'apps', 'chess.png'), target);
    }
  } finally {
    fs.rmSync(icons, { recursive: true, force: true });
  }
  writeManifest(site);
  publish(site);
}

const [command, ...args] = process.argv.slice(2);
const commands = {
  page: [3, () => writePage(args[0], args[1], args[2], '')],
  site: [5, () => writeSite(...args)],
  publish: [1, () => publish(args[0])],
};
if (!(command in commands) || args.length !== commands[command][0]) {
  console.error('usage: node make_page.mjs page TEMPLATE WORKER OUTPUT\n' +
                '       node make_page.mjs site TEMPLATE WORKER MAKE_ICONS PICTURE SITE\n' +
                '       node make_page.mjs publish SITE');
  process.exit(2);
}
try {
  commands[command][1]();
} catch (error) {
  console.error(`make_page.mjs: ${error.message}`);
  process.exit(1);
}
