// The board and the ways of naming its squares. A square is its column and row (Square), the
// board's own (x, y); the parts of the game that run at every move name it by one of three small
// numbers made from them, each a type of its own, so that one is never taken for another:
// - the cell (Cell), x * 10 + y: its place among the Board's 100 cells read in one run, which the
//   move iterators step through;
// - the code (Code), x * 17 + y: the difference of two codes tells apart the differences of their
//   columns and rows, which the check test's tables by difference are read at;
// - the bit (Bit), (x - 1) * 8 + y - 1: its place in a set of squares (SquareSet), and the row of
//   every table by square.
// Each is made from (x, y), or from another, by the conversions here alone.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// Indexed [x][y], x the column from the left of the screen and y the row from the top, both 0 to 9.
// The playing squares are 1 to 8; the ring of cells with a coordinate 0 or 9 is always empty and is
// read in place of squares off the board. A Board is a value: copies are whole positions.
using Board = std::array<std::array<std::int16_t, 10>, 10>;

// A square of the board; (9, 9) in the piece table marks a piece that is not on the board.
struct Square {
  std::int16_t x;
  std::int16_t y;
};

// Where the piece table puts a piece that is not on the board: the ring's corner.
constexpr Square OffBoard{9, 9};
// Whether a square of the piece table is OffBoard: its column is the ring's, past the eighth.
constexpr bool IsOffBoard(Square s) {
  return s.x > 8;
}
// Whether (x, y) is one of the 64 playing squares.
constexpr bool OnBoard(int x, int y) {
  return unsigned(x - 1) < 8u && unsigned(y - 1) < 8u;
}

// A square's cell, x * 10 + y, for every square of the Board, ring included.
enum class Cell : std::uint8_t {};
// A square's code, x * 17 + y, for every square of the Board, ring included (up to 162).
enum class Code : std::uint8_t {};
// A playing square's bit, (x - 1) * 8 + y - 1; NoBit for a square of the ring.
enum class Bit : std::uint8_t {};
constexpr Bit NoBit{64};

// The number that indexes an array by cell, code or bit.
constexpr int Index(Cell c) {
  return static_cast<int>(c);
}
constexpr int Index(Code c) {
  return static_cast<int>(c);
}
constexpr int Index(Bit b) {
  return static_cast<int>(b);
}

constexpr Cell CellOf(int x, int y) {
  return Cell(x * 10 + y);
}
constexpr Cell CellOf(Square s) {
  return CellOf(s.x, s.y);
}
// How far apart in cells two squares `columns` columns and `rows` rows apart are: a column is
// ten cells, a row one.
constexpr int CellStep(int columns, int rows) {
  return columns * 10 + rows;
}
// The cell `columns` columns and `rows` rows away.
constexpr Cell CellAway(Cell c, int columns, int rows) {
  return Cell(Index(c) + CellStep(columns, rows));
}
// The cells of a Board in one run, read at Index(cell).
inline std::int16_t* Cells(Board& b) {
  return b.front().data();
}
inline const std::int16_t* Cells(const Board& b) {
  return b.front().data();
}
static_assert(sizeof(Board) == 100 * sizeof(std::int16_t),
              "a Board is 100 cells, column by column");
// The square of every cell.
constexpr auto SquareOfCell = [] {
  std::array<Square, 100> squares{};
  for (int x = 0; x <= 9; ++x) {
    for (int y = 0; y <= 9; ++y)
      squares[Index(CellOf(x, y))] = Square{std::int16_t(x), std::int16_t(y)};
  }
  return squares;
}();
constexpr Square SquareOf(Cell c) {
  return SquareOfCell[Index(c)];
}

constexpr Code CodeOf(int x, int y) {
  return Code(x * 17 + y);
}
constexpr Code CodeOf(Square s) {
  return CodeOf(s.x, s.y);
}
// Codes run from (0, 0) to the ring's corner: the size of a table by code.
constexpr int CodeCount = Index(CodeOf(9, 9)) + 1;
// Whether a code is the one of a square in the ring's last column, as OffBoard is.
constexpr bool IsOffBoard(Code c) {
  return c >= CodeOf(9, 0);
}
// Tables by the difference of two squares' columns and of their rows, each -8 to 8, are
// DifferenceCount long, built at DifferenceIndex(dx, dy) and read at Difference(from, to): the
// difference of the squares' codes, which the piece table keeps for every piece, so that nothing
// is reckoned from a piece's square.
constexpr int DifferenceCount = 17 * 17;
constexpr int DifferenceIndex(int dx, int dy) {
  return (dx + 8) * 17 + dy + 8;
}
constexpr int Difference(Code from, Code to) {
  return DifferenceIndex(0, 0) + Index(to) - Index(from);
}

// A set of squares of the board, bit b for the square of Bit b: a column is a byte and a row every
// eighth bit.
using SquareSet = std::uint64_t;
constexpr Bit BitOf(int x, int y) {
  return Bit(x * 8 + y - 9);
}
constexpr SquareSet SetOf(Bit b) {
  return SquareSet{1} << Index(b);
}
constexpr SquareSet SquareBit(int x, int y) {
  return SetOf(BitOf(x, y));
}
// Whether the set holds the square of the bit.
constexpr bool Holds(SquareSet set, Bit b) {
  return (set >> Index(b) & 1) != 0;
}
// The lowest square of a set that is not empty.
constexpr Bit LowestBit(SquareSet set) {
  return Bit(std::countr_zero(set));
}
// A bit's column and row, each counted from 0, and the bit of the first square of its column.
constexpr int ColumnOf(Bit b) {
  return Index(b) >> 3;
}
constexpr int RowOf(Bit b) {
  return Index(b) & 7;
}
// The squares of row 1, one in each column; shifted by y - 1, those of row y.
constexpr SquareSet FirstRowSquares = 0x0101010101010101;
// The squares of column 1, one byte of a set; shifted by 8 (x - 1), those of column x.
constexpr SquareSet FirstColumnSquares = 0xff;
// The squares of the row y, 1 to 8, and of the column and the row of a bit.
constexpr SquareSet RowSquares(int y) {
  return FirstRowSquares << (y - 1);
}
constexpr SquareSet ColumnSquaresOf(Bit b) {
  return FirstColumnSquares << (8 * ColumnOf(b));
}
constexpr SquareSet RowSquaresOf(Bit b) {
  return FirstRowSquares << RowOf(b);
}

// The cell of every bit.
constexpr auto CellOfBit = [] {
  std::array<Cell, 64> cells{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) cells[Index(BitOf(x, y))] = CellOf(x, y);
  }
  return cells;
}();
constexpr Cell CellOf(Bit b) {
  return CellOfBit[Index(b)];
}
// The bit of every code, NoBit for the ring's squares, and the set of its one square, empty there.
constexpr auto BitOfCode = [] {
  std::array<Bit, CodeCount> bits{};
  bits.fill(NoBit);
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) bits[Index(CodeOf(x, y))] = BitOf(x, y);
  }
  return bits;
}();
constexpr Bit BitOf(Code c) {
  return BitOfCode[Index(c)];
}
constexpr auto SetOfCode = [] {
  std::array<SquareSet, CodeCount> sets{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) sets[Index(CodeOf(x, y))] = SquareBit(x, y);
  }
  return sets;
}();
constexpr SquareSet SetOf(Code c) {
  return SetOfCode[Index(c)];
}
