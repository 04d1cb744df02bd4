// The game's side of the page: runs in the Web Worker before the game's own code (emcc --pre-js)
// and gives web.cpp what it asks of Module.chess. It talks to the page in messages:
//
//   page to worker: {type: 'start', seed, reset}   once, before the game starts
//                   {type: 'key', codes}            one keystroke, after a 'wantKey'
//                   {type: 'press', x, y}           a press on the screen's pixel (x, y), after a
//                                                   'wantKey'
//   worker to page: {type: 'frame', firstRow, indices, palette}
//                                                   rows of the screen that changed: 640 palette
//                                                   indices a row from firstRow on, and the 16
//                                                   colours as 0xRRGGBB
//                   {type: 'wantKey'}               the game waits for a key or a press
//                   {type: 'offer', keys}           the keys that the game's question takes, as
//                                                   [{label, codes}], sent when they change
//                   {type: 'stderr', text}          a line of the game's error output
//                   {type: 'storage', error}        the browser's storage failed; play goes on
//                   {type: 'exit', code}            the program has ended with this exit code
//                   {type: 'abort', what}           the program has stopped on a fault
//
// The game runs in the folder /chess, which holds the piece bitmaps and the default settings
// built into the page. The files that the player saves are kept in the browser's IndexedDB
// (through IDBFS at /chess-saved) and put into /chess before the game starts.

const GameFolder = '/chess';
// Also the name of the IndexedDB database, which pages opened from disk may share with others.
const SavedFolder = '/chess-saved';

let resolveStart;
const started = new Promise((resolve) => {
  resolveStart = resolve;
});

// The rest of the keystroke being read (the scan code after the 0 of an extended key), and the
// game's wait for the next keystroke or press while the page has none.
const keyCodes = [];
let keyWaiter = null;
// A press reaches the game as one number (see web.cpp).
const PressFlag = 1 << 20;
const PressShift = 10;
// The keys offered last, as sent to the page.
let offeredText = null;

function syncSaved(fromStore) {
  return new Promise((resolve) => {
    FS.syncfs(fromStore, (error) => {
      if (error) postMessage({ type: 'storage', error: String(error) });
      resolve();
    });
  });
}

function savedNames() {
  return FS.readdir(SavedFolder).filter(
    (name) => name !== '.' && name !== '..' && FS.isFile(FS.stat(`${SavedFolder}/${name}`).mode));
}

Module.chess = {
  seed: -1,
  takeKeyCode() {
    return keyCodes.length > 0 ? keyCodes.shift() : -1;
  },
  nextInput() {
    return new Promise((resolve) => {
      keyWaiter = resolve;
      postMessage({ type: 'wantKey' });
    });
  },
  offer(lines) {
    if (lines === offeredText) return;
    offeredText = lines;
    const keys = lines.split('\n').filter((line) => line !== '').map((line) => {
      const [label, codes] = line.split('\t');
      return { label, codes: codes.split(' ').map(Number) };
    });
    postMessage({ type: 'offer', keys });
  },
  frame(firstRow, indices, palette) {
    postMessage({ type: 'frame', firstRow, indices, palette }, [indices.buffer]);
  },
  // The stored copy is replaced as the game replaced its file: written beside it, then renamed.
  storeFile(path) {
    const stored = `${SavedFolder}/${path}`;
    FS.writeFile(`${stored}.new`, FS.readFile(`${GameFolder}/${path}`));
    FS.rename(`${stored}.new`, stored);
    return syncSaved(false);
  },
};

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    resolveStart(message);
  } else if (message.type === 'key' && keyWaiter) {
    const waiter = keyWaiter;
    keyWaiter = null;
    keyCodes.push(...message.codes.slice(1));
    waiter(message.codes[0]);
  } else if (message.type === 'press' && keyWaiter) {
    const waiter = keyWaiter;
    keyWaiter = null;
    waiter(PressFlag | (message.x << PressShift) | message.y);
  }
};

Module.print = (text) => console.log(text);
Module.printErr = (text) => postMessage({ type: 'stderr', text });
Module.onExit = (code) => postMessage({ type: 'exit', code });
Module.onAbort = (what) => postMessage({ type: 'abort', what: String(what) });

// After the built-in files are in place (their own preRun step comes first).
Module.preRun = Module.preRun || [];
Module.preRun.push(
  () => {
    addRunDependency('chess-start');
    FS.mkdir(SavedFolder);
    FS.mount(IDBFS, {}, SavedFolder);
    started.then(async ({ seed, reset }) => {
      if (seed !== null) Module.chess.seed = seed;
      await syncSaved(true);
      if (reset) {
        for (const name of savedNames()) FS.unlink(`${SavedFolder}/${name}`);
        await syncSaved(false);
      }
      for (const name of savedNames()) {
        try {
          FS.writeFile(`${GameFolder}/${name}`, FS.readFile(`${SavedFolder}/${name}`));
        } catch {
          // Another page from disk may share the store: a saved file can take the name of a
          // folder of the game's.
          throw new Error(`The browser's saved file ${name} cannot go into the game's folder.`);
        }
      }
      FS.chdir(GameFolder);
      removeRunDependency('chess-start');
    }).catch((error) => postMessage({ type: 'abort', what: error.message }));
  });
