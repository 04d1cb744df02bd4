// The board model that every part of the game works on: sides, pieces and moves, and the game's
// global variables. The board and its squares are in game/squares.h, the piece table in
// game/piece_table.h.
#pragma once

#include <array>
#include <cstdint>

#include "game/piece_table.h"
#include "game/squares.h"

// 0 is white ("bilej"), 1 is black ("cernej").
using Side = std::int16_t;

// 0 is an empty square. With s = 16 x side, a side owns s + 1 to s + 8 (pawns, pawn s + k starting
// on column k), s + 9 and s + 10 (rooks), s + 11 and s + 12 (knights), s + 13 (the bishop of the
// squares with x + y even), s + 14 (the bishop of x + y odd), s + 15 (queen) and s + 16 (king).
using PieceId = std::int16_t;

// A move from (fromX, fromY) to (toX, toY); one never filled in is (0, 0, 0, 0).
struct Move {
  std::int16_t fromX;
  std::int16_t fromY;
  std::int16_t toX;
  std::int16_t toY;
};

// The live board of the game.
extern Board board;
// The live piece table, derived from a Board by RebuildPieceTable and kept in step with the Board
// that the check test or the search works on. Each thread that searches has its own.
extern constinit thread_local PieceTable pieceTable;
// The side drawn at the bottom of the screen; its pawns move towards row 1.
extern std::int16_t humanSide;
// 1: a human against the computer; 2: two humans.
extern std::int16_t playerCount;
// Plies of the computer's search, each player's move counting as one.
extern std::int16_t searchDepth;
// 1: small pieces; any other value: large pieces.
extern std::int16_t pieceSize;
// Side of one square in pixels: 25 for small pieces, 50 for large.
extern std::int16_t squareSize;
// Display of the search: 1 shown without stopping, 2 shown one move per key, 3 (or more) off.
extern std::int16_t treeDisplay;
// The values of treeDisplay: every examined move drawn, drawn and waiting for a key, none drawn
// (and so for every value above). 0, which the settings file can hold, draws as 1 does.
constexpr std::int16_t ShownDisplay = 1;
constexpr std::int16_t SteppingDisplay = 2;
constexpr std::int16_t NoDisplay = 3;
// Depth of the random selective search; 0 is off.
extern std::int16_t randomDepth;
// 1 when the side tested by the last probe is in check.
extern std::int16_t inCheck;
// The score slot handed to ComputerTurn: 20000 on entry marks a silent probe.
extern std::int16_t rootScore;
// Moves examined by the current computer turn.
extern std::int32_t nodeCount;
// Outcome of a human turn: 5 when the player asked to end the game.
extern std::int16_t turnResult;

// turnResult of a human turn whose player asked to end the game.
constexpr std::int16_t QuitResult = 5;
// rootScore on entry to ComputerTurn that asks for the silent probe.
constexpr std::int16_t ProbeMark = 20000;
// A score slot that no move has raised; a side without any move leaves it so.
constexpr std::int16_t FreshScore = -32000;

// The last row of side's pawns: row 1 for the side drawn at the bottom, row 8
// for the other.
inline std::int16_t LastPawnRow(Side side) {
  return side == humanSide ? 1 : 8;
}

// Clears the screen, empties the whole board (ring included) and places the 32 pieces of the
// starting position with bottomSide at the bottom. Leaves pieceTable alone.
void SetUpBoard(Side bottomSide);

// When the piece on (x, y) of b is a pawn of side on its last row, it becomes the last of side's
// knights, bishops, rooks and queen, in this order, that is no longer on the board; it stays a pawn
// when none of them has gone. pieceTable is rebuilt from b before the pieces are looked up.
void PromoteOnLastRow(Side side, std::int16_t x, std::int16_t y, Board& b);

// Rewrites pieceTable from b: every piece on b at its square, every other id at (9, 9).
void RebuildPieceTable(const Board& b);
