// The attack test on a king: which enemy pieces reach it, found through the piece table and read
// along the one line that joins each slider to the king. The move iterators run it for candidates
// at every node of the search, so it lives in a header, where they can inline it.
#pragma once

#include <array>
#include <cstdint>

#include "game/board.h"
#include "game/pieces.h"

namespace attack {

// Walks from the king's cell towards a slider's cell, step by step; true when every cell strictly
// between them is empty. The walk ends on the slider's cell at the latest.
inline bool LineIsOpen(const std::int16_t* cells, Cell kingCell, Cell sliderCell, int step) {
  for (int i = Index(kingCell) + step; i != Index(sliderCell); i += step) {
    if (cells[i] != 0) return false;
  }
  return true;
}

// Which line, if any, joins two squares, by the difference of their columns and rows, each -8 to
// 8: the step from cell to cell along it and whether it is a column or row (a rook's line) or a
// diagonal (a bishop's). A square is joined to itself by none.
constexpr int AlongLine = 1;
constexpr int AlongDiagonal = 2;
struct Joining {
  std::int8_t step;
  std::uint8_t along;  // AlongLine, AlongDiagonal or 0
};
constexpr auto JoiningLine = [] {
  std::array<Joining, DifferenceCount> joining{};
  for (int dx = -8; dx <= 8; ++dx) {
    for (int dy = -8; dy <= 8; ++dy) {
      const int sx = (dx > 0) - (dx < 0);
      const int sy = (dy > 0) - (dy < 0);
      const int along = (dx == 0) != (dy == 0)               ? AlongLine
                        : dx != 0 && (dx == dy || dx == -dy) ? AlongDiagonal
                                                             : 0;
      joining[DifferenceIndex(dx, dy)] =
          Joining{std::int8_t(along != 0 ? CellStep(sx, sy) : 0), std::uint8_t(along)};
    }
  }
  return joining;
}();
// A square that is not in the piece table has its code reckoned once, however many squares it is
// compared with.
inline Joining JoiningLineOf(Code from, Code to) {
  return JoiningLine[Difference(from, to)];
}

// Does the slider `slider` of the table, which moves along the lines of kinds (AlongLine,
// AlongDiagonal), reach the king at (kx, ky), whose code is kingCode? A slider off the board, at
// (9, 9), must be passed over first when it moves along diagonals, as (9, 9) lies on a diagonal of
// the board; no column or row of the board leads there.
inline bool SliderReaches(const std::int16_t* cells, int kx, int ky, Code kingCode,
                          const PieceTable& table, PieceId slider, int kinds) {
  const Joining joining = JoiningLineOf(kingCode, table.Code(slider));
  if ((joining.along & kinds) == 0) return false;
  return LineIsOpen(cells, CellOf(kx, ky), CellOf(table[slider]), joining.step);
}

// What a king and a knight reach by the difference of two squares' columns and rows, each -8 to
// 8, as flags: KingStepFlag when the king steps there (or stays), KnightJumpFlag when the knight
// jumps there.
constexpr int KingStepFlag = 1;
constexpr int KnightJumpFlag = 2;
constexpr auto StepperReach = [] {
  std::array<std::uint8_t, DifferenceCount> reach{};
  for (int dx = -8; dx <= 8; ++dx) {
    for (int dy = -8; dy <= 8; ++dy) {
      const int ax = dx < 0 ? -dx : dx;
      const int ay = dy < 0 ? -dy : dy;
      reach[DifferenceIndex(dx, dy)] = std::uint8_t((ax <= 1 && ay <= 1 ? KingStepFlag : 0) |
                                                    (ax * ay == 2 ? KnightJumpFlag : 0));
    }
  }
  return reach;
}();
constexpr int StepperReachOf(Code from, Code to) {
  return StepperReach[Difference(from, to)];
}
// Whether piece `stepper` of the table stands on the board and reaches the square of code `code`
// as the flag (KingStepFlag or KnightJumpFlag) says.
inline bool StepperReachesCode(const PieceTable& table, PieceId stepper, Code code, int flag) {
  const Code from = table.Code(stepper);
  return !IsOffBoard(from) && (StepperReachOf(from, code) & flag) != 0;
}

// The squares that a king steps to and a knight jumps to from the square of each bit, the squares
// of the board that StepperReach gives.
template <int Flag>
constexpr std::array<SquareSet, 64> StepperSquares = [] {
  std::array<SquareSet, 64> squares{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      for (int tx = 1; tx <= 8; ++tx) {
        for (int ty = 1; ty <= 8; ++ty) {
          if ((tx != x || ty != y) && (StepperReachOf(CodeOf(x, y), CodeOf(tx, ty)) & Flag) != 0) {
            squares[Index(BitOf(x, y))] |= SquareBit(tx, ty);
          }
        }
      }
    }
  }
  return squares;
}();
inline constexpr const auto& KingSquares = StepperSquares<KingStepFlag>;
inline constexpr const auto& KnightSquares = StepperSquares<KnightJumpFlag>;

