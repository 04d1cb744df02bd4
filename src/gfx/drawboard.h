// Drawing the 64 squares of a board with their pieces.
#pragma once

#include "game/board.h"

// Puts one image per square at its place; a cell above 32 leaves its square as it was.
void DrawBoard(const Board& b);
