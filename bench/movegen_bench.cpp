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
#include "rules/validate.h"

namespace {

// Plays moves written as "e2e4" with white at the bottom: file a is column 1, rank 8 is row 1.
// Each move must be legal; the program stops otherwise.
Board AfterMoves(std::string_view moves) {
  SetUpBoard(0);
  Board b = board;
  Side side = 0;
  for (std::size_t i = 0; i + 4 <= moves.size(); i += 5) {
    const std::int16_t x1 = std::int16_t(moves[i] - 'a' + 1);
    const std::int16_t y1 = std::int16_t(9 - (moves[i + 1] - '0'));
    const std::int16_t x2 = std::int16_t(moves[i + 2] - 'a' + 1);
    const std::int16_t y2 = std::int16_t(9 - (moves[i + 3] - '0'));
    std::int16_t result = 0;
    ValidateMove(x1, y1, x2, y2, side, result, b);
    if (result != 1) {
      std::fprintf(stderr, "illegal move %.4s\n", moves.data() + i);
      std::exit(1);
    }
    b[x2][y2] = b[x1][y1];
    b[x1][y1] = 0;
    side = Side(1 - side);
  }
  return b;
}

}  // namespace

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
      {"open game",
       AfterMoves(
           "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d4 e5d4 c3d4 c5b4 b1c3 d7d5 e4d5 f6d5"),
       depth},
      {"closed game",
       AfterMoves(
           "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 b8d7 g1f3 c7c6 f1d3 d5c4 d3c4 b7b5"),
       depth},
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
