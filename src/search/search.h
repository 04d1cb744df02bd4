// The computer's full-width search by captured material.
#pragma once

#include <array>
#include <cstdint>

#include "game/board.h"

// Entry d holds the move last stored by a call with remaining depth d, 1 to 20; entry 0 is unused.
using MoveLine = std::array<Move, 21>;

// Raises score to the best value of side's moves searched to depth plies on b (by value), and
// stores the move that gave it in bestLine[depth]. pieceTable must be in step with b.
void Search(Side side, std::int16_t depth, std::int16_t& score, Board b, MoveLine& bestLine);

// The count of the last Search in 64 bits, the one that it shows: nodeCount as it stood when the
// search began plus the moves that it examined. nodeCount itself wraps past 2^31; this does not.
std::int64_t CountedMoves();

// Lets the stepping display of the search stop at every shown move again; the computer turn calls
// it at its start, since the key a lets the rest of one turn's display run on without stopping.
void RestartSearchDisplay();
