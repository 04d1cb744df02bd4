// Making a move on a Board and in pieceTable and taking it back, as the search and the move-tree
// counter do for every move that they go down.
#pragma once

#include "game/board.h"

namespace movegen {

// What it takes to take a made move back.
struct MadeMove {
  PieceId piece;
  PieceId taken;
  Square takenSquare;
  Move move;
};

// Makes piece's move on b and in pieceTable, which are in step: the piece is recorded at the
// target and the piece that it takes at (9, 9). A pawn that reaches its last row stays a pawn.
// Id 0, the empty square, keeps its entry: nothing that the move iterators, the check test or the
// search call reads it, and the move is taken back before anything else could.
[[gnu::always_inline]] inline MadeMove MakeMove(Board& b, PieceId piece, const Move& move) {
  const PieceId taken = b[move.toX][move.toY];
  const MadeMove made{piece, taken, pieceTable[taken], move};
  if (taken != 0) pieceTable.Place(taken, OffBoard);
  pieceTable.Place(piece, Square{move.toX, move.toY});
  b[move.toX][move.toY] = piece;
  b[move.fromX][move.fromY] = 0;
  return made;
}

// Takes back a move made by MakeMove, the last one made on b.
[[gnu::always_inline]] inline void TakeBackMove(Board& b, const MadeMove& made) {
  const Move& move = made.move;
  b[move.fromX][move.fromY] = made.piece;
  b[move.toX][move.toY] = made.taken;
  if (made.taken != 0) pieceTable.Place(made.taken, made.takenSquare);
  pieceTable.Place(made.piece, Square{move.fromX, move.fromY});
}

}  // namespace movegen
