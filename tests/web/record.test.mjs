// The record of the games (games.pgn) read back by an independent reader of the notation: the
// games that chess-headless plays, seeded, are recorded in moves that chessops takes as legal and
// writes the same way, and that end on the board that the game shows.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { Chess } from 'chessops/chess';
import { parsePgn } from 'chessops/pgn';
import { makeSan, parseSan } from 'chessops/san';

import { headlessPath } from './support.mjs';

const assetsPath = process.env.CHESS_ASSETS;
const folders = [];
after(() => {
  for (const folder of folders.splice(0)) fs.rmSync(folder, { recursive: true, force: true });
});

// A game folder with the piece bitmaps and a config.txt of these settings (int16 values).
function gameFolder(settings) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'chess-record-test-'));
  folders.push(folder);
  for (const set of ['m_fig', 'v_fig']) {
    fs.cpSync(path.join(assetsPath, set), path.join(folder, set), { recursive: true });
  }
  fs.writeFileSync(path.join(folder, 'config.txt'), Buffer.from(settings.flatMap((v) => [v, 0])));
  return folder;
}

// A press on the middle of square (x, y) of the large pieces' board.
const square = (x, y) => `press:${(x - 1) * 50 + 25},${(y - 1) * 50 + 25}`;
const move = (fromX, fromY, toX, toY) => `${square(fromX, fromY)} ${square(toX, toY)}`;

// The roles of a side's pieces by their offset within the side, 1 to 16.
const roleOfOffset = (offset) =>
  offset <= 8 ? 'pawn' : ['rook', 'rook', 'knight', 'knight', 'bishop', 'bishop', 'queen',
    'king'][offset - 9];

// Plays the keys with the seed in a folder of these settings, and gives back the record and the
// live board at the end as chessops squares: 'a1' to 'h8' mapped to 'white rook' and so on.
function play(settings, keys, seed, humanSide) {
  const folder = gameFolder(settings);
  const out = execFileSync(headlessPath, ['--seed', String(seed), '--resume', '--board'], {
    cwd: folder, input: keys, encoding: 'utf8',
  });
  const board = new Map();
  for (const line of out.split('\n').filter((l) => l.startsWith('board '))) {
    const [y, ...cells] = line.split(' ').slice(1).map(Number);
    cells.forEach((id, i) => {
      if (id === 0) return;
      const x = i + 1;
      const file = humanSide === 0 ? x : 9 - x;
      const rank = humanSide === 0 ? 9 - y : y;
      const colour = id > 16 ? 'black' : 'white';
      board.set(`${'abcdefgh'[file - 1]}${rank}`, `${colour} ${roleOfOffset((id - 1) % 16 + 1)}`);
    });
  }
  return { pgn: fs.readFileSync(path.join(folder, 'games.pgn'), 'utf8'), board };
}

function boardOf(position) {
  const board = new Map();
  for (const [sq, piece] of position.board) {
    board.set(`${'abcdefgh'[sq % 8]}${Math.floor(sq / 8) + 1}`, `${piece.color} ${piece.role}`);
  }
  return board;
}

// Replays the record's moves on chessops's own board: each must be legal there and written as
// chessops writes it. Gives the position at the end and the record's moves.
function replay(game) {
  const position = Chess.default();
  const sans = [];
  for (const node of game.moves.mainline()) {
    const chessMove = parseSan(position, node.san);
    assert.ok(chessMove, `${node.san} after ${sans.join(' ')} is no legal move`);
    assert.equal(makeSan(position, chessMove), node.san, `after ${sans.join(' ')}`);
    position.play(chessMove);
    sans.push(node.san);
  }
  return { position, sans, last: [...game.moves.mainline()].at(-1) };
}

