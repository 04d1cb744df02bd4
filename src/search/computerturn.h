// The computer's move, and the silent probe of the game loop.
#pragma once

#include <cstdint>

#include "game/board.h"

// Searches side's best move and plays it on b. With 20000 in score on entry it is a silent probe:
// it searches, plays nothing and draws nothing. On return score holds the root's best score.
void ComputerTurn(Side side, std::int16_t depth, Board& b, std::int16_t& score);

// Threads of a computer move whose search is not shown: 0 (the default) means one for every CPU
// that the game may run on. The move, score and count do not depend on it.
extern int searchThreads;
