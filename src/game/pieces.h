// The numbering of the pieces, read here by every file that needs it: the PieceIds that a side
// owns and its enemy's, its king, and the kind of a piece by its offset within its side.
#pragma once

#include <array>
#include <cstdint>

#include "game/board.h"
#include "game/kinds.h"

// Side's pieces are OwnBase(side) + offset: white's 1 to 16, black's 17 to 32.
constexpr int OwnBase(int side) {
  return 16 * side;
}
// The pieces of side's enemy are EnemyBase(side) + offset.
constexpr int EnemyBase(int side) {
  return 16 - 16 * side;
}
// The first PieceId of side's enemy.
constexpr int FirstEnemy(int side) {
  return EnemyBase(side) + 1;
}
constexpr PieceId OwnPiece(int side, int offset) {
  return PieceId(OwnBase(side) + offset);
}
constexpr PieceId EnemyPiece(int side, int offset) {
  return PieceId(EnemyBase(side) + offset);
}
constexpr PieceId KingOf(int side) {
  return OwnPiece(side, KingOffset);
}

// The side and the offset within it of a piece 1 to 32.
constexpr int SideOf(PieceId piece) {
  return (piece - 1) / 16;
}
constexpr int OffsetOf(PieceId piece) {
  return (piece - 1) % 16 + 1;
}
constexpr PieceKind KindOf(PieceId piece) {
  return KindOfOffset[OffsetOf(piece)];
}

// Whether the cell value is a piece of side, or one of the enemy whose first PieceId is
// firstEnemy (FirstEnemy of the side that asks).
constexpr bool IsOwnPiece(int value, int side) {
  return unsigned(value - (OwnBase(side) + 1)) < 16u;
}
constexpr bool IsEnemy(int value, int firstEnemy) {
  return unsigned(value - firstEnemy) < 16u;
}
// The sets of PieceIds, bit j for piece j, of side's pieces from offset `first` to `last`, and of
// its pawns.
constexpr std::uint64_t IdsOf(int side, int first, int last) {
  return ((std::uint64_t{2} << (last - first)) - 1) << OwnPiece(side, first);
}
constexpr std::uint64_t PawnIdsOf(int side) {
  return IdsOf(side, OffsetsOf(PieceKind::Pawn).first, OffsetsOf(PieceKind::Pawn).last);
}
// Whether the piece is one of side's pawns.
constexpr bool IsPawnOf(int side, PieceId piece) {
  return unsigned(piece - OwnPiece(side, 1)) < unsigned(OffsetsOf(PieceKind::Pawn).last);
}
