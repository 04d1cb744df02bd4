// The check test in inline form. The move iterators run it for every candidate at every node of
// the search, so it lives here, where the search and the iterators can inline it.
#pragma once

#include <cstdint>

#include "game/board.h"

namespace check {

static_assert(sizeof(Board) == 100 * sizeof(std::int16_t),
              "a Board is 100 cells, column by column");

// The cells of a Board in one run: cell (x, y) is at x * 10 + y.
inline std::int16_t* Cells(Board& b) {
  return b.front().data();
}
inline const std::int16_t* Cells(const Board& b) {
  return b.front().data();
}
constexpr int CellIndex(int x, int y) {
  return x * 10 + y;
}

// Walks from the king's cell towards a slider's cell, step by step; true when every cell strictly
// between them is empty. The walk ends on the slider's cell at the latest.
inline bool LineIsOpen(const std::int16_t* cells, int kingCell, int sliderCell, int step) {
  for (int i = kingCell + step; i != sliderCell; i += step) {
    if (cells[i] != 0) return false;
  }
  return true;
}

// Does a slider at (sx, sy) reach the king at (kx, ky) along a column or a row? A slider off the
// board, at (9, 9), shares neither with a king on the board.
inline bool ReachesAlongLine(const std::int16_t* cells, int kx, int ky, int sx, int sy) {
  if (sx == kx) {
    if (sy == ky) return false;
    return LineIsOpen(cells, CellIndex(kx, ky), CellIndex(sx, sy), sy > ky ? 1 : -1);
  }
  if (sy == ky) return LineIsOpen(cells, CellIndex(kx, ky), CellIndex(sx, sy), sx > kx ? 10 : -10);
  return false;
}

// Does a slider on the board at (sx, sy) reach the king at (kx, ky) along a diagonal? First the
// diagonal with kx + ky = sx + sy, then the one with kx - ky = sx - sy.
inline bool ReachesAlongDiagonal(const std::int16_t* cells, int kx, int ky, int sx, int sy) {
  const int dx = sx - kx;
  const int dy = sy - ky;
  if (dx == -dy) {
    if (dx == 0) return false;
    return LineIsOpen(cells, CellIndex(kx, ky), CellIndex(sx, sy), dx > 0 ? 9 : -9);
  }
  if (dx == dy) return LineIsOpen(cells, CellIndex(kx, ky), CellIndex(sx, sy), dx > 0 ? 11 : -11);
  return false;
}

constexpr int Parity(int x, int y) {
  return (x + y) & 1;
}
constexpr int Distance(int a, int b) {
  return a > b ? a - b : b - a;
}

// Is side's king attacked in the position of cells and table, which are in step? The attackers are
// found through the table, in this order: pawns, the enemy king, rooks, bishops, queen, knights.
// A side without its king on the board is not attacked, and an enemy king that has been taken
// attacks nothing; nothing outside the Board is read then either.
inline bool KingIsAttacked(int side, const std::int16_t* cells, const Square* table,
                           int bottomSide) {
  const int w = 16 * side;
  const int kx = table[w + 16].x;
  const int ky = table[w + 16].y;
  if (kx > 8) return false;

  // Enemy pawns move towards the king's side of the board: the bottom side's king is attacked from
  // the row above it, the top side's from the row below.
  const int pawnRow = side == bottomSide ? ky - 1 : ky + 1;
  const unsigned firstPawn = 17 - w;
  if (unsigned(cells[CellIndex(kx + 1, pawnRow)]) - firstPawn < 8u) return true;
  if (unsigned(cells[CellIndex(kx - 1, pawnRow)]) - firstPawn < 8u) return true;

  const Square enemyKing = table[32 - w];
  if (enemyKing.x <= 8 && Distance(kx, enemyKing.x) <= 1 && Distance(ky, enemyKing.y) <= 1) {
    return true;
  }

  for (int id = 25 - w; id <= 26 - w; ++id) {
    if (ReachesAlongLine(cells, kx, ky, table[id].x, table[id].y)) return true;
  }

  // A bishop can only reach a king on its own colour. Each bishop is judged by the square it
  // stands on, not by its number, so one brought back by promotion onto the other colour counts.
  const int kingParity = Parity(kx, ky);
  for (int id = 29 - w; id <= 30 - w; ++id) {
    const Square bishop = table[id];
    if (bishop.x <= 8 && Parity(bishop.x, bishop.y) == kingParity &&
        ReachesAlongDiagonal(cells, kx, ky, bishop.x, bishop.y)) {
      return true;
    }
  }

  const Square queen = table[31 - w];
  if (queen.x <= 8 && Parity(queen.x, queen.y) == kingParity &&
      ReachesAlongDiagonal(cells, kx, ky, queen.x, queen.y)) {
    return true;
  }
  if (ReachesAlongLine(cells, kx, ky, queen.x, queen.y)) return true;

  // A knight attacks from one step one way and two the other; the table tells where it stands,
  // which gives the same answer as reading the eight knight squares around the king.
  for (int id = 27 - w; id <= 28 - w; ++id) {
    const Square knight = table[id];
    if (knight.x <= 8 && Distance(kx, knight.x) * Distance(ky, knight.y) == 2) return true;
  }
  return false;
}

// The check test itself: the move of pieceId to (toX, toY) is made on b and in pieceTable, the
// king is tested, and both are restored. pieceId 0 with target (9, 9) tests the present position.
inline void CheckAfterMoveInline(Side side, std::int16_t& inCheck, Board& b, PieceId pieceId,
                                 std::int16_t toX, std::int16_t toY) {
  Square* table = pieceTable.data();
  std::int16_t* cells = Cells(b);
  const int toCell = CellIndex(toX, toY);
  const Square from = table[pieceId];
  const int fromCell = CellIndex(from.x, from.y);
  const std::int16_t taken = cells[toCell];
  const std::int16_t onFrom = cells[fromCell];
  const Square takenSquare = table[taken];

  table[taken] = Square{9, 9};
  table[pieceId] = Square{toX, toY};
  cells[toCell] = pieceId;
  cells[fromCell] = 0;

  inCheck = KingIsAttacked(side, cells, table, humanSide) ? 1 : 0;

  table[taken] = takenSquare;
  table[pieceId] = from;
  cells[fromCell] = onFrom;
  cells[toCell] = taken;
}

// Bit of square (x, y), each 1 to 8, in a set of squares.
constexpr std::uint64_t SquareBit(int x, int y) {
  return std::uint64_t{1} << (x * 8 + y - 9);
}

}  // namespace check

