// The kinds of piece and the offsets within a side that each kind has, 1 to 16: the part of the
// numbering of the pieces that the piece table reads as well as every file that names a kind.
#pragma once

#include <array>

// The six kinds of piece.
enum class PieceKind { Pawn, Rook, Knight, Bishop, Queen, King };

// The offsets within a side, 1 to 16, of the kinds, in the order of the offsets and of PieceKind:
// the eight pawns first (offset k starts on column k), the king last.
struct OffsetsOfKind {
  PieceKind kind;
  int first;
  int last;
};
constexpr std::array<OffsetsOfKind, 6> KindsByOffset = {{
    {PieceKind::Pawn, 1, 8},
    {PieceKind::Rook, 9, 10},
    {PieceKind::Knight, 11, 12},
    {PieceKind::Bishop, 13, 14},
    {PieceKind::Queen, 15, 15},
    {PieceKind::King, 16, 16},
}};
static_assert([] {
  int next = 1;
  for (int k = 0; k < int(KindsByOffset.size()); ++k) {
    if (KindsByOffset[k].kind != PieceKind(k) || KindsByOffset[k].first != next) return false;
    next = KindsByOffset[k].last + 1;
  }
  return next == 17;
}());
// The offsets of a kind's pieces.
constexpr const OffsetsOfKind& OffsetsOf(PieceKind kind) {
  return KindsByOffset[static_cast<int>(kind)];
}
constexpr int FirstRookOffset = OffsetsOf(PieceKind::Rook).first;
constexpr int FirstKnightOffset = OffsetsOf(PieceKind::Knight).first;
constexpr int FirstBishopOffset = OffsetsOf(PieceKind::Bishop).first;
constexpr int QueenOffset = OffsetsOf(PieceKind::Queen).first;
constexpr int KingOffset = OffsetsOf(PieceKind::King).first;

// The kind of the piece at offset 1 to 16 within its side; entry 0 is not used.
constexpr auto KindOfOffset = [] {
  std::array<PieceKind, 17> kinds{};
  for (const OffsetsOfKind& k : KindsByOffset) {
    for (int offset = k.first; offset <= k.last; ++offset) kinds[offset] = k.kind;
  }
  return kinds;
}();
