// Which pieces attack a square: one rule, read from the piece table's sets of squares, that the
// check test, the king's step test, what a node of the search knows about its king and the last ply
// of the search all ask. The move iterators run it for candidates at every node of the search, so
// it lives in a header, where they can inline it.
#pragma once

#include <array>
#include <cstdint>

#include "game/board.h"
#include "game/pieces.h"

namespace attack {

// The squares that a king steps to and a knight jumps to from the square of each bit.
constexpr auto StepperSquares(bool king) {
  std::array<SquareSet, 64> squares{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      for (int tx = 1; tx <= 8; ++tx) {
        for (int ty = 1; ty <= 8; ++ty) {
          const int ax = tx < x ? x - tx : tx - x;
          const int ay = ty < y ? y - ty : ty - y;
          if (king ? ax <= 1 && ay <= 1 && ax + ay != 0 : ax * ay == 2) {
            squares[Index(BitOf(x, y))] |= SquareBit(tx, ty);
          }
        }
      }
    }
  }
  return squares;
}
constexpr std::array<SquareSet, 64> KingSquares = StepperSquares(true);
constexpr std::array<SquareSet, 64> KnightSquares = StepperSquares(false);

// The squares one row ahead of pawns that move towards the higher rows (atTop) or the lower: a
// pawn on its last row has none. This is where the pawns' direction is written.
[[gnu::always_inline]] inline SquareSet AheadOf(SquareSet pawns, bool atTop) {
  return atTop ? (pawns & ~RowSquares(8)) << 1 : (pawns & ~RowSquares(1)) >> 1;
}

