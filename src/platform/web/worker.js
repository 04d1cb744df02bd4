// The game's side of the page: runs in the Web Worker before the game's own code (emcc --pre-js)
// and gives web.cpp and pool.cpp what they ask of Module.chess. It talks to the page in messages:
//
//   page to worker: {type: 'start', seed, reset, setAside, workers, script}
//                                                   once, before the game starts: the seed, whether
//                                                   to drop the saved files (all but the player's
//                                                   games), whether to put the kept game into the
//                                                   record and start anew, the size of the pool and
//                                                   the text of this script, which the pool's
//                                                   workers run
//                   {type: 'program', text}         the next part of the game's WebAssembly as
//                                                   the page holds it, a character a byte (the
//                                                   byte is the character's code modulo 256),
//                                                   before or after 'start'
//                   {type: 'program end'}           after the last part
//                   {type: 'key', codes}            one keystroke, after a 'wantKey'
//                   {type: 'press', x, y}           a press on the screen's pixel (x, y), after a
//                                                   'wantKey'
//   worker to page: {type: 'frame', firstRow, pixels}
//                                                   rows of the screen that changed: 640 pixels a
//                                                   row from firstRow on, as the canvas's words
//                                                   (red, green, blue and alpha bytes)
//                   {type: 'wantKey'}               the game waits for a key or a press
//                   {type: 'offer', keys}           the keys that the game's question takes, as
//                                                   [{label, codes, name}], sent when they change
//                   {type: 'texts', texts}          the texts on the screen, as [{x, y, text}],
//                                                   sent before the frame that shows them changed
//                   {type: 'board', squares, move, byComputer, side, columnX, columnHeight}
//                                                   the board as the screen shows it, as
//                                                   [{square, piece}] from the top row down (none
//                                                   while no board is shown), the move that led to
//                                                   it, if one did, its side and the message
//                                                   column's box in screen pixels (see described.h)
//                   {type: 'stderr', text}          a line of the game's error output
//                   {type: 'storage', error}        the browser's storage failed; play goes on
//                   {type: 'workers', count}        the pool's workers that search, once all have
//                                                   started, and again when one is lost
//                   {type: 'notice', text}          a worker of the pool was lost; play goes on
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
//
// The computer's silent search runs its pieces of work (pool.cpp) on a pool of workers that this
// worker starts from the same script under the name PoolWorkerName, once the game's first frame
// has gone to the page (pool.open): there it never starts the game, and only searches the pieces
// that it is sent, in messages of their own:
//
//   game to pool:   {type: 'program', module}       first: the game's compiled WebAssembly
//                   {type: 'piece', search, index, bytes, humanSide, randomDepth}
//                                                   a piece of work of the search numbered search:
//                                                   its search::Work as bytes, and the game's
//                                                   settings that the search reads
//   pool to game:   {type: 'ready'}                 the worker has started and takes pieces
//                   {type: 'done', search, index, score, moves}
//                                                   a piece's result, in the order that the pieces
//                                                   came

const PoolWorkerName = 'chess-pool';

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
// The settings are 8 bytes: anything much larger is not a file that the game saved. A kept game
// holds the piece images and the screen beside the board, some ten thousand bytes, and the record
// of the games grows by a few hundred bytes a game.
const MaxSavedBytes = 4096;
const MaxKeptGameBytes = 1 << 20;
const MaxRecordBytes = 64 << 20;
const RecordName = 'games.pgn';
// A kept game's name, as the game makes it (kept_game.cpp).
const KeptGameName = /^game-[a-z0-9]{6}\.kept$/;
function maxBytesOf(name) {
  if (name === RecordName) return MaxRecordBytes;
  return KeptGameName.test(name) ? MaxKeptGameBytes : MaxSavedBytes;
}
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
  const maxBytes = maxBytesOf(name);
  if (value.contents.length > maxBytes) throw fault(`holds more than ${maxBytes} bytes`);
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

