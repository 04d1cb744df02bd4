// The game's search held against the plain one of support/reference.h: the recursive search, the
// split search on one thread and on several, and whole computer turns, over positions from games
// of random moves (the start, middlegames, few pieces, pawns about to promote), many seeds and
// every setting of the display and of the random search. Each must give the same score, the same
// stored move, the same count and leave the random generator in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "search/computerturn.h"
#include "search/search.h"
#include "search/split.h"

#include "support/position.h"
#include "support/reference.h"
#include "support/searchsetup.h"

using namespace searchsetup;

// Beside Move, where the comparisons of the test framework find it.
static bool operator==(const Move& a, const Move& b) {
  return a.fromX == b.fromX && a.fromY == b.fromY && a.toX == b.toX && a.toY == b.toY;
}

namespace {

std::string Text(const Move& m) {
  std::ostringstream text;
  text << "(" << m.fromX << "," << m.fromY << ")-(" << m.toX << "," << m.toY << ")";
  return text.str();
}

int PiecesOn(const Board& b) {
  int pieces = 0;
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) pieces += b[x][y] != 0;
  }
  return pieces;
}

// A position to search, with the side to move and the depths that keep it quick.
struct Case {
  std::string name;
  Board board;
  Side side;
  Side bottom;  // humanSide: the side drawn at the bottom
};

// Plays random legal moves from the start with bottom at the bottom until the side to move has
// none, or plies moves are made, or no more than pieces are left. A capture is taken, when there
// is one, with chance capturePercent in 100. A pawn on its last row becomes what the game would
// make of it.
Case RandomGame(std::uint32_t seed, Side bottom, int plies, int pieces, int capturePercent) {
  std::mt19937 random(seed);
  humanSide = bottom;
  Board b = StartingPosition(bottom);
  Side side = 0;
  for (int ply = 0; ply < plies && PiecesOn(b) > pieces; ++ply) {
    RebuildPieceTable(b);
    std::vector<std::pair<PieceId, Move>> moves;
    std::vector<std::pair<PieceId, Move>> captures;
    reference::ForEachMove(side, b, [&](PieceId j, const Move& m) {
      moves.emplace_back(j, m);
      if (b[m.toX][m.toY] != 0) captures.emplace_back(j, m);
    });
    if (moves.empty()) break;
    const bool capture = !captures.empty() && int(random() % 100) < capturePercent;
    const auto& pool = capture ? captures : moves;
    const Move m = pool[random() % pool.size()].second;
    b[m.toX][m.toY] = b[m.fromX][m.fromY];
    b[m.fromX][m.fromY] = 0;
    reference::Promote(side, m.toX, m.toY, b);
    side = static_cast<Side>(1 - side);
  }
  std::ostringstream name;
  name << "seed " << seed << ", " << PiecesOn(b) << " pieces";
  return Case{name.str(), b, side, bottom};
}

// Puts a pawn of each side one step before its last row wherever a column has room for it.
Case WithPawnsAboutToPromote(Case c) {
  humanSide = c.bottom;
  for (const Side side : {Side{0}, Side{1}}) {
    const int lastRow = 7 * ((side + c.bottom) % 2) + 1;
    const int before = lastRow == 1 ? 2 : 7;
    for (int x = 1; x <= 8; ++x) {
      const int k = (x + 3 * side) % 8 + 1;
      const auto pawn = static_cast<PieceId>(16 * side + k);
      bool onBoard = false;
      for (int cx = 1; cx <= 8; ++cx) {
        for (int cy = 1; cy <= 8; ++cy) onBoard = onBoard || c.board[cx][cy] == pawn;
      }
      if (onBoard || c.board[x][before] != 0) continue;
      c.board[x][before] = pawn;
      break;
    }
  }
  c.name.append(", pawns about to promote");
  return c;
}

class ReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScreen();
    treeDisplay = 3;
    randomDepth = 0;
    searchThreads = 0;
  }
  void TearDown() override {
    searchThreads = 0;
    humanSide = 0;
  }

  // The start in both orientations, middlegames, endgames and pawns about to promote. The pieces
  // left set the depth that keeps a case quick.
  static std::vector<Case> Cases() {
    std::vector<Case> cases = {
        Case{"the start", StartingPosition(0), 0, 0},
        Case{"the start, black at the bottom", StartingPosition(1), 0, 1},
    };
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      cases.push_back(RandomGame(seed, Side(seed % 2), 12 + 10 * int(seed), 0, 40));
    }
    for (std::uint32_t seed = 11; seed <= 14; ++seed) {
      cases.push_back(RandomGame(seed, Side(seed % 2), 400, 10 - int(seed % 3) * 2, 80));
    }
    // The queens on the board and both rooks of each side lost: a pawn becomes the second rook.
    cases.push_back(Case{"both rooks lost, pawns about to promote",
                         Position({{5, 8, 16},
                                   {4, 8, 15},
                                   {2, 8, 11},
                                   {7, 8, 12},
                                   {1, 2, 1},
                                   {5, 1, 32},
                                   {4, 1, 31},
                                   {2, 1, 27},
                                   {7, 1, 28},
                                   {8, 7, 17}}),
                         0, 0});
    cases.push_back(WithPawnsAboutToPromote(RandomGame(21, 0, 400, 9, 80)));
    cases.push_back(WithPawnsAboutToPromote(RandomGame(22, 1, 400, 7, 80)));
    return cases;
  }

  static int DepthFor(const Board& b) {
    const int pieces = PiecesOn(b);
#ifdef NDEBUG
    return pieces > 10 ? 3 : pieces > 6 ? 4 : 5;
#else
    return pieces > 10 ? 2 : pieces > 6 ? 3 : 4;
#endif
  }
};

TEST_F(ReferenceTest, SearchMatchesThePlainSearch) {
  for (const Case& c : Cases()) {
    humanSide = c.bottom;
    for (const std::int16_t random : {0, 1, 2, 3}) {
      randomDepth = random;
      // The thinned plies are quick: one ply more where two of them are thinned.
      const int deepest = DepthFor(c.board) + (random >= 2 ? 1 : 0);
      for (int depth = 1; depth <= deepest; ++depth) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
          SCOPED_TRACE(::testing::Message() << c.name << ", depth " << depth << ", random depth "
                                            << random << ", seed " << seed);
          RebuildPieceTable(c.board);
          randSeed = seed * 7919u;
          MoveLine expectedLine{};
          std::int16_t expected = FreshScore;
          std::int64_t moves = 0;
          reference::Search(c.side, depth, expected, c.board, expectedLine, moves);
          const std::uint32_t expectedSeed = randSeed;

          RebuildPieceTable(c.board);
          const PieceTable before = pieceTable;
          randSeed = seed * 7919u;
          MoveLine line{};
          std::int16_t score = FreshScore;
          nodeCount = 0;
          Search(c.side, static_cast<std::int16_t>(depth), score, c.board, line);
          EXPECT_EQ(score, expected);
          EXPECT_EQ(line[depth], expectedLine[depth])
              << Text(line[depth]) << " against " << Text(expectedLine[depth]);
          EXPECT_EQ(nodeCount, moves);
          EXPECT_EQ(randSeed, expectedSeed);
          EXPECT_EQ(0, std::memcmp(&before, &pieceTable, sizeof before));
        }
      }
    }
  }
}

