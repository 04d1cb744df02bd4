// The table-driven check test that the move iterators and the game loop use. It is built on the
// attack test of rules/attack.h, which the search inlines; rules/check_hint.h gives the
// candidate test that takes what a node of the search knows about its king.
#pragma once

#include <cstdint>

#include "game/board.h"

// Would side's king be attacked if pieceId moved to (toX, toY), taking what stands there? Sets
// inCheck to 1 or 0. The move is made on b and in pieceTable for the test and undone. pieceId 0
// with target (9, 9) tests the present position. A side without its king on the board is never
// attacked.
void CheckAfterMove(Side side, std::int16_t& inCheck, Board& b, PieceId pieceId, std::int16_t toX,
                    std::int16_t toY);
