// Boards for the tests: a few pieces on an empty board, and the starting position.
#pragma once

#include <cstdint>
#include <vector>

#include "game/board.h"

struct Placed {
  std::int16_t x;
  std::int16_t y;
  PieceId id;
};

// A board with only these pieces on it.
inline Board Position(const std::vector<Placed>& pieces) {
  Board b{};
  for (const Placed& p : pieces) b[p.x][p.y] = p.id;
  return b;
}

// Puts only these pieces on the live board, with the piece table rebuilt from it.
inline void SetPosition(const std::vector<Placed>& pieces) {
  board = Position(pieces);
  RebuildPieceTable(board);
}

// The starting position with bottom's pieces at the bottom.
inline Board StartingPosition(Side bottom) {
  SetUpBoard(bottom);
  return board;
}
