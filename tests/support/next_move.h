// The six move iterators one move per call, with the full check test, and the forms of a move
// iterator and of the check test that take a node's CheckHint: what the tests hold the search's
// inlined iterators against.
#pragma once

#include <cstdint>

#include "game/board.h"
#include "game/pieces.h"
#include "movegen/iterators.h"
#include "movegen/movegen.h"
#include "rules/attack.h"
#include "rules/check_hint.h"

// The next move of piece pieceId of kind P after which side's king is not attacked, carried on
// from moveState: without a node's hint every candidate goes through the check test.
template <PieceKind P>
void NextMoveFullyTested(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                         std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  movegen::NextMove<P>(moveState, fromX, fromY, toX, toY, movegen::FullTest(side, pieceId, b));
}

// The six iterators by the names of their kinds.
inline constexpr auto& NextPawnMove = NextMoveFullyTested<PieceKind::Pawn>;
inline constexpr auto& NextRookMove = NextMoveFullyTested<PieceKind::Rook>;
inline constexpr auto& NextKnightMove = NextMoveFullyTested<PieceKind::Knight>;
inline constexpr auto& NextBishopMove = NextMoveFullyTested<PieceKind::Bishop>;
inline constexpr auto& NextQueenMove = NextMoveFullyTested<PieceKind::Queen>;
inline constexpr auto& NextKingMove = NextMoveFullyTested<PieceKind::King>;

// The next move of pieceId from the iterator of its kind, with the hint of side's node
// (MakeCheckHint on the same position): the moves and moveState values of the iterators above,
// with the check test left out where the hint settles it.
inline void NextPieceMoveHinted(PieceId pieceId, std::int16_t& moveState, Side side,
                                std::int16_t& fromX, std::int16_t& fromY, std::int16_t& toX,
                                std::int16_t& toY, Board& b, const CheckHint& hint) {
  using movegen::NextMove;
  const movegen::CandidateTest test = movegen::HintedTest(hint, side, pieceId, b);
  switch (KindOf(pieceId)) {
    case PieceKind::Pawn:
      return NextMove<PieceKind::Pawn>(moveState, fromX, fromY, toX, toY, test);
    case PieceKind::Rook:
      return NextMove<PieceKind::Rook>(moveState, fromX, fromY, toX, toY, test);
    case PieceKind::Knight:
      return NextMove<PieceKind::Knight>(moveState, fromX, fromY, toX, toY, test);
    case PieceKind::Bishop:
      return NextMove<PieceKind::Bishop>(moveState, fromX, fromY, toX, toY, test);
    case PieceKind::Queen:
      return NextMove<PieceKind::Queen>(moveState, fromX, fromY, toX, toY, test);
    case PieceKind::King:
      return NextMove<PieceKind::King>(moveState, fromX, fromY, toX, toY, test);
  }
}

// CheckAfterMove with the hint of side's node, made by MakeCheckHint on the same position: the
// same answer, through the candidate test that the iterators use. A pinned piece or the king moved
// off the board or onto a square of its own side (or its own square) takes the full test, as that
// lifts a piece off the board; the iterators never try such a target.
inline void CheckAfterMoveHinted(Side side, std::int16_t& inCheck, Board& b, PieceId pieceId,
                                 std::int16_t toX, std::int16_t toY, const CheckHint& hint) {
  const movegen::CandidateTest test = movegen::HintedTest(hint, side, pieceId, b);
  const bool ordinaryTarget =
      unsigned(toX - 1) < 8u && unsigned(toY - 1) < 8u && !IsOwnPiece(b[toX][toY], side);
  const bool rejects =
      ordinaryTarget || test.Checking() == HintedCheck::None || test.Checking() == HintedCheck::Full
          ? test.Rejects(CellOf(toX, toY))
          : attack::AttackedAfterMove(side, b, pieceId, toX, toY);
  inCheck = rejects ? 1 : 0;
}
