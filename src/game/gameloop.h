// The program's main routine: start-up, the games one after another, and the end.
#pragma once

#include "game/board.h"

// Runs the whole program and ends it through Halt; it never returns.
[[noreturn]] void RunChess();

// The check test and the silent one-ply probe of the side about to move, after every move: sets
// inCheck, and leaves the probe's score in rootScore (below -31000 when the side has no move).
void ProbeSide(Side side);
