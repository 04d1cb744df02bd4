// The computer's silent search split across threads, with the same result as Search.
#pragma once

#include <cstdint>

#include "game/board.h"

// The silent search of a computer move on several threads. The root and, for deeper searches, the
// ply below it are expanded here; every reply below them is searched as Search does, on its own
// Board copy with its own pieceTable and its own random stream, and the results are combined in
// the order in which Search meets the moves. The streams are drawn from this thread's generator in
// that order, so the move, the score and the count depend only on the generator's state on entry,
// never on threadCount. The move count is shown at its place in the message column at every
// multiple of 10000, in order, while the search runs. threadCount 0 means every CPU that the
// process may run on; with one thread the work runs on the calling thread.
struct SplitResult {
  std::int16_t score;  // the root's best value, FreshScore when no move was stored
  Move move;           // the move stored at the root, (0, 0, 0, 0) when none
  std::int64_t moves;  // moves examined, all threads together
};
SplitResult SplitSearch(Side side, std::int16_t depth, const Board& b, int threadCount);
