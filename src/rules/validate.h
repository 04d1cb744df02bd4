// Validation of one whole move by the rules of the six pieces, for the human and computer turns.
#pragma once

#include <cstdint>

#include "game/board.h"

// The results of ValidateMove.
constexpr std::int16_t NotAMove = 0;         // the piece cannot move so
constexpr std::int16_t LegalMove = 1;        // the move is legal
constexpr std::int16_t OwnKingAttacked = 2;  // the mover's own king would be attacked

// result: LegalMove, OwnKingAttacked (tested first) or NotAMove. b is restored before the return.
void ValidateMove(std::int16_t fromX, std::int16_t fromY, std::int16_t toX, std::int16_t toY,
                  Side side, std::int16_t& result, Board& b);

// Is side's king attacked on b? Finds the king and its attackers by scanning the board.
void KingAttacked(Side side, std::int16_t& attacked, const Board& b);
