// The board model that every part of the game works on: pieces, the board, the table of piece
// squares, sides, moves, and the game's global variables.
#pragma once

#include <array>
#include <cstdint>

#include "game/kinds.h"

// 0 is white ("bilej"), 1 is black ("cernej").
using Side = std::int16_t;

// 0 is an empty square. With s = 16 x side, a side owns s + 1 to s + 8 (pawns, pawn s + k starting
// on column k), s + 9 and s + 10 (rooks), s + 11 and s + 12 (knights), s + 13 (the bishop of the
// squares with x + y even), s + 14 (the bishop of x + y odd), s + 15 (queen) and s + 16 (king).
using PieceId = std::int16_t;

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

// A square's code, x * 17 + y. The difference of two squares' codes, for columns and rows 0 to 9,
// tells the difference of their columns and of their rows, each -8 to 8, apart: tables by that
// difference are read at it.
constexpr int SquareCode(int x, int y) {
  return x * 17 + y;
}
// Whether a square's code is the one of a square in the ring's last column, as OffBoard is.
constexpr bool IsOffBoardCode(int code) {
  return code >= SquareCode(9, 0);
}

// A set of squares of the board: square (x, y), each 1 to 8, is bit (x - 1) * 8 + y - 1, so that
// a column is a byte and a row every eighth bit.
using SquareSet = std::uint64_t;
constexpr int BitOfSquare(int x, int y) {
  return x * 8 + y - 9;
}
constexpr SquareSet SquareBit(int x, int y) {
  return SquareSet{1} << BitOfSquare(x, y);
}
// The squares of row 1, one in each column; shifted by y - 1, those of row y.
constexpr SquareSet FirstRowSquares = 0x0101010101010101;
// The set of the one square of each code, empty for the ring's squares.
constexpr auto SquareBitOfCode = [] {
  std::array<SquareSet, SquareCode(9, 9) + 1> bits{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) bits[SquareCode(x, y)] = SquareBit(x, y);
  }
  return bits;
}();

// The square of every PieceId 0 to 32, OffBoard for a piece that is not on the board, and beside
// it the square's code, kept in step by Place, so that the check test reads a piece's code
// rather than reckoning it from its square each time. Place also keeps the sets of squares of
// each side's pieces and of its pieces of each kind, which the search reads to count a piece's
// moves at once and to find the pieces that reach a king.
class PieceTable {
 public:
  const Square& operator[](int id) const { return squares_[id]; }
  int Code(int id) const { return codes_[id]; }
  // The bit of the piece's square in a SquareSet, NoBit for a square of the ring.
  int Bit(int id) const { return bits_[id]; }
  static constexpr int NoBit = 64;
  // The squares of side's pieces on the board, those of its pieces of a kind, and its pawns'.
  SquareSet Pieces(int side) const { return sets_[PiecesSet(1 + 16 * side)]; }
  SquareSet OfKind(int side, PieceKind kind) const {
    return sets_[FirstKindSet + KindCount * side + static_cast<int>(kind)];
  }
  SquareSet Pawns(int side) const { return OfKind(side, PieceKind::Pawn); }
  void Place(int id, Square square) {
    const SquareSet from = SquareBitOfCode[codes_[id]];
    const SquareSet to = Enter(id, square);
    SquareSet& pieces = sets_[PiecesSet(id)];
    pieces = (pieces & ~from) | to;
    SquareSet& kind = sets_[KindSet(id)];
    kind = (kind & ~from) | to;
  }
  // Puts every id on the square.
  void Fill(Square square) {
    sets_ = {};
    for (int id = 0; id < int(squares_.size()); ++id) Place(id, square);
  }
  const Square* begin() const { return squares_.data(); }
  const Square* end() const { return squares_.data() + squares_.size(); }

 private:
  // Where in sets_ a piece is kept: its side's pieces, 1 or 2, and its side's pieces of its kind,
  // from FirstKindSet on, a side's kinds in the order of PieceKind. Id 0 has entry 0 in both,
  // which is never read.
  static constexpr int FirstKindSet = 3;
  static constexpr int KindCount = 6;
  static constexpr int PiecesSet(int id) { return (id + 15) / 16; }
  static constexpr int KindSet(int id) {
    constexpr std::array<std::uint8_t, 33> sets = [] {
      std::array<std::uint8_t, 33> kinds{};
      for (int id = 1; id <= 32; ++id) {
        const int kind = static_cast<int>(KindOfOffset[(id - 1) % 16 + 1]);
        kinds[id] = std::uint8_t(FirstKindSet + KindCount * ((id - 1) / 16) + kind);
      }
      return kinds;
    }();
    return sets[id];
  }
  // Records id on the square and gives the square's set.
  SquareSet Enter(int id, Square square) {
    const int code = SquareCode(square.x, square.y);
    squares_[id] = square;
    codes_[id] = std::int16_t(code);
    bits_[id] = BitOfCode[code];
    return SquareBitOfCode[code];
  }
  static constexpr auto BitOfCode = [] {
    std::array<std::uint8_t, SquareCode(9, 9) + 1> bits{};
    bits.fill(NoBit);
    for (int x = 1; x <= 8; ++x) {
      for (int y = 1; y <= 8; ++y) bits[SquareCode(x, y)] = std::uint8_t(BitOfSquare(x, y));
    }
    return bits;
  }();

  std::array<Square, 33> squares_{};
  std::array<std::int16_t, 33> codes_{};
  std::array<std::uint8_t, 33> bits_ = [] {
    std::array<std::uint8_t, 33> bits{};
    bits.fill(NoBit);
    return bits;
  }();
  std::array<SquareSet, FirstKindSet + 2 * KindCount> sets_{};
};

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
