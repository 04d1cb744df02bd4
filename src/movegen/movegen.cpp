#include "movegen/movegen.h"

#include "movegen/iterators_inline.h"

// Without a node's hint every candidate goes through the check test.

void NextPawnMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  movegen::PawnMove(moveState, side, fromX, fromY, toX, toY, b,
                    movegen::CandidateTest(side, pieceId, b, HintedCheck::Full));
}

void NextRookMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  movegen::SlidingMove(movegen::RookRays, moveState, side, fromX, fromY, toX, toY, b,
                       movegen::CandidateTest(side, pieceId, b, HintedCheck::Full));
}

void NextKnightMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                    std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  movegen::SteppingMove(movegen::KnightSteps, moveState, side, fromX, fromY, toX, toY, b,
                        movegen::CandidateTest(side, pieceId, b, HintedCheck::Full));
}

void NextBishopMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                    std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  movegen::SlidingMove(movegen::BishopRays, moveState, side, fromX, fromY, toX, toY, b,
                       movegen::CandidateTest(side, pieceId, b, HintedCheck::Full));
}

void NextQueenMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                   std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  movegen::SlidingMove(movegen::QueenRays, moveState, side, fromX, fromY, toX, toY, b,
                       movegen::CandidateTest(side, pieceId, b, HintedCheck::Full));
}

void NextKingMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b) {
  movegen::SteppingMove(movegen::KingSteps, moveState, side, fromX, fromY, toX, toY, b,
                        movegen::CandidateTest(side, pieceId, b, HintedCheck::Full));
}