// Whether the stored value is one of the player's games, which a reset of the saved files keeps:
// the record, or a kept game.
function keptOnReset(key, value) {
  try {
    const { name } = savedFile(key, value);
    return name === RecordName || KeptGameName.test(name);
  } catch {
    return false;
  }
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

// What went wrong, in words: some browsers give a refusal for lack of room no message at all.
function storeFailure(error) {
  if (error.message) return error.message;
  if (error.name === 'QuotaExceededError') return 'its storage for this page is full';
  return error.name ? `the storage failed (${error.name})` : 'the storage failed';
}

function storeFailed(error) {
  postMessage({ type: 'storage', error: storeFailure(error) });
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

// The game's compiled WebAssembly. The page sends it in parts as they load, which this worker
// compiles as they come; the pool's workers get the compiled program from this one, so that each
// of them neither compiles it again nor keeps a copy of its own.
let resolveProgram;
const program = new Promise((resolve) => {
  resolveProgram = resolve;
});
// The game's worker's feed of the parts to the compiler.
let programFeed = null;
function compileProgram() {
  const body = new ReadableStream({
    start(controller) {
      programFeed = controller;
    },
  });
  resolveProgram(WebAssembly.compileStreaming(
    new Response(body, { headers: { 'Content-Type': 'application/wasm' } })));
}
function programPart(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  programFeed.enqueue(bytes);
}
Module.instantiateWasm = (imports, receive) => {
  program.then(async (compiled) => {
    pool.module = compiled;
    receive(await WebAssembly.instantiate(compiled, imports), compiled);
  }).catch((error) => postMessage({ type: 'abort',
                                    what: `The game cannot start in this browser: ${error.message}` }));
  return {};
};

// The rest of the keystroke being read (the scan code after the 0 of an extended key), and the
// game's wait for the next keystroke or press while the page has none.
const keyCodes = [];
let keyWaiter = null;
// A press reaches the game as one number (see web.cpp).
const PressFlag = 1 << 20;
const PressShift = 10;
// The keys offered last, as sent to the page.
let offeredText = null;

// Pieces sent to one worker of the pool before it has answered: the second waits in its queue, so
// that it starts at once when the first is done.
const PiecesInFlight = 2;
// A worker that has not started after this long is given up.
const PoolStartMs = 20000;
// A worker that searches a piece for longer than SilenceFactor times the longest piece of the
// search done so far, and longer than SilenceFloorMs, is taken to have fallen silent: closed,
// stopped by the browser or no longer answering. The pieces of one search differ in size, and a
// busy machine slows every worker alike, so the bound follows the pieces done rather than the
// clock alone. The pool looks every SilenceCheckMs while a search is under way.
const SilenceFactor = 30;
const SilenceFloorMs = 8000;
const SilenceCheckMs = 500;
// What RunOnPool's next() gives besides the index of a piece to search here (pool.cpp).
const PiecesCameIn = -1;
const AllPiecesDone = -2;

// The pool of workers that search the pieces of the computer's silent search, and the pieces of the
// search under way. A piece goes to a worker with room in its queue, and all go out in order; once
// none is left to hand out, a worker with nothing to do searches a copy of a piece that another
// worker still holds, so that a worker that has died without a word (or is only slow) holds up the
// search at most until the copy is done. Both give the same result; the first counts. A worker
// that cannot start, stops on a fault, answers wrongly or falls silent is ended, and its pieces go
// to the others; with no worker left, the game's worker searches the pieces itself. When no piece
// of a search is done within SilenceFloorMs, the game's worker searches one itself: so the pool
// learns how long a piece takes even when every worker is silent.
const pool = {
  // {worker, ready, lost, sent: the pieces sent and not yet answered, of any search, in the order
  // sent, as {search, index}, since: when the first of them started}
  members: [],
  search: 0,  // the number of the search under way, or of the last one
  // The search's pieces: their place in the game's memory, and the game's settings that the search
  // reads.
  works: 0,
  size: 0,
  scoreOffset: 0,
  movesOffset: 0,
  humanSide: 0,
  randomDepth: 0,
  pieces: [],  // each piece's {done, holders}
  pending: [],  // the pieces that no one holds and no one has done, in order
  left: 0,  // the pieces not done
  cameIn: false,  // results have come in since the game's worker last looked
  waiter: null,  // the game's worker's wait for the next thing to do, while it waits
  begun: 0,  // when the search began
  longest: null,  // the longest that a piece of the search took, once one is done
  hereSince: 0,  // when the game's worker began the piece that it searches
  sampling: false,  // the game's worker is to search a piece, none being done in time
  watch: null,  // the timer that looks for silent workers while a search is under way
  noticeGiven: false,
  starting: true,  // the workers are not all made yet
  reported: null,  // the count last sent to the page
  planned: null,  // the pool's size and its workers' script, until it starts
  module: null,  // the compiled program, which the pool's workers run

  // The pool starts once the game's first frame has gone to the page: each worker sets up the
  // program and then warms up the search, which would slow the game's own start on a busy or slow
  // machine. It starts at the game's first wait for a key (the settings dialog, where the warm-up
  // has the player's time) or at the first search, whichever comes first.
  open() {
    if (this.planned === null || this.module === null) return;
    const { count, script } = this.planned;
    this.planned = null;
    this.start(count, script);
  },

  start(count, script) {
    const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
    for (let k = 0; k < count; ++k) this.add(url);
    this.starting = false;
    this.report();
  },

  add(url) {
    const member = { worker: null, ready: false, lost: false, sent: [], since: 0 };
    this.members.push(member);
    try {
      member.worker = new Worker(url, { name: PoolWorkerName });
    } catch (error) {
      const why = error.message || error.name || 'the browser gave no reason';
      this.lose(member, `could not start (${why})`);
      return;
    }
    member.worker.onmessage = (event) => this.answer(member, event.data);
    member.worker.onerror = (event) => {
      event.preventDefault();
      this.lose(member, `stopped on a fault (${event.message || 'the browser gave no reason'})`);
    };
    member.worker.onmessageerror = () => this.lose(member, 'sent a message that cannot be read');
    member.worker.postMessage({ type: 'program', module: this.module });
    setTimeout(() => {
      if (!member.ready) this.lose(member, 'did not start');
    }, PoolStartMs);
  },

  // The count of searching workers goes to the page once none is still starting, and again when
  // it changes.
  report() {
    const live = this.members.filter((member) => !member.lost);
    if (this.starting || !live.every((member) => member.ready) || live.length === this.reported) {
      return;
    }
    this.reported = live.length;
    postMessage({ type: 'workers', count: live.length });
  },

  lose(member, reason) {
    if (member.lost) return;
    member.lost = true;
    if (member.worker) member.worker.terminate();
    for (const sent of member.sent) {
      if (sent.search === this.search) this.release(sent.index);
    }
    member.sent = [];
    if (!this.noticeGiven) {
      this.noticeGiven = true;
      postMessage({
        type: 'notice',
        text: `A worker of the computer's search ${reason}; the game goes on without it.`,
      });
    }
    this.report();
    this.handOut();
    this.wake();
  },

  // A holder of the piece is gone: with no other, the piece waits to be handed out again.
  release(index) {
    const piece = this.pieces[index];
    if (--piece.holders === 0 && !piece.done) this.pending.unshift(index);
  },

  // A worker answers the pieces in the order that it was sent them: anything else is a fault.
  answer(member, message) {
    if (member.lost) return;
    if (message.type === 'ready' && !member.ready) {
      member.ready = true;
      this.report();
      this.handOut();
      this.wake();
      return;
    }
    const first = member.sent[0];
    if (message.type !== 'done' || first === undefined) {
      this.lose(member, 'answered out of turn');
      return;
    }
    const { score, moves } = message;
    if (message.search !== first.search || message.index !== first.index ||
        !Number.isInteger(score) || score < -32768 || score > 32767 ||
        !Number.isSafeInteger(moves) || moves < 0) {
      this.lose(member, 'answered wrongly');
      return;
    }
    member.sent.shift();
    const now = performance.now();
    const took = now - member.since;
    member.since = now;
    // A late answer for a piece of an earlier search, which another has done there, counts for
    // nothing.
    if (first.search === this.search) {
      this.timed(took);
      const piece = this.pieces[first.index];
      --piece.holders;
      if (!piece.done) this.finish(first.index, score, moves);
    }
    this.handOut();
    this.wake();
  },

  // A piece of this search was done in this many milliseconds.
  timed(took) {
    this.longest = Math.max(this.longest ?? 0, took);
  },

  // Writes a piece's result into its search::Work.
  finish(index, score, moves) {
    const work = this.works + index * this.size;
    HEAP16[(work + this.scoreOffset) >> 1] = score;
    HEAPU32[(work + this.movesOffset) >> 2] = moves % 0x100000000;
    HEAPU32[((work + this.movesOffset) >> 2) + 1] = Math.floor(moves / 0x100000000);
    this.pieces[index].done = true;
    --this.left;
    this.cameIn = true;
  },

  send(member, index) {
    const work = this.works + index * this.size;
    const bytes = HEAPU8.slice(work, work + this.size);
    member.worker.postMessage({
      type: 'piece', search: this.search, index, bytes, humanSide: this.humanSide,
      randomDepth: this.randomDepth,
    }, [bytes.buffer]);
    if (member.sent.length === 0) member.since = performance.now();
    member.sent.push({ search: this.search, index });
    ++this.pieces[index].holders;
  },

  // Whether the member holds the piece of this search.
  holds(member, index) {
    return member.sent.some((sent) => sent.search === this.search && sent.index === index);
  },

  // The piece not done with the fewest holders, of those that the member (if any) does not hold.
  pieceToCopy(member) {
    let best = -1;
    for (let index = 0; index < this.pieces.length; ++index) {
      const piece = this.pieces[index];
      if (piece.done || (member && this.holds(member, index))) continue;
      if (best < 0 || piece.holders < this.pieces[best].holders) best = index;
    }
    return best;
  },

  handOut() {
    if (this.left === 0) return;
    for (const member of this.members) {
      if (member.lost || !member.ready) continue;
      while (member.sent.length < PiecesInFlight && this.pending.length > 0) {
        this.send(member, this.pending.shift());
      }
    }
    if (this.pending.length > 0) return;
    for (const member of this.members) {
      if (member.lost || !member.ready || member.sent.length > 0) continue;
      const index = this.pieceToCopy(member);
      if (index >= 0) this.send(member, index);
    }
  },

  // Gives up every worker that has fallen silent on a piece; with no piece done yet, has the game's
  // worker search one once the floor has passed.
  lookForSilence() {
    const now = performance.now();
    if (this.longest === null) {
      if (now - this.begun > SilenceFloorMs && !this.sampling) {
        this.sampling = true;
        this.wake();
      }
      return;
    }
    const bound = Math.max(SilenceFloorMs, SilenceFactor * this.longest);
    for (const member of this.members) {
      // A piece left from an earlier search counts from this search's start.
      if (!member.lost && member.sent.length > 0 &&
          now - Math.max(member.since, this.begun) > bound) {
        this.lose(member, `did not answer within ${Math.ceil(bound / 1000)} s`);
      }
    }
  },

  // The piece that the game's worker searches itself: one not handed out, else a copy of the one
  // with the fewest holders, when no worker is left or when it is to search one to time it.
  pieceForHere() {
    if (!this.sampling && this.members.some((member) => !member.lost)) return -1;
    this.sampling = false;
    return this.pending.length > 0 ? this.pending.shift() : this.pieceToCopy(null);
  },

  wake() {
    if (!this.waiter) return;
    const event = this.event();
    if (event === null) return;
    const waiter = this.waiter;
    this.waiter = null;
    waiter(event);
  },

  event() {
    if (this.cameIn) {
      this.cameIn = false;
      return PiecesCameIn;
    }
    if (this.left === 0) return AllPiecesDone;
    const here = this.pieceForHere();
    if (here < 0) return null;
    ++this.pieces[here].holders;
    this.hereSince = performance.now();
    return here;
  },

  // pool.cpp's calls: a new search's pieces, the next thing that the game's worker does with them,
  // and a piece that it has searched itself.
  begin(works, count, size, scoreOffset, movesOffset, humanSide, randomDepth) {
    this.open();
    ++this.search;
    Object.assign(this, { works, size, scoreOffset, movesOffset, humanSide, randomDepth });
    this.pieces = Array.from({ length: count }, () => ({ done: false, holders: 0 }));
    this.pending = Array.from({ length: count }, (_, index) => index);
    this.left = count;
    this.cameIn = false;
    this.begun = performance.now();
    this.longest = null;
    this.sampling = false;
    if (this.watch === null) {
      this.watch = setInterval(() => {
        if (this.left > 0) {
          this.lookForSilence();
        } else {
          clearInterval(this.watch);
          this.watch = null;
        }
      }, SilenceCheckMs);
    }
    this.handOut();
  },
  next() {
    const event = this.event();
    if (event !== null) return Promise.resolve(event);
    return new Promise((resolve) => {
      this.waiter = resolve;
    });
  },
  doneHere(index) {
    this.timed(performance.now() - this.hereSince);
    const piece = this.pieces[index];
    --piece.holders;
    if (!piece.done) {
      piece.done = true;
      --this.left;
    }
  },
};

// A worker of the pool: once its program has started, it searches every piece that it is sent, in
// the order they come, and answers each. Until the first piece comes, and for at most WarmUpMs, it
// searches pieces of its own in short turns, so that the browser has compiled the search for speed
// (which it does only for code that has run a while) before the first computer move.
const WarmUpMs = 1500;
function servePool() {
  Module.noInitialRun = true;
  let warming = true;
  onmessage = ({ data }) => {
    if (data.type === 'program') {
      resolveProgram(data.module);
      return;
    }
    warming = false;
    HEAPU8.set(data.bytes, Module._PoolPiece());
    const score = Module._PoolSearch(data.humanSide, data.randomDepth);
    postMessage({ type: 'done', search: data.search, index: data.index, score,
                  moves: Module._PoolMoves() });
  };
  Module.onRuntimeInitialized = () => {
    postMessage({ type: 'ready' });
    const end = performance.now() + WarmUpMs;
    let turn = 0;
    const warmUp = () => {
      if (!warming || performance.now() > end) return;
      // With and without the random search's thinning, whose moves take other paths.
      Module._PoolWarmUp(4, turn++ % 2 === 0 ? 0 : 2);
      setTimeout(warmUp, 0);
    };
    setTimeout(warmUp, 0);
  };
}

Module.chess = {
  seed: -1,
  setAside: false,
  pool,
  takeKeyCode() {
    return keyCodes.length > 0 ? keyCodes.shift() : -1;
  },
  nextInput() {
    return new Promise((resolve) => {
      keyWaiter = resolve;
      postMessage({ type: 'wantKey' });
      pool.open();
    });
  },
  offer(lines) {
    if (lines === offeredText) return;
    offeredText = lines;
    const keys = lines.split('\n').filter((line) => line !== '').map((line) => {
      const [label, codes, name] = line.split('\t');
      return { label, codes: codes.split(' ').map(Number), name };
    });
    postMessage({ type: 'offer', keys });
  },
  texts(lines) {
    const texts = lines.split('\n').filter((line) => line !== '').map((line) => {
      const [, x, y, text] = /^(-?\d+) (-?\d+) (.*)$/.exec(line);
      return { x: Number(x), y: Number(y), text };
    });
    postMessage({ type: 'texts', texts });
  },
  board(view) {
    const squares = view.squares.split('\n').filter((line) => line !== '').map((line) => {
      const [square, piece] = line.split('\t');
      return { square, piece };
    });
    postMessage(Object.assign({}, view, { type: 'board', squares }));
  },
  frame(firstRow, pixels) {
    postMessage({ type: 'frame', firstRow, pixels }, [pixels.buffer]);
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
  async forgetFile(path) {
    unsaved.delete(path);
    try {
      await inStore('readwrite', (store) => {
        store.delete(storeKey(path));
        return {};
      });
    } catch (error) {
      storeFailed(error);
    }
  },
  notice(text) {
    postMessage({ type: 'notice', text });
  },
  // The tabs of the game share the store but not the locks of its files: a tab's claim on a kept
  // game is the browser's lock of its name, held until the tab gives it up or goes. A browser
  // without these locks grants every claim.
  claims: new Map(),
  claim(name) {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise((resolve) => {
      navigator.locks.request(`chess:${name}`, { ifAvailable: true }, (lock) => {
        if (!lock) {
          resolve(false);
          return null;
        }
        resolve(true);
        return new Promise((release) => Module.chess.claims.set(name, release));
      }).catch(() => resolve(true));
    });
  },
  release(name) {
    const release = Module.chess.claims.get(name);
    Module.chess.claims.delete(name);
    if (release) release();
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

// A worker of the pool serves the game's worker, and does not start the game.
if (self.name === PoolWorkerName) {
  servePool();
} else {
  compileProgram();
  onmessage = (event) => {
    const message = event.data;
    if (message.type === 'start') {
      pool.planned = { count: message.workers, script: message.script };
      resolveStart(message);
    } else if (message.type === 'program') {
      programPart(message.text);
    } else if (message.type === 'program end') {
      programFeed.close();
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
      started.then(async ({ seed, reset, setAside }) => {
        if (seed !== null) Module.chess.seed = seed;
        Module.chess.setAside = Boolean(setAside);
        try {
          if (reset) {
            // Everything but the player's games: the record and the kept games stay.
            await inStore('readwrite', (store) => {
              store.openCursor().onsuccess = (event) => {
                const cursor = event.target.result;
                if (!cursor) return;
                if (!keptOnReset(cursor.key, cursor.value)) cursor.delete();
                cursor.continue();
              };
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
}