// What a node of the search knows about the king of the side to move before it tries any move.
// When the king is not attacked now, a move of another piece can only expose it by leaving a line
// between the king and an enemy slider that moves along that line; from any other square the
// answer of the check test is 0 without making the move.
struct CheckHint {
  // 1 when the king is attacked in the node's position.
  std::int16_t inCheck = 0;
  // The squares between the king and each enemy rook, bishop or queen on a line with it that the
  // slider moves along, whatever stands between them.
  std::uint64_t exposingSquares = 0;
};

// The hint for side in the position of b and pieceTable, which are in step.
inline CheckHint MakeCheckHint(Side side, const Board& b) {
  const Square* table = pieceTable.data();
  CheckHint hint;
  hint.inCheck = check::KingIsAttacked(side, check::Cells(b), table, humanSide) ? 1 : 0;
  const int w = 16 * side;
  const int kx = table[w + 16].x;
  const int ky = table[w + 16].y;
  if (kx > 8) return hint;
  const auto mark = [&](Square slider, bool alongLines) {
    if (slider.x > 8) return;
    const int dx = slider.x - kx;
    const int dy = slider.y - ky;
    if ((dx == 0 && dy == 0) || (alongLines ? (dx != 0 && dy != 0) : (dx != dy && dx != -dy))) {
      return;
    }
    const int sx = (dx > 0) - (dx < 0);
    const int sy = (dy > 0) - (dy < 0);
    for (int x = kx + sx, y = ky + sy; x != slider.x || y != slider.y; x += sx, y += sy) {
      hint.exposingSquares |= check::SquareBit(x, y);
    }
  };
  mark(table[25 - w], true);
  mark(table[26 - w], true);
  mark(table[31 - w], true);
  mark(table[29 - w], false);
  mark(table[30 - w], false);
  mark(table[31 - w], false);
  return hint;
}

// Can a move of pieceId from (fromX, fromY) to another square skip the check test under hint? True
// when the king is not attacked now, the piece is not the king and stands on the board, and its
// square lies on no line to a matching slider.
inline bool MoveCannotExpose(const CheckHint& hint, Side side, PieceId pieceId, int fromX,
                             int fromY) {
  return hint.inCheck == 0 && pieceId != 16 * side + 16 && fromX <= 8 &&
         (hint.exposingSquares & check::SquareBit(fromX, fromY)) == 0;
}

// CheckAfterMove with the hint of side's node, made by MakeCheckHint on the same position: the
// same answer, without the test where the hint settles it.
inline void CheckAfterMove(Side side, std::int16_t& inCheck, Board& b, PieceId pieceId,
                           std::int16_t toX, std::int16_t toY, const CheckHint& hint) {
  const Square from = pieceTable[pieceId];
  if (MoveCannotExpose(hint, side, pieceId, from.x, from.y)) {
    inCheck = 0;
    return;
  }
  check::CheckAfterMoveInline(side, inCheck, b, pieceId, toX, toY);
}
