// The run from which the build takes the profile of the game's code: a fixed set of silent
// searches, as the computer's turns and the benchmark make them, on a copy of the code that counts
// how often each branch is taken. The optimised build then lays out and inlines the search by
// those counts. The moves do not matter here, only that the common paths are run.
#include <cstdint>
#include <string_view>

#include "game/board.h"
#include "gfx/images.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/split.h"

namespace {

// Plays moves written as "e2e4" with white at the bottom: file a is column 1, rank 8 is row 1.
Board AfterMoves(std::string_view moves) {
  SetUpBoard(0);
  Board b = board;
  for (std::size_t i = 0; i + 4 <= moves.size(); i += 5) {
    const int x1 = moves[i] - 'a' + 1, y1 = 9 - (moves[i + 1] - '0');
    const int x2 = moves[i + 2] - 'a' + 1, y2 = 9 - (moves[i + 3] - '0');
    b[x2][y2] = b[x1][y1];
    b[x1][y1] = 0;
  }
  return b;
}

}  // namespace

int main() {
  headless::Options options;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  GetMem(blankImage, ImageSize(0, 0, 180, 10));
  GetImage(0, 0, 180, 10, blankImage);
  humanSide = 0;
  treeDisplay = 3;

  struct Run {
    std::string_view moves;
    std::int16_t depth;
    std::int16_t randomDepth;
  };
  constexpr Run Runs[] = {
      {"", 5, 0},
      {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d4 e5d4 c3d4 c5b4 b1c3 d7d5 e4d5 f6d5", 4, 0},
      {"d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 b8d7 g1f3 c7c6 f1d3 d5c4 d3c4 b7b5", 4, 0},
      {"e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 g8f6 g1f3 c8f5 f1c4 e7e6 c1d2 c7c6 d1e2 f8b4", 5, 2},
  };
  for (const Run& run : Runs) {
    const Board b = AfterMoves(run.moves);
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
