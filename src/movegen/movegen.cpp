/*
 * Gives the six move iterators as ordinary functions for callers that have no hint for the node.
 * Each function fixes its iterator at compile time and hands its arguments to one shared template,
 * which builds the check test and runs a single step of the iterator. Nothing is kept here between
 * calls: the progress of a run lives in the caller's moveState.
 */
#include "movegen/movegen.h"

#include "movegen/iterators.h"

namespace {

// Without a node's hint every candidate goes through the check test.
template <movegen::Iterator I>
void NextMoveFullyTested(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                         std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  // The iterator gets side, pieceId and b only through the test object, which is built anew on
  // each call. A run resumed from moveState therefore needs b back in the position in which it
  // began, with any move made in between taken back.
  movegen::NextMove<I>(moveState, fromX, fromY, toX, toY, movegen::FullTest(side, pieceId, b));
}

}  // namespace

// The piece's kind is not looked up from pieceId, so the caller must pass a pawn of side here, and
// likewise the matching kind to the five functions below.
void NextPawnMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  NextMoveFullyTested<movegen::Iterator::Pawn>(pieceId, moveState, side, fromX, fromY, toX, toY, b);
}

void NextRookMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  NextMoveFullyTested<movegen::Iterator::Rook>(pieceId, moveState, side, fromX, fromY, toX, toY, b);
}

void NextKnightMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                    std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  NextMoveFullyTested<movegen::Iterator::Knight>(pieceId, moveState, side, fromX, fromY, toX, toY,
                                                 b);
}

void NextBishopMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                    std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  NextMoveFullyTested<movegen::Iterator::Bishop>(pieceId, moveState, side, fromX, fromY, toX, toY,
                                                 b);
}

void NextQueenMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                   std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  NextMoveFullyTested<movegen::Iterator::Queen>(pieceId, moveState, side, fromX, fromY, toX, toY,
                                                b);
}

void NextKingMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  NextMoveFullyTested<movegen::Iterator::King>(pieceId, moveState, side, fromX, fromY, toX, toY, b);
}
