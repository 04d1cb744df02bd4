// Whole games of the computer against itself from a few seeds and settings, written down move by
// move in tests/data/search_trace.txt: the move, its score and count, and the final board. Any
// change of what the computer plays changes the trace, and must update the file on purpose: with
// CHESS_TRACE_OUT set to a path, the test writes the trace that it got there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "search/computerturn.h"
#include "support/harness.h"
#include "support/reference.h"
#include "support/searchsetup.h"

using namespace searchsetup;

namespace {

struct Game {
  std::uint32_t seed;
  std::int16_t depth;
  std::int16_t randomDepth;
  std::int16_t display;
  Side bottom;
  int plies;
};

// The squares that a turn changed, as "from-to": the square that it emptied first.
std::string MovePlayed(const Board& before, const Board& after) {
  std::ostringstream from;
  std::ostringstream to;
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      if (before[x][y] == after[x][y]) continue;
      (after[x][y] == 0 ? from : to) << x << y;
    }
  }
  return from.str() + "-" + to.str();
}

// Plays the game and writes it down: one line for the settings, one for each computer move, and
// the final board row by row.
std::string Trace(const Game& g) {
  std::ostringstream trace;
  trace << "game seed " << g.seed << " depth " << g.depth << " random " << g.randomDepth
        << " display " << g.display << " bottom " << g.bottom << "\n";
  humanSide = g.bottom;
  treeDisplay = g.display;
  randomDepth = g.randomDepth;
  StartScreen([&] {
    std::string keys;
    for (int k = 0; k < g.plies; ++k) keys += "a ";
    return keys;
  }());
  Board b = StartingPosition(g.bottom);
  randSeed = g.seed;
  Side side = 0;
  for (int ply = 1; ply <= g.plies; ++ply) {
    RebuildPieceTable(b);
    bool hasMove = false;
    reference::ForEachMove(side, b, [&](PieceId, const Move&) { hasMove = true; });
    if (!hasMove) {
      trace << "no move\n";
      break;
    }
    const Board before = b;
    std::int16_t score = 0;
    ComputerTurn(side, g.depth, b, score);
    headless::ClearEvents();
    trace << "ply " << ply << " " << MovePlayed(before, b) << " score " << score << " count "
          << nodeCount << "\n";
    side = static_cast<Side>(1 - side);
  }
  for (int y = 1; y <= 8; ++y) {
    trace << "board " << y;
    for (int x = 1; x <= 8; ++x) trace << " " << b[x][y];
    trace << "\n";
  }
  return trace.str();
}

TEST(TraceTest, GamesPlayAsWrittenDown) {
  const std::vector<Game> games = {
      {1, 3, 0, 3, 0, 20},  // the split search on every core
      {2, 2, 2, 3, 1, 16},  // with the random search, black at the bottom
      {3, 1, 2, 1, 0, 12},  // the shown search
      {4, 1, 1, 2, 1, 12},  // the stepping display, run on with a at each move
      {5, 1, 2, 3, 0, 80},  // a long game, into the ending
  };
  std::string trace;
  for (const Game& g : games) trace += Trace(g);
  humanSide = 0;
  treeDisplay = 3;
  randomDepth = 0;

  if (const char* out = std::getenv("CHESS_TRACE_OUT")) std::ofstream(out) << trace;
  const std::string expected =
      harness::Slurp(std::string(CHESS_SOURCE_DIR) + "/tests/data/search_trace.txt");
  ASSERT_FALSE(expected.empty()) << "the trace file is missing";
  // Line by line, so that the first change is named.
  std::istringstream got(trace);
  std::istringstream want(expected);
  std::string gotLine;
  std::string wantLine;
  for (int line = 1; std::getline(want, wantLine); ++line) {
    ASSERT_TRUE(std::getline(got, gotLine)) << "the trace ends before line " << line;
    ASSERT_EQ(gotLine, wantLine) << "line " << line;
  }
  EXPECT_FALSE(std::getline(got, gotLine)) << "the trace goes on past the file: " << gotLine;
}

}  // namespace
