// The piece table: the square of every piece, and the sets of squares of each side's pieces and of
// its pieces of each kind, kept in step with the Board that the check test or the search works on.
#pragma once

#include <array>
#include <cstdint>

#include "game/kinds.h"
#include "game/squares.h"

// The square of every PieceId 0 to 32, OffBoard for a piece that is not on the board, and beside
// it the square's code, kept in step by Place, so that the check test reads a piece's code
// rather than reckoning it from its square each time. Place also keeps the sets of squares of
// each side's pieces and of its pieces of each kind, which the search reads to count a piece's
// moves at once and to find the pieces that reach a king.
class PieceTable {
 public:
  const Square& operator[](int id) const { return squares_[id]; }
  ::Code Code(int id) const { return codes_[id]; }
  // The bit of the piece's square, NoBit for a square of the ring.
  ::Bit Bit(int id) const { return bits_[id]; }
  // The squares of side's pieces on the board, those of its pieces of a kind, and its pawns'.
  SquareSet Pieces(int side) const { return sets_[PiecesSet(1 + 16 * side)]; }
  SquareSet OfKind(int side, PieceKind kind) const {
    return sets_[FirstKindSet + KindCount * side + static_cast<int>(kind)];
  }
  SquareSet Pawns(int side) const { return OfKind(side, PieceKind::Pawn); }
  void Place(int id, Square square) {
    const SquareSet from = SetOf(codes_[id]);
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
  static constexpr int KindCount = KindsByOffset.size();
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
    const ::Code code = CodeOf(square);
    squares_[id] = square;
    codes_[id] = code;
    bits_[id] = BitOf(code);
    return SetOf(code);
  }

  std::array<Square, 33> squares_{};
  std::array<::Code, 33> codes_{};
  std::array<::Bit, 33> bits_ = [] {
    std::array<::Bit, 33> bits{};
    bits.fill(NoBit);
    return bits;
  }();
  std::array<SquareSet, FirstKindSet + 2 * KindCount> sets_{};
};
