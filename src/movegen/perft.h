// Counting the move tree under the game's rules, the measure of the move iterators: the tests
// check it against known counts and the move benchmark times it.
#pragma once

#include <cstdint>

#include "game/board.h"
#include "movegen/iterators.h"
#include "movegen/make_move.h"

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
  movegen::ForEachPiece(side, [&]<PieceKind P>(PieceId j) {
    movegen::ForEachMove<P>(j, side, hint, b, [&](const Move& move) {
      ++count.moves;
      if (depth == 1) {
        ++count.sequences;
        return;
      }
      const movegen::MadeMove made = movegen::MakeMove(b, j, move);
      CountMoveTree(Side(1 - side), depth - 1, b, count);
      movegen::TakeBackMove(b, made);
    });
  });
}
