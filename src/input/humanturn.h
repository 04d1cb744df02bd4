// One move of a human player, picked with the square cursor.
#pragma once

#include <cstdint>

#include "game/board.h"

// Lets the player move for side on the live board, promotion included; sets turnResult to 5 when
// the player asks to end the game and leaves it alone otherwise.
void HumanTurn(Side side, std::int16_t& turnResult);