// The squares one row ahead of pawns that move towards the higher rows (atTop) or the lower, in a
// set of squares: a pawn on its last row has none.
[[gnu::always_inline]] inline SquareSet AheadOf(SquareSet pawns, bool atTop) {
  return atTop ? (pawns & ~(FirstRowSquares << 7)) << 1 : (pawns & ~FirstRowSquares) >> 1;
}

// The squares that the pawns of a side whose pawns move towards the higher rows (atTop), or the
// lower, take on: one row ahead of each, one column each way.
[[gnu::always_inline]] inline SquareSet PawnReach(SquareSet pawns, bool atTop) {
  const SquareSet ahead = AheadOf(pawns, atTop);
  return (ahead >> 8) | (ahead << 8);
}

// The attacks of the enemy pawns, the enemy king and the knights on side's king, which stands on
// the board at (kx, ky). An enemy king that has been taken attacks nothing.
inline bool StepperAttacks(int side, int kx, int ky, const std::int16_t* cells,
                           const PieceTable& table, int bottomSide) {
  // Enemy pawns move towards the king's side of the board: the bottom side's king is attacked from
  // the row above it, the top side's from the row below.
  const int pawnRow = side == bottomSide ? ky - 1 : ky + 1;
  const unsigned firstPawn = FirstEnemy(side);
  if (unsigned(cells[Index(CellOf(kx + 1, pawnRow))]) - firstPawn < 8u) return true;
  if (unsigned(cells[Index(CellOf(kx - 1, pawnRow))]) - firstPawn < 8u) return true;

  const Code kingCode = CodeOf(kx, ky);
  if (StepperReachesCode(table, EnemyPiece(side, KingOffset), kingCode, KingStepFlag)) return true;

  // A knight attacks from one step one way and two the other; the table tells where it stands,
  // which gives the same answer as reading the eight knight squares around the king.
  for (const int offset : {FirstKnightOffset, FirstKnightOffset + 1}) {
    if (StepperReachesCode(table, EnemyPiece(side, offset), kingCode, KnightJumpFlag)) return true;
  }
  return false;
}

// Is side's king, standing on the board at (kx, ky), attacked in the position of cells and table,
// which are in step but for the king's own entries? The attackers are found through the table, in
// this order: pawns, the enemy king, knights, rooks, bishops, queen.
inline bool KingSquareIsAttacked(int side, int kx, int ky, const std::int16_t* cells,
                                 const PieceTable& table, int bottomSide) {
  if (StepperAttacks(side, kx, ky, cells, table, bottomSide)) return true;

  const Code kingCode = CodeOf(kx, ky);
  for (const int offset : {FirstRookOffset, FirstRookOffset + 1}) {
    if (SliderReaches(cells, kx, ky, kingCode, table, EnemyPiece(side, offset), AlongLine)) {
      return true;
    }
  }
  for (const int offset : {FirstBishopOffset, FirstBishopOffset + 1}) {
    const PieceId bishop = EnemyPiece(side, offset);
    if (!IsOffBoard(table.Code(bishop)) &&
        SliderReaches(cells, kx, ky, kingCode, table, bishop, AlongDiagonal)) {
      return true;
    }
  }
  const PieceId queen = EnemyPiece(side, QueenOffset);
  return !IsOffBoard(table.Code(queen)) &&
         SliderReaches(cells, kx, ky, kingCode, table, queen, AlongLine | AlongDiagonal);
}

