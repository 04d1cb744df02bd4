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
// built into the page. The files that the player saves are kept in the browser's IndexedDB and
// put into /chess before the game starts and before every read of such a file, so that a page
// sees what another page of the game saved meanwhile. Every read and write of the store ends
// within StoreTimeoutMs: one that fails is told to the page as a notice, and the game goes on
// with the files that it has in memory. A stored value that cannot be a saved file of the game
// ends the run with a report, and the page offers to reset the store.

const GameFolder = '/chess';
// The store keeps the form that Emscripten's IDBFS gave it when earlier pages kept the folder
// /chess-saved there: the database of that name (which pages opened from disk may share with
// others), its version and object store, and an entry per file under the file's path in that
// folder, {timestamp: a Date, mode: the file's mode, contents: a Uint8Array}.
const SavedFolder = '/chess-saved';
const StoreVersion = 21;
const StoreName = 'FILE_DATA';
const FileType = 0o100000;
const FolderType = 0o040000;
const TypeBits = 0o170000;
// The settings are 8 bytes: anything much larger is not a file that the game saved.
const MaxSavedBytes = 4096;
const StoreTimeoutMs = 3000;

// A stored value that is no saved file of the game.
class StoreFault extends Error {}

// Opens the store and runs one transaction of the mode on it: work(objectStore) makes its
// requests and returns an object that their results fill in, which the promise gives once the
// transaction has completed. It fails when the browser refuses, aborts or does not answer in time.
function inStore(mode, work) {
  return new Promise((resolve, reject) => {
    let settled = false;
    let transaction = null;
    const fail = (error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      reject(error instanceof Error ? error : new Error('the storage failed'));
    };
    const timer = setTimeout(() => {
      fail(new Error(`the storage did not answer within ${StoreTimeoutMs / 1000} s`));
      try {
        if (transaction) transaction.abort();
      } catch {
        // It has ended meanwhile.
      }
    }, StoreTimeoutMs);
    let request;
    try {
      request = indexedDB.open(SavedFolder, StoreVersion);
    } catch (error) {
      fail(error);
      return;
    }
    request.onupgradeneeded = () => {
      const database = request.result;
      if (!database.objectStoreNames.contains(StoreName)) {
        database.createObjectStore(StoreName).createIndex('timestamp', 'timestamp');
      }
    };
    request.onerror = () => fail(request.error);
    request.onsuccess = () => {
      const database = request.result;
      // Another page that needs a newer version of the database is not kept waiting.
      database.onversionchange = () => database.close();
      if (settled) {
        database.close();
        return;
      }
      let result;
      try {
        transaction = database.transaction(StoreName, mode);
        result = work(transaction.objectStore(StoreName));
      } catch (error) {
        database.close();
        fail(error);
        return;
      }
      transaction.oncomplete = () => {
        database.close();
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        resolve(result);
      };
      transaction.onabort = () => {
        database.close();
        fail(transaction.error || new Error('the storage gave up the transaction'));
      };
    };
  });
}

function storeKey(name) {
  return `${SavedFolder}/${name}`;
}

// The saved file that the stored value stands for, as {name, contents}; a StoreFault when it
// cannot be one.
function savedFile(key, value) {
  const name = String(key).slice(SavedFolder.length + 1);
  const fault = (what) => new StoreFault(`The browser's saved file ${name} ${what}.`);
  if (name.includes('/')) throw fault('lies in a folder');
  if (typeof value !== 'object' || value === null) throw fault('is not a file');
  if ((value.mode & TypeBits) === FolderType) throw fault('is a folder');
  if (typeof value.mode !== 'number' || (value.mode & TypeBits) !== FileType) {
    throw fault('is not a file');
  }
  if (!(value.timestamp instanceof Date)) throw fault('has a time that is not a date');
  if (!(value.contents instanceof Uint8Array)) throw fault('has no contents');
  if (value.contents.length > MaxSavedBytes) throw fault(`holds more than ${MaxSavedBytes} bytes`);
  return { name, contents: value.contents };
}

// Every saved file of the store.
async function readStore() {
  const found = await inStore('readonly', (store) => {
    const result = {};
    store.getAllKeys().onsuccess = (event) => {
      result.keys = event.target.result;
    };
    store.getAll().onsuccess = (event) => {
      result.values = event.target.result;
    };
    return result;
  });
  return found.keys.map((key, i) => [key, found.values[i]])
    .filter(([key]) => String(key).startsWith(`${SavedFolder}/`))
    .map(([key, value]) => savedFile(key, value));
}

function putIntoGame({ name, contents }) {
  try {
    FS.writeFile(`${GameFolder}/${name}`, contents);
  } catch {
    // Another page from disk may share the store: a saved file can take the name of a folder of
    // the game's.
    throw new StoreFault(`The browser's saved file ${name} cannot go into the game's folder.`);
  }
}

function storeFailed(error) {
  postMessage({ type: 'storage', error: error.message });
}

// Ends the run with the report of a stored value that is no saved file: the page ends the worker,
// and the game waits for nothing else meanwhile.
function storeFault(fault) {
  postMessage({ type: 'abort', what: fault.message });
  return new Promise(() => {});
}

// The files whose last save did not reach the store: the game keeps them in memory, and a read
// does not take the store's older copy instead.
const unsaved = new Set();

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
  // Saves the game's file in the store, in one step: a reader sees the old copy or the new one.
  async storeFile(path) {
    const contents = FS.readFile(`${GameFolder}/${path}`);
    try {
      await inStore('readwrite', (store) => {
        store.put({ timestamp: new Date(), mode: FileType | 0o666, contents }, storeKey(path));
        return {};
      });
      unsaved.delete(path);
    } catch (error) {
      unsaved.add(path);
      storeFailed(error);
    }
  },
  async refreshFile(path) {
    if (unsaved.has(path)) return;
    let found;
    try {
      found = await inStore('readonly', (store) => {
        const result = {};
        store.get(storeKey(path)).onsuccess = (event) => {
          result.value = event.target.result;
        };
        return result;
      });
    } catch (error) {
      storeFailed(error);
      return;
    }
    // Nothing saved: the game's own file stays.
    if (found.value === undefined) return;
    try {
      putIntoGame(savedFile(storeKey(path), found.value));
    } catch (fault) {
      if (!(fault instanceof StoreFault)) throw fault;
      await storeFault(fault);
    }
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
    started.then(async ({ seed, reset }) => {
      if (seed !== null) Module.chess.seed = seed;
      try {
        if (reset) {
          await inStore('readwrite', (store) => {
            store.clear();
            return {};
          });
        }
        for (const file of await readStore()) putIntoGame(file);
      } catch (error) {
        if (error instanceof StoreFault) {
          await storeFault(error);
        } else {
          // The game starts with the files built into the page.
          storeFailed(error);
        }
      }
      FS.chdir(GameFolder);
      removeRunDependency('chess-start');
    }).catch((error) => postMessage({ type: 'abort', what: error.message }));
  });
