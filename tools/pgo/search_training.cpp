// The run from which the build takes the profile of the game's code: a fixed set of silent
// searches, as the computer's turns and the benchmark make them, on a copy of the code that counts
// how often each branch is taken. The optimised build then lays out and inlines the search by
// those counts. The moves do not matter here, only that the common paths are run.
#include <cstdint>
#include <string_view>

#include "game/board.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/split.h"

#include "positions.h"

int main() {
  bench::StartQuietSearch();

  struct Run {
    std::string_view moves;
    std::int16_t depth;
    std::int16_t randomDepth;
  };
  constexpr Run Runs[] = {
      {"", 5, 0},
      {bench::OpenGame, 4, 0},
      {bench::ClosedGame, 4, 0},
      {"e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 g8f6 g1f3 c8f5 f1c4 e7e6 c1d2 c7c6 d1e2 f8b4", 5, 2},
  };
  for (const Run& run : Runs) {
    const Board b = bench::AfterMoves(run.moves);
    randomDepth = run.randomDepth;
    // One search on this thread, and the same split across threads, as the computer's turn runs it.
    RebuildPieceTable(b);
    MoveLine line{};
    std::int16_t score = -32000;
    nodeCount = 0;
    randSeed = 1;
    Search(0, run.depth, score, b, line);
    randSeed = 1;
    SplitSearch(0, run.depth, b, 2);
  }
}
