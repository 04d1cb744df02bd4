// The six move iterators: each call yields the next move of one piece after which the mover's king
// is not attacked, carried on from moveState, which the caller owns. The search uses the inline
// forms of movegen/iterators.h, which take the node's CheckHint and give the same moves.
#pragma once

#include <cstdint>

#include "game/board.h"

// The caller calls while moveState is below LastMoveState; a returned moveState of NoMoveState or
// more means that the call yielded no move.
constexpr std::int16_t LastMoveState = 70;
constexpr std::int16_t NoMoveState = 500;

void NextPawnMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b);
void NextRookMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b);
void NextKnightMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                    std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b);
void NextBishopMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                    std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b);
void NextQueenMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                   std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b);
void NextKingMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                  std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b);