// The squares that the pawns of a side whose pawns move towards the higher rows (atTop), or the
// lower, take on: one row ahead of each, one column each way.
[[gnu::always_inline]] inline SquareSet PawnReach(SquareSet pawns, bool atTop) {
  const SquareSet ahead = AheadOf(pawns, atTop);
  return (ahead >> 8) | (ahead << 8);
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

// The squares that a slider reaches along a line of eight squares, as the bits 0 to 7 of a byte:
// from place p with the places of `occupied` taken, up to and with the first taken place each way.
constexpr auto LineReach = [] {
  std::array<std::array<std::uint8_t, 256>, 8> reach{};
  for (int p = 0; p < 8; ++p) {
    for (int occupied = 0; occupied < 256; ++occupied) {
      for (const int step : {-1, 1}) {
        for (int q = p + step; q >= 0 && q < 8; q += step) {
          reach[p][occupied] |= std::uint8_t(1 << q);
          if ((occupied >> q & 1) != 0) break;
        }
      }
    }
  }
  return reach;
}();

// A column of the board is one byte of a SquareSet, its squares in the order of their rows. A row
// is every eighth bit; the squares of a diagonal lie each in a column of its own and on a row of
// its own. So a diagonal's squares are gathered into one byte by their rows, and a row's by their
// columns, with one multiplication, and the line's reach is spread back over its squares.

// Gathers the squares of row 1 in a byte: the square of column k + 1 to bit k.
constexpr SquareSet GatherRow = 0x0102040810204080;
// The squares of row 1 by a byte of columns.
constexpr auto RowOfColumns = [] {
  std::array<SquareSet, 256> row{};
  for (int columns = 0; columns < 256; ++columns) {
    for (int k = 0; k < 8; ++k) {
      if ((columns >> k & 1) != 0) row[columns] |= SquareSet{1} << (8 * k);
    }
  }
  return row;
}();

// What a rook on the square of bit `from` reaches along its column and its row.
[[gnu::always_inline]] constexpr SquareSet RookReach(Bit from, SquareSet occupied) {
  const int column = ColumnOf(from);
  const int row = RowOf(from);
  const SquareSet alongColumn = SquareSet{LineReach[row][(occupied >> (8 * column)) & 0xff]}
                                << (8 * column);
  const int rowPieces = int((((occupied >> row) & FirstRowSquares) * GatherRow) >> 56);
  const SquareSet alongRow = RowOfColumns[LineReach[column][rowPieces]] << row;
  return alongColumn | alongRow;
}

// What a bishop on the square of bit `from` reaches along its two diagonals.
[[gnu::always_inline]] constexpr SquareSet BishopReach(Bit from, SquareSet occupied) {
  const int row = RowOf(from);
  SquareSet reach = 0;
  for (const auto& diagonals : DiagonalSquares) {
    const SquareSet diagonal = diagonals[Index(from)];
    const int rows = int(((occupied & diagonal) * FirstRowSquares) >> 56);
    reach |= (LineReach[row][rows] * FirstRowSquares) & diagonal;
  }
  return reach;
}

// The squares of every piece on the board.
[[gnu::always_inline]] inline SquareSet Occupied(const PieceTable& table) {
  return table.Pieces(0) | table.Pieces(1);
}

// The squares of side's pawns, king and knights that attack the square of bit `square`: a pawn
// from where a pawn of the other direction on the square would take, the king and a knight from a
// step or a jump away. The pawns of side move towards the higher rows when atTop.
[[gnu::always_inline]] inline SquareSet StepperAttackers(Bit square, Side side, bool atTop,
                                                         const PieceTable& table) {
  const int at = Index(square);
  return (PawnReach(SetOf(square), !atTop) & table.Pawns(side)) |
         (KingSquares[at] & table.OfKind(side, PieceKind::King)) |
         (KnightSquares[at] & table.OfKind(side, PieceKind::Knight));
}
// The squares of side's rooks, bishops and queen that attack the square of bit `square`, blocked
// by the squares of `occupied`: a slider from the first square taken on one of the square's lines
// that it moves along. A slider's reach is looked at only when one stands on a line with the
// square.
[[gnu::always_inline]] inline SquareSet SliderAttackers(Bit square, Side side,
                                                        const PieceTable& table,
                                                        SquareSet occupied) {
  const int at = Index(square);
  const SquareSet queen = table.OfKind(side, PieceKind::Queen);
  const SquareSet alongLines = (table.OfKind(side, PieceKind::Rook) | queen) & LinesThrough[0][at];
  const SquareSet alongDiagonals =
      (table.OfKind(side, PieceKind::Bishop) | queen) & LinesThrough[1][at];
  SquareSet attackers = 0;
  if (alongLines != 0) attackers |= RookReach(square, occupied) & alongLines;
  if (alongDiagonals != 0) attackers |= BishopReach(square, occupied) & alongDiagonals;
  return attackers;
}
// The squares of all the pieces of `side` that attack the square of bit `square`, the sliders
// blocked by the squares of `occupied`: the pawns, king and knights and the sliders above.
[[gnu::always_inline]] inline SquareSet AttackersOf(Bit square, Side side, bool atTop,
                                                    const PieceTable& table, SquareSet occupied) {
  return StepperAttackers(square, side, atTop, table) |
         SliderAttackers(square, side, table, occupied);
}
// Whether any piece of `side` attacks the square, as AttackersOf finds them: the sliders' lines
// are looked along only when no pawn, king or knight attacks it.
[[gnu::always_inline]] inline bool IsAttacked(Bit square, Side side, bool atTop,
                                              const PieceTable& table, SquareSet occupied) {
  return StepperAttackers(square, side, atTop, table) != 0 ||
         SliderAttackers(square, side, table, occupied) != 0;
}

// The same rule read the other way round, for many squares at once: which of the squares of
// `squares` the pieces of `side` attack, each piece's reach taken once for all of them. The last
// ply of the search tests the king's steps by it. A slider with none of the squares on its lines
// is passed over.
[[gnu::always_inline]] inline SquareSet AttackedAmong(SquareSet squares, Side side, bool atTop,
                                                      const PieceTable& table, SquareSet occupied) {
  SquareSet attacked = PawnReach(table.Pawns(side), atTop);
  const auto from = [&](int offset, auto reach) __attribute__((always_inline)) {
    const Bit bit = table.Bit(OwnPiece(side, offset));
    if (bit != NoBit) attacked |= reach(bit);
  };
  from(KingOffset, [](Bit bit) { return KingSquares[Index(bit)]; });
  for (const int offset : {FirstKnightOffset, FirstKnightOffset + 1}) {
    from(offset, [](Bit bit) { return KnightSquares[Index(bit)]; });
  }
  const auto along = [&](int line, auto reach) __attribute__((always_inline)) {
    return [&, line, reach ](Bit bit) __attribute__((always_inline)) {
      return (LinesThrough[line][Index(bit)] & squares) != 0 ? reach(bit, occupied) : SquareSet{0};
    };
  };
  for (const int offset : {FirstRookOffset, FirstRookOffset + 1}) from(offset, along(0, RookReach));
  for (const int offset : {FirstBishopOffset, FirstBishopOffset + 1}) {
    from(offset, along(1, BishopReach));
  }
  from(QueenOffset, along(0, RookReach));
  from(QueenOffset, along(1, BishopReach));
  return attacked & squares;
}

// Is side's king attacked in the position of table? A side without its king on the board is not.
// The pawns of the side at the bottom of the board (bottomSide) move towards row 1.
inline bool KingIsAttacked(int side, const PieceTable& table, int bottomSide) {
  const Bit king = table.Bit(KingOf(side));
  if (king == NoBit) return false;
  return IsAttacked(king, Side(1 - side), side == bottomSide, table, Occupied(table));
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

  if (taken != pieceId) {
    table.Place(taken, OffBoard);
    table.Place(pieceId, Square{toX, toY});
  } else if (pieceId != KingOf(side)) {
    // A piece moved onto its own square is lifted off the board for the test; the king stays
    // where it stands, and is tested there.
    table.Place(pieceId, OffBoard);
  }
  cells[toCell] = pieceId;
  cells[fromCell] = 0;

  const bool attacked = KingIsAttacked(side, table, humanSide);

  table.Place(taken, takenSquare);
  table.Place(pieceId, from);
  cells[fromCell] = onFrom;
  cells[toCell] = taken;
  return attacked;
}

// The check test of side's king stepping to (toX, toY), a square on the board that holds no piece
// of its own side, with the same answer as AttackedAfterMove but without making the move: only
// the king's square is left out of the occupied squares, for the lines that run through it to the
// target. A piece taken on the target can be left there, as no piece attacks its own square; only
// a taken enemy king would change the answer, and that move takes the full test.
inline bool KingStepIsAttacked(Side side, Board& b, int toX, int toY) {
  const PieceTable& table = pieceTable;
  const PieceId king = KingOf(side);
  if (b[toX][toY] == EnemyPiece(side, KingOffset)) {
    return AttackedAfterMove(side, b, king, std::int16_t(toX), std::int16_t(toY));
  }
  return IsAttacked(BitOf(toX, toY), Side(1 - side), side == humanSide, table,
                    Occupied(table) & ~SetOf(table.Bit(king)));
}

constexpr int Sign(int d) {
  return (d > 0) - (d < 0);
}

}  // namespace attack