// Is side's king attacked in the position of cells and table, which are in step? The attackers are
// found through the table, in this order: pawns, the enemy king, knights, rooks, bishops, queen.
// A side without its king on the board is not attacked; nothing outside the Board is read then.
inline bool KingIsAttacked(int side, const std::int16_t* cells, const PieceTable& table,
                           int bottomSide) {
  const Square king = table[KingOf(side)];
  if (IsOffBoard(king)) return false;
  return KingSquareIsAttacked(side, king.x, king.y, cells, table, bottomSide);
}

// The check test itself: the move of pieceId to (toX, toY) is made on b and in pieceTable, the
// king is tested, and both are restored. pieceId 0 with target (9, 9) tests the present position.
inline bool AttackedAfterMove(Side side, Board& b, PieceId pieceId, std::int16_t toX,
                              std::int16_t toY) {
  PieceTable& table = pieceTable;
  std::int16_t* cells = Cells(b);
  const int toCell = Index(CellOf(toX, toY));
  const Square from = table[pieceId];
  const int fromCell = Index(CellOf(from));
  const std::int16_t taken = cells[toCell];
  const std::int16_t onFrom = cells[fromCell];
  const Square takenSquare = table[taken];

  table.Place(taken, OffBoard);
  table.Place(pieceId, Square{toX, toY});
  cells[toCell] = pieceId;
  cells[fromCell] = 0;

  const bool attacked = KingIsAttacked(side, cells, table, humanSide);

  table.Place(taken, takenSquare);
  table.Place(pieceId, from);
  cells[fromCell] = onFrom;
  cells[toCell] = taken;
  return attacked;
}

// The check test of side's king stepping to (toX, toY), a square on the board that holds no piece
// of its own side, with the same answer as AttackedAfterMove but without making the move: only
// the king's square is emptied, for the lines that run through it to the target. A piece taken on
// the target can be left there, as no line, knight or pawn that it stands for reaches the target
// from the target itself; only a taken enemy king would, and that move takes the full test.
inline bool KingStepIsAttacked(Side side, Board& b, int toX, int toY) {
  const PieceTable& table = pieceTable;
  std::int16_t* cells = Cells(b);
  const PieceId king = KingOf(side);
  if (cells[Index(CellOf(toX, toY))] == EnemyPiece(side, KingOffset)) {
    return AttackedAfterMove(side, b, king, std::int16_t(toX), std::int16_t(toY));
  }
  const int kingCell = Index(CellOf(table[king]));
  cells[kingCell] = 0;
  const bool attacked = KingSquareIsAttacked(side, toX, toY, cells, table, humanSide);
  cells[kingCell] = king;
  return attacked;
}

// The two diagonals through each square, by the square's bit in a set of squares: x - y constant,
// then x + y constant, the square itself among them.
constexpr auto DiagonalSquares = [] {
  std::array<std::array<SquareSet, 64>, 2> diagonals{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      for (int tx = 1; tx <= 8; ++tx) {
        for (int ty = 1; ty <= 8; ++ty) {
          if (tx - ty == x - y) diagonals[0][Index(BitOf(x, y))] |= SquareBit(tx, ty);
          if (tx + ty == x + y) diagonals[1][Index(BitOf(x, y))] |= SquareBit(tx, ty);
        }
      }
    }
  }
  return diagonals;
}();

// The squares on a column or a row with each square (entry 0) and on a diagonal with it (entry 1),
// the square itself left out, by the square's bit.
constexpr auto LinesThrough = [] {
  std::array<std::array<SquareSet, 64>, 2> lines{};
  for (int i = 0; i < 64; ++i) {
    const Bit bit{std::uint8_t(i)};
    lines[0][i] = (ColumnSquaresOf(bit) | RowSquaresOf(bit)) & ~SetOf(bit);
    lines[1][i] = (DiagonalSquares[0][i] | DiagonalSquares[1][i]) & ~SetOf(bit);
  }
  return lines;
}();

constexpr int Sign(int d) {
  return (d > 0) - (d < 0);
}

}  // namespace attack
