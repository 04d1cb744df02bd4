// Counting the move tree under the game's rules, the measure of the move iterators: the tests
// check it against known counts and the move benchmark times it.
#pragma once

#include <cstdint>

#include "game/board.h"
#include "movegen/iterators.h"

struct MoveTreeCount {
  // Move sequences of the full length.
  std::int64_t sequences = 0;
  // Moves yielded at every ply, as the search counts the moves it examines.
  std::int64_t moves = 0;
};

// Adds to count the moves of the tree of depth plies (1 or more) from b, side moving first. The
// moves are made the way the search makes them: on b and in pieceTable, which must be in step
// with b, and taken back; a pawn that reaches its last row stays a pawn.
inline void CountMoveTree(Side side, int depth, Board& b, MoveTreeCount& count) {
  const CheckHint hint = MakeCheckHint(side, b);
  for (PieceId j = PieceId(16 * side + 1); j <= 16 * side + 16; ++j) {
    if (pieceTable[j].x == 9) continue;
    std::int16_t moveState = 1;
    while (moveState < LastMoveState) {
      std::int16_t fromX = 0, fromY = 0, toX = 0, toY = 0;
      NextPieceMoveHinted(j, moveState, side, fromX, fromY, toX, toY, b, hint);
      if (moveState >= NoMoveState) continue;
      ++count.moves;
      if (depth == 1) {
        ++count.sequences;
        continue;
      }
      const PieceId taken = b[toX][toY];
      const Square takenSquare = pieceTable[taken];
      pieceTable[taken] = Square{9, 9};
      pieceTable[j] = Square{toX, toY};
      b[toX][toY] = j;
      b[fromX][fromY] = 0;
      CountMoveTree(Side(1 - side), depth - 1, b, count);
      b[fromX][fromY] = j;
      b[toX][toY] = taken;
      pieceTable[taken] = takenSquare;
      pieceTable[j] = Square{fromX, fromY};
    }
  }
}
