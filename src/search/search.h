// The computer's full-width search by captured material. The routines that the rest of the game
// calls by the names of the game's design (Search, SplitSearch, ComputerTurn and the count's) are
// global; what only the parts of the search share among themselves is in namespace search.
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

namespace search {

// Searches side's node on b as Search does, for a piece of SplitSearch's work, on whichever thread
// runs it: nothing is drawn, and the moves are counted in moves alone, not in nodeCount.
void SearchWork(Side side, int depth, std::int16_t& score, const Board& b, MoveLine& bestLine,
                std::int64_t& moves);

// The move count is shown at every multiple of this many moves.
constexpr std::int64_t ShownCountInterval = 10000;

// Writes the move count at its place in the message column, over the one before.
void ShowMoveCount(std::int64_t count);

}  // namespace search
