#include "game/board.h"

#include "game/pieces.h"
#include "platform/platform.h"

namespace {

// Offsets within a side tried for a promotion. Every later piece that is off the board overrides
// an earlier one, so the queen wins over the rooks, the rooks over the bishops, and so on.
constexpr std::array<int, 7> PromotionOrder = {
    FirstKnightOffset, FirstKnightOffset + 1, FirstBishopOffset, FirstBishopOffset + 1,
    FirstRookOffset,   FirstRookOffset + 1,   QueenOffset};

}  // namespace

Board board{};
constinit thread_local PieceTable pieceTable{};
std::int16_t humanSide = 0;
std::int16_t playerCount = 1;
std::int16_t searchDepth = 0;
std::int16_t pieceSize = 0;
std::int16_t squareSize = 50;
std::int16_t treeDisplay = 3;
std::int16_t randomDepth = 0;
std::int16_t inCheck = 0;
std::int16_t rootScore = 0;
std::int32_t nodeCount = 0;
std::int16_t turnResult = 0;

void SetUpBoard(Side bottomSide) {
  ClearDevice();
  const std::int16_t t = OwnBase(bottomSide);
  const std::int16_t u = OwnBase(1 - bottomSide);
  for (auto& column : board) column.fill(0);
  for (std::int16_t x = 1; x <= 8; ++x) {
    board[x][7] = t + x;
    board[x][2] = u + x;
  }
  board[1][8] = t + 9;
  board[8][8] = t + 10;
  board[1][1] = u + 9;
  board[8][1] = u + 10;
  board[2][8] = t + 11;
  board[7][8] = t + 12;
  board[2][1] = u + 11;
  board[7][1] = u + 12;
  // The two sides number their bishops from opposite ends, so that offset 13 stands on a light
  // square and offset 14 on a dark one in both orientations.
  board[6][8] = t + 13;
  board[3][8] = t + 14;
  board[3][1] = u + 13;
  board[6][1] = u + 14;
  if (bottomSide == 0) {
    board[4][8] = 15;
    board[5][8] = 16;
    board[4][1] = 31;
    board[5][1] = 32;
  } else {
    board[4][8] = 32;
    board[5][8] = 31;
    board[4][1] = 16;
    board[5][1] = 15;
  }
}

void RebuildPieceTable(const Board& b) {
  pieceTable.Fill(OffBoard);
  // Every piece stands on one square; id 0 matches every empty cell, and the last one in this
  // order, the ring's corner (9, 9), is what it keeps.
  for (std::int16_t x = 0; x <= 9; ++x) {
    for (std::int16_t y = 0; y <= 9; ++y) {
      const std::int16_t id = b[x][y];
      if (id >= 0 && id <= 32) pieceTable.Place(id, Square{x, y});
    }
  }
}

void PromoteOnLastRow(Side side, std::int16_t x, std::int16_t y, Board& b) {
  if (!IsPawnOf(side, b[x][y]) || y != LastPawnRow(side)) return;
  RebuildPieceTable(b);
  for (const int offset : PromotionOrder) {
    const PieceId id = OwnPiece(side, offset);
    if (IsOffBoard(pieceTable[id])) b[x][y] = id;
  }
}
