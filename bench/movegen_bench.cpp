// Moves per second of the move iterators and the check test: counts the move tree from the start
// and from two middlegame positions, on one thread, making the moves the way the search does. Each
// count runs three times and the fastest run is shown, which steadies the figure on a busy machine.
// Usage: movegen_bench [depth]  (default 5; the start position is counted one ply deeper).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "game/board.h"
#include "movegen/perft.h"
#include "platform/headless/headless.h"
#include "positions.h"

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  headless::Options options;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  humanSide = 0;

  struct Named {
    const char* name;
    Board board;
    int depth;
  };
  SetUpBoard(0);
  const std::vector<Named> positions = {
      {"start", board, depth + 1},
      {"open game", bench::AfterMoves(bench::OpenGame), depth},
      {"closed game", bench::AfterMoves(bench::ClosedGame), depth},
  };

  std::int64_t allMoves = 0;
  double allSeconds = 0;
  for (const Named& p : positions) {
    MoveTreeCount count;
    double seconds = 0;
    for (int run = 0; run < 3; ++run) {
      Board b = p.board;
      RebuildPieceTable(b);
      count = MoveTreeCount{};
      const auto start = std::chrono::steady_clock::now();
      CountMoveTree(0, p.depth, b, count);
      const double runSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (run == 0 || runSeconds < seconds) seconds = runSeconds;
    }
    std::printf("%-12s depth %d: %11lld sequences %11lld moves %7.3f s %7.1f M moves/s\n", p.name,
                p.depth, static_cast<long long>(count.sequences),
                static_cast<long long>(count.moves), seconds, count.moves / seconds / 1e6);
    allMoves += count.moves;
    allSeconds += seconds;
  }
  std::printf("all: %.1f M moves/s\n", allMoves / allSeconds / 1e6);
}