TEST_F(ReferenceTest, SplitSearchMatchesThePlainSplit) {
  for (const Case& c : Cases()) {
    humanSide = c.bottom;
    for (const std::int16_t random : {0, 1, 2, 3}) {
      randomDepth = random;
      // The thinned plies are quick: one ply more where two of them are thinned.
      const int deepest = DepthFor(c.board) + (random >= 2 ? 1 : 0);
      for (int depth = 1; depth <= deepest; ++depth) {
        const std::uint32_t seed = 31u * std::uint32_t(depth) + std::uint32_t(random);
        RebuildPieceTable(c.board);
        randSeed = seed;
        const reference::Result expected = reference::SplitSearch(c.side, depth, c.board);
        const std::uint32_t expectedSeed = randSeed;
        for (const int threads : {1, 3}) {
          SCOPED_TRACE(::testing::Message() << c.name << ", depth " << depth << ", random depth "
                                            << random << ", " << threads << " threads");
          RebuildPieceTable(c.board);
          randSeed = seed;
          const SplitResult result =
              SplitSearch(c.side, static_cast<std::int16_t>(depth), c.board, threads);
          EXPECT_EQ(result.score, expected.score);
          EXPECT_EQ(result.move, expected.move)
              << Text(result.move) << " against " << Text(expected.move);
          EXPECT_EQ(result.moves, expected.moves);
          EXPECT_EQ(randSeed, expectedSeed);
        }
      }
    }
  }
}

// Whole games of computer moves from the cases, each turn played by the game and by the plain
// turn: the same board after it, promotions included, the same score, count and generator.
TEST_F(ReferenceTest, ComputerTurnsMatchThePlainTurns) {
  struct Setting {
    std::int16_t display;
    std::int16_t random;
    int threads;
  };
  const std::vector<Setting> settings = {{3, 0, 1}, {3, 2, 0}, {3, 1, 2}, {1, 0, 1},
                                         {2, 2, 1}, {3, 3, 1}, {0, 1, 1}};
  int promotions = 0;
  for (const Case& c : Cases()) {
    humanSide = c.bottom;
    const int pieces = PiecesOn(c.board);
    for (const Setting& s : settings) {
      // The display draws every move: it is played where the depth is not deepened, a ply
      // shallower.
      if (s.display < 3 && pieces <= 11) continue;
      // The turn deepens the search when few pieces are left and adds the random depth.
      const int depth = std::max(1, DepthFor(c.board) -
                                        (pieces <= 6    ? 2
                                         : pieces <= 11 ? 1
                                                        : 0) -
                                        s.random - (s.display < 3 ? 1 : 0));
      treeDisplay = s.display;
      randomDepth = s.random;
      searchThreads = s.threads;
      const int plies = 4;
      // Each turn in the stepping display waits for a key at its first move, then runs on.
      StartScreen([&] {
        std::string keys;
        for (int k = 0; k < plies; ++k) keys += "a ";
        return keys;
      }());
      Board ours = c.board;
      Board theirs = c.board;
      Side side = c.side;
      randSeed = 1000u + std::uint32_t(s.random) * 17u;
      for (int ply = 0; ply < plies; ++ply) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << ", display " << s.display << ", random depth " << s.random
                     << ", threads " << s.threads << ", ply " << ply);
        // A side without a move would wait for a key: the game ends there.
        RebuildPieceTable(ours);
        bool hasMove = false;
        reference::ForEachMove(side, ours, [&](PieceId, const Move&) { hasMove = true; });
        if (!hasMove) break;

        const PieceTable before = pieceTable;
        const std::uint32_t seed = randSeed;
        const std::int16_t expected = reference::ComputerTurn(side, depth, theirs);
        const std::int32_t expectedCount = nodeCount;
        const std::uint32_t expectedSeed = randSeed;
        randSeed = seed;
        std::int16_t score = 0;
        ComputerTurn(side, static_cast<std::int16_t>(depth), ours, score);
        ASSERT_EQ(ours, theirs);
        EXPECT_EQ(score, expected);
        EXPECT_EQ(nodeCount, expectedCount);
        ASSERT_EQ(randSeed, expectedSeed);
        // A promoted pawn brings back a piece that was not on the board.
        for (int x = 1; x <= 8; ++x) {
          for (int y = 1; y <= 8; ++y) {
            if (ours[x][y] != 0 && before[ours[x][y]].x == 9) ++promotions;
          }
        }
        side = static_cast<Side>(1 - side);
      }
    }
  }
  // The games did promote pawns.
  EXPECT_GT(promotions, 0);
}

}  // namespace