const games = [
  {
    name: 'against the computer, white at the bottom',
    settings: [2, 2, 3, 0], humanSide: 0, seed: 11,
    keys: `n 1 b ${move(5, 7, 5, 5)} ${move(7, 8, 6, 6)} ${move(6, 8, 3, 5)} ${move(4, 7, 4, 6)} ` +
      `${move(2, 8, 3, 6)} ${move(4, 8, 5, 7)} ${move(3, 8, 7, 4)} k n`,
    result: '*',
  },
  {
    name: 'against the computer, black at the bottom, the computer opening',
    settings: [2, 2, 3, 0], humanSide: 1, seed: 4,
    keys: `n 1 c ${move(4, 7, 4, 5)} ${move(2, 8, 3, 6)} ${move(7, 8, 6, 6)} ${move(5, 7, 5, 6)} ` +
      `${move(3, 8, 7, 4)} k n`,
    result: '*',
  },
  {
    name: 'two players, to a promotion into the lost knight',
    settings: [2, 2, 3, 0], humanSide: 0, seed: 1,
    keys: `n 2 b ${move(7, 8, 8, 6)} ${move(5, 2, 5, 3)} ${move(8, 6, 7, 4)} ${move(4, 1, 7, 4)} ` +
      `${move(8, 7, 8, 5)} ${move(1, 2, 1, 3)} ${move(8, 5, 7, 4)} ${move(1, 3, 1, 4)} ` +
      `${move(7, 4, 7, 3)} ${move(1, 4, 1, 5)} ${move(7, 3, 8, 2)} ${move(1, 5, 1, 6)} ` +
      `${move(8, 2, 7, 1)} k n`,
    result: '*',
    sans: 'Nh3 e6 Ng5 Qxg5 h4 a6 hxg5 a5 g6 a4 gxh7 a3 hxg8=N',
  },
  {
    name: "two players, to the fool's mate",
    settings: [2, 2, 3, 0], humanSide: 0, seed: 1,
    keys: `n 2 b ${move(6, 7, 6, 6)} ${move(5, 2, 5, 4)} ${move(7, 7, 7, 5)} ${move(4, 1, 8, 5)} n`,
    result: '0-1',
    sans: 'f3 e5 g4 Qh4#',
  },
];

for (const g of games) {
  test(`the record of a game ${g.name} reads back into the same moves`, () => {
    const { pgn, board } = play(g.settings, g.keys, g.seed, g.humanSide);
    const [game, ...others] = parsePgn(pgn);
    assert.equal(others.length, 0);
    assert.equal(game.headers.get('Result'), g.result);
    assert.equal(game.headers.get(g.humanSide === 0 ? 'White' : 'Black'), 'Human');
    if (g.keys.startsWith('n 1')) {
      assert.equal(game.headers.get(g.humanSide === 0 ? 'Black' : 'White'), 'Computer, depth 2');
    }
    assert.match(game.headers.get('Date'), /^\d{4}\.\d{2}\.\d{2}$/);
    const { position, sans } = replay(game);
    if (g.sans) assert.equal(sans.join(' '), g.sans);
    assert.ok(sans.length >= 4);
    assert.deepEqual(boardOf(position), board);
  });
}

test('a pawn that stays a pawn on its last row ends the record with a comment', () => {
  const keys = `n 2 b ${move(8, 7, 8, 5)} ${move(7, 2, 7, 4)} ${move(8, 5, 7, 4)} ` +
    `${move(8, 2, 8, 3)} ${move(7, 4, 8, 3)} ${move(7, 1, 6, 3)} ${move(8, 3, 8, 2)} ` +
    `${move(8, 1, 7, 1)} ${move(8, 2, 7, 1)} ${move(6, 3, 5, 5)} k n`;
  const { pgn } = play([2, 2, 3, 0], keys, 1, 0);
  const [game] = parsePgn(pgn);
  const { sans, last } = replay(game);
  assert.equal(sans.join(' '), 'h4 g5 hxg5 h6 gxh6 Nf6 h7 Rg8');
  assert.match(last.comments.join(' '), /pawn went from h7 to g8 and stays a pawn there/);
  assert.equal(game.headers.get('Result'), '*');
});

test('the records of several games follow one another in the file', () => {
  const keys = `n 2 b ${move(5, 7, 5, 5)} k a n 2 c ${move(4, 2, 4, 4)} k n`;
  const { pgn } = play([2, 2, 3, 0], keys, 1, 1);
  const sans = parsePgn(pgn).map((game) => replay(game).sans.join(' '));
  assert.deepEqual(sans, ['e4', 'e4']);
});
