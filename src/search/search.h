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

// Lets the stepping display of the search stop at every shown move again; the computer turn calls
// it at its start, since the key a lets the rest of one turn's display run on without stopping.
void RestartSearchDisplay();

// The silent search of a computer move on several threads. The root and, for deeper searches, the
// ply below it are expanded here; every reply below them is searched as Search does, on its own
// Board copy with its own pieceTable and its own random stream, and the results are combined in
// the order in which Search meets the moves. The streams are drawn from this thread's generator in
// that order, so the move, the score and the count depend only on the generator's state on entry,
// never on threadCount. The move count is shown at (450, 160) at every multiple of 10000, in order,
// while the search runs. threadCount 0 means every hardware thread.
struct SplitResult {
  std::int16_t score;  // the root's best value, -32000 when no move was stored
  Move move;           // the move stored at the root, (0, 0, 0, 0) when none
  std::int64_t moves;  // moves examined, all threads together
};
SplitResult SplitSearch(Side side, std::int16_t depth, const Board& b, int threadCount);
