// The computer's silent search split across threads, with the same result as Search.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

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

namespace search {

// One piece of SplitSearch's work: side's node on board, with table as its piece table and seed as
// its generator, searched to depth as Search does; score and moves receive the result.
struct Work {
  Board board;
  PieceTable table;
  std::uint32_t seed;
  std::int16_t side;
  std::int16_t depth;
  std::int16_t score = FreshScore;
  std::int64_t moves = 0;
};

// The seed of a piece of work, drawn from this thread's generator in the order in which the
// search meets the piece: the generator's next state, scrambled so that the streams of
// neighbouring seeds do not run in step.
std::uint32_t DrawSeed();

// Searches one piece of work on the calling thread, whose pieceTable and generator it sets to the
// piece's. The search also reads humanSide and randomDepth, which must be the game's.
void RunPieceOfWork(Work& work);

// Where the pieces of work run when the platform has a place of its own for them (the browser
// page, which has no threads, runs them on workers of its own): unset, SplitSearch runs them on
// this process's threads. Set, SplitSearch hands it every piece of a split search, whatever the
// thread count; it fills in every piece's score and moves, and calls progress with the moves of the
// pieces done so far each time that grows, the last time with all of them.
using PieceRunner = void (*)(std::span<Work> works,
                             const std::function<void(std::int64_t)>& progress);
extern PieceRunner pieceRunner;

}  // namespace search
