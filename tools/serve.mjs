// Serves a folder on 127.0.0.1 as a plain static web host does, for trying the game's site
// (build-web/site) and for its tests and load benchmark. A file is sent compressed when the
// browser accepts it and the folder holds its compressed copy beside it (NAME.br, NAME.gz), as a
// host serving precompressed files does. The browser may keep an answer only while the host
// confirms that it is unchanged (its ETag), so a newly published game is seen at the next visit.
//
//   node tools/serve.mjs FOLDER [PORT]    serves until stopped (Ctrl+C); port 8000 unless given
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
};

// The compressed copies that a browser may ask for, best first.
const Encodings = [['br', '.br'], ['gzip', '.gz']];

function answer(folder, request, response) {
  const address = new URL(request.url, 'http://host');
  let relative;
  try {
    relative = decodeURIComponent(address.pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (relative.endsWith('/')) relative += 'index.html';
  const file = path.join(folder, path.normalize(relative));
  const type = Types[path.extname(file)];
  const found = fs.statSync(file, { throwIfNoEntry: false })?.isFile();
  if (!file.startsWith(folder + path.sep) || !type || !found) {
    response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found\n');
    return;
  }
  const accepted = String(request.headers['accept-encoding'] || '').split(',')
    .map((part) => part.trim().split(';')[0]);
  const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache', Vary: 'Accept-Encoding' };
  let body = file;
  for (const [encoding, suffix] of Encodings) {
    if (accepted.includes(encoding) && fs.existsSync(file + suffix)) {
      body = file + suffix;
      headers['Content-Encoding'] = encoding;
      break;
    }
  }
  const stat = fs.statSync(body);
  headers.ETag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
  if (request.headers['if-none-match'] === headers.ETag) {
    response.writeHead(304, headers).end();
    return;
  }
  headers['Content-Length'] = stat.size;
  response.writeHead(200, headers);
  if (request.method === 'HEAD') {
    response.end();
  } else {
    fs.createReadStream(body).on('error', () => response.destroy()).pipe(response);
  }
}

// A file taken away while it is being sent, as when the folder is published anew, ends that
// answer only.
function answerOrFail(folder, request, response) {
  try {
    answer(folder, request, response);
  } catch (error) {
    if (response.headersSent) {
      response.destroy();
    } else {
      response.writeHead(500, { 'Content-Type': 'text/plain' }).end(`${error.message}\n`);
    }
  }
}

// Serves the folder on 127.0.0.1 at the port (0: any free one); gives the server and the address
// of its root once it listens.
export function serveFolder(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => answerOrFail(root, request, response));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({ server, address: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const [folder, portText = '8000'] = process.argv.slice(2);
  if (!folder || !fs.statSync(folder, { throwIfNoEntry: false })?.isDirectory() ||
      !/^\d+$/.test(portText) || Number(portText) < 1 || Number(portText) > 65535) {
    console.error('usage: node tools/serve.mjs FOLDER [PORT]   (PORT from 1 to 65535)');
    process.exit(2);
  }
  const { address } = await serveFolder(folder, Number(portText));
  console.log(`Serving ${folder} at ${address} (Ctrl+C stops)`);
}
