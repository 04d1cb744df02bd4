// The recursive search on one thread: the size of the move tree, the scoring, the thinning of the
// random search with its clamps, the tie-break draws and the move count and search display.
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx/drawboard.h"
#include "rules/validate.h"
#include "search/node.h"

#include "support/movetree.h"
#include "support/searchsetup.h"

using namespace searchsetup;

namespace {

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScreen();
    humanSide = 0;
    treeDisplay = 3;
    randomDepth = 0;
    randSeed = 12345;
  }

  // Searches side on b from a fresh slot; the count is left in nodeCount.
  std::int16_t Run(Side side, std::int16_t depth, const Board& b) {
    RebuildPieceTable(b);
    line = MoveLine{};
    nodeCount = 0;
    std::int16_t score = -32000;
    Search(side, depth, score, b, line);
    return score;
  }

  MoveLine line{};
};

bool Same(const Move& a, const Move& b) {
  return a.fromX == b.fromX && a.fromY == b.fromY && a.toX == b.toX && a.toY == b.toY;
}

TEST_F(SearchTest, CountsTheWholeMoveTreeInBothOrientations) {
#ifdef NDEBUG
  constexpr std::int16_t Deepest = 5;
#else
  constexpr std::int16_t Deepest = 4;
#endif
  for (const Side bottom : {0, 1}) {
    humanSide = bottom;
    const Board start = StartingPosition(bottom);
    for (std::int16_t depth = 1; depth <= Deepest; ++depth) {
      Run(0, depth, start);
      EXPECT_EQ(nodeCount, StartMovesSearched(depth)) << "depth " << depth << ", bottom " << bottom;
    }
    // The search leaves the piece table and its Board as it found them.
    const PieceTable before = pieceTable;
    Run(1, 3, start);
    EXPECT_EQ(0, std::memcmp(&before, &pieceTable, sizeof before));
  }
}

TEST_F(SearchTest, ShowsTheCountAtEveryTenThousandthMove) {
  const Board start = StartingPosition(0);
  headless::ClearEvents();
  Run(0, 4, start);
  const auto& events = headless::Events();
  ASSERT_EQ(events.size(), 40u);
  for (std::size_t k = 0; k < 20; ++k) {
    EXPECT_EQ(events[2 * k], "put 450 160 181 11");
    EXPECT_EQ(events[2 * k + 1], "text 450 160 " + std::to_string((k + 1) * 10000));
  }
}

// Past 2^31 the shown count goes on in 64 bits while nodeCount wraps; with the search shown too.
TEST_F(SearchTest, ShowsTheCountPastTheLargest32BitValue) {
  const Board start = StartingPosition(0);
  for (const std::int16_t display : {3, 1}) {
    treeDisplay = display;
    RebuildPieceTable(start);
    constexpr std::int64_t From = 2147483647 - 2000;
    nodeCount = static_cast<std::int32_t>(From);
    std::int16_t score = -32000;
    headless::ClearEvents();
    Search(0, 3, score, start, line);
    EXPECT_EQ(CountedMoves(), From + 9322) << display;
    EXPECT_EQ(nodeCount, static_cast<std::int32_t>(From + 9322 - (std::int64_t{1} << 32)));
    std::vector<std::string> shown;
    for (const std::string& event : headless::Events()) {
      if (event.starts_with("text 450 160 ")) shown.push_back(event);
    }
    EXPECT_EQ(shown, std::vector<std::string>{"text 450 160 2147490000"}) << display;
  }
}

// Every legal move of side, found square by square with the move validation, scored as the
// captured value (10 for a pawn onto its last row) minus the reply searched one ply less deep.
std::map<std::array<int, 4>, int> ScoredMoves(Side side, std::int16_t depth, const Board& b) {
  std::map<std::array<int, 4>, int> scored;
  Board work = b;
  for (std::int16_t fx = 1; fx <= 8; ++fx) {
    for (std::int16_t fy = 1; fy <= 8; ++fy) {
      const PieceId id = work[fx][fy];
      if (id < 16 * side + 1 || id > 16 * side + 16) continue;
      for (std::int16_t tx = 1; tx <= 8; ++tx) {
        for (std::int16_t ty = 1; ty <= 8; ++ty) {
          std::int16_t result = 0;
          ValidateMove(fx, fy, tx, ty, side, result, work);
          if (result != LegalMove) continue;
          static constexpr int Values[17] = {0,  5,  5,  5,  5,  5,  5,  5, 5,
                                             14, 14, 13, 13, 13, 13, 28, 0};
          const PieceId taken = work[tx][ty];
          int value = taken == 0 ? 0 : Values[taken > 16 ? taken - 16 : taken];
          const int offset = id - 16 * side;
          if (offset <= 8 && ty == 7 * ((side + humanSide) % 2) + 1) value = 10;
          Board after = work;
          after[tx][ty] = id;
          after[fx][fy] = 0;
          int reply = 0;
          if (depth > 1) {
            RebuildPieceTable(after);
            MoveLine scratch{};
            std::int16_t slot = -32000;
            Search(static_cast<Side>(1 - side), static_cast<std::int16_t>(depth - 1), slot, after,
                   scratch);
            reply = slot;
          }
          scored[{fx, fy, tx, ty}] = value - reply;
        }
      }
    }
  }
  return scored;
}

TEST_F(SearchTest, StoresOneOfTheBestScoredMoves) {
  struct Case {
    Board position;
    Side side;
    std::int16_t depth;
  };
  const std::vector<Case> cases = {
      {AfterMoves(OpenGame), 0, 3},
      {AfterMoves(ClosedGame), 0, 3},
      {AfterMoves(OpenGame.substr(0, 74)), 1, 3},
      // A pawn one step from its last row: the step is worth 10, taking the queen there too.
      {Position({{1, 8, 16}, {2, 2, 2}, {1, 1, 31}, {8, 1, 32}}), 0, 1},
  };
  for (const Case& c : cases) {
    const auto scored = ScoredMoves(c.side, c.depth, c.position);
    ASSERT_FALSE(scored.empty());
    int best = -32000;
    for (const auto& [move, value] : scored) best = std::max(best, value);
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
      randSeed = seed;
      EXPECT_EQ(Run(c.side, c.depth, c.position), best);
      const Move& m = line[c.depth];
      const auto found = scored.find({m.fromX, m.fromY, m.toX, m.toY});
      ASSERT_NE(found, scored.end());
      EXPECT_EQ(found->second, best);
    }
  }
}

// Positions without any black piece: black has no reply, so a depth-2 search of white counts
// exactly the white moves that the thinning lets through, and each is worth 32000.
struct Lone {
  const char* name;
  std::vector<Placed> extra;  // beside the white king at (1, 1), which has 3 moves
  double survival;            // the chance of one quiet move of the extra piece
};

Board LonePosition(const Lone& lone) {
  std::vector<Placed> pieces = lone.extra;
  pieces.push_back({1, 1, 16});
  return Position(pieces);
}

TEST_F(SearchTest, ThinsQuietMovesByThePieceKind) {
  const std::vector<Lone> cases = {
      {"king", {}, 0.0},
      {"pawn", {{5, 5, 5}}, 0.1},
      {"rook", {{5, 5, 9}}, 0.3},
      {"knight", {{5, 5, 11}}, 0.3},
      {"bishop", {{5, 4, 13}}, 0.3},
      {"queen", {{5, 5, 15}}, 0.4},
  };
  constexpr int Trials = 10000;
  constexpr int KingMoves = 3;
  for (const Lone& lone : cases) {
    const Board b = LonePosition(lone);
    randomDepth = 0;
    Run(0, 2, b);
    const int pieceMoves = nodeCount - KingMoves;
    randomDepth = 2;
    std::int64_t survivors = 0;
    for (int t = 0; t < Trials; ++t) {
      const std::int16_t score = Run(0, 2, b);
      survivors += nodeCount;
      // A dropped move leaves the slot and the best-line entry alone.
      if (nodeCount == 0) {
        EXPECT_EQ(score, -32000);
        EXPECT_TRUE(Same(line[2], Move{0, 0, 0, 0}));
      } else {
        EXPECT_EQ(score, 32000);
        EXPECT_FALSE(Same(line[2], Move{0, 0, 0, 0}));
      }
    }
    const double mean = static_cast<double>(survivors) / Trials;
    if (pieceMoves == 0) {
      EXPECT_NEAR(mean / KingMoves, 0.1, 0.01) << lone.name;
    } else {
      EXPECT_NEAR((mean - 0.1 * KingMoves) / pieceMoves, lone.survival, 0.02) << lone.name;
    }
  }
}

TEST_F(SearchTest, NeverDropsACaptureAndShowsOnlyCountedMoves) {
  // The white rook can take a black pawn that stands on its last row and has no move.
  const Board b = Position({{1, 1, 16}, {5, 3, 9}, {5, 8, 17}});
  randomDepth = 2;
  for (int t = 0; t < 300; ++t) {
    EXPECT_EQ(Run(0, 2, b), 32005);
    EXPECT_TRUE(Same(line[2], Move{5, 3, 5, 8}));
    EXPECT_GE(nodeCount, 1);
  }
  // Drawn moves: one board drawing each, and none for a dropped move.
  DrawBoard(b);
  const int putsPerBoard = CountEvents("put");
  ASSERT_GT(putsPerBoard, 0);
  treeDisplay = 1;
  for (int t = 0; t < 50; ++t) {
    headless::ClearEvents();
    Run(0, 2, b);
    EXPECT_EQ(CountEvents("put"), putsPerBoard * nodeCount);
  }
}

TEST_F(SearchTest, ClampsTheRepliesOnThePlyAboveTheThinnedOnes) {
  const Board lone = Position({{1, 1, 16}});
  struct Case {
    std::int16_t randomDepth;
    std::int16_t depth;
    std::int16_t score;
  };
  // With random depth 1 nothing is thinned, but the ply of depth 2 takes a reply of -32000 (no
  // move) as -30000; the last ply's replies are 0 and stay so.
  for (const Case& c : {Case{0, 2, 32000}, Case{1, 2, 30000}, Case{0, 1, 0}}) {
    randomDepth = c.randomDepth;
    EXPECT_EQ(Run(0, c.depth, lone), c.score) << c.randomDepth << " " << c.depth;
  }
}

// On the ply just above the thinned ones a reply from -19 to -6 counts as -5 and one below -30000
// as -30000; on the other plies every reply counts as it is.
TEST_F(SearchTest, ClampsAReplyAtBothEndsOfEachRange) {
  randomDepth = 2;
  const Board lone = Position({{1, 1, 16}});
  RebuildPieceTable(lone);
  const search::NodeFrame clamped = search::MakeFrame(0, 3, lone);
  const search::NodeFrame plain = search::MakeFrame(0, 4, lone);
  ASSERT_TRUE(clamped.clamped);
  ASSERT_FALSE(plain.clamped);
  struct Case {
    int reply;
    int counted;
  };
  const Case cases[] = {{-4, -4},         {-5, -5},         {-6, -5},         {-13, -5},
                        {-19, -5},        {-20, -20},       {-29, -29},       {-30000, -30000},
                        {-30001, -30000}, {-32000, -30000}, {-32028, -30000}, {32000, 32000}};
  for (const Case& c : cases) {
    EXPECT_EQ(search::MoveValue(5, c.reply, clamped), 5 - c.counted) << c.reply;
    EXPECT_EQ(search::MoveValue(5, c.reply, plain), 5 - c.reply) << c.reply;
  }
}

TEST_F(SearchTest, BreaksTiesForALaterMoveOnceInFive) {
  // The lone king's three moves are all worth 0: the first is kept unless a later one wins its
  // draw, so they end stored with chances 0.64, 0.16 and 0.2.
  const Board lone = Position({{1, 1, 16}});
  std::map<std::array<int, 4>, int> stored;
  constexpr int Trials = 20000;
  for (int t = 0; t < Trials; ++t) {
    EXPECT_EQ(Run(0, 1, lone), 0);
    ++stored[{line[1].fromX, line[1].fromY, line[1].toX, line[1].toY}];
  }
  ASSERT_EQ(stored.size(), 3u);
  std::vector<double> shares;
  for (const auto& [move, n] : stored) shares.push_back(static_cast<double>(n) / Trials);
  std::sort(shares.begin(), shares.end());
  EXPECT_NEAR(shares[0], 0.16, 0.015);
  EXPECT_NEAR(shares[1], 0.20, 0.015);
  EXPECT_NEAR(shares[2], 0.64, 0.015);
}

// A piece of the split search's work, whose last ply counts its draws rather than drawing them,
// leaves the generator where the plain search leaves it, with the same score and count: with
// thinning, every later draw depends on it. A depth-1 piece keeps its stored move too.
TEST_F(SearchTest, APieceOfWorkDrawsWhatThePlainSearchDraws) {
  struct Case {
    Board position;
    Side side;
    std::int16_t depth;
  };
  const std::vector<Case> cases = {
      {StartingPosition(0), 0, 1},
      {AfterMoves(OpenGame), 0, 3},
      {AfterMoves(ClosedGame), 1, 4},
      // The queen can give check, so that a last-ply node is in check and tests in full; and a
      // root in check on the last ply.
      {AfterMoves("e2e4 f7f6"), 0, 2},
      {AfterMoves("e2e4 f7f6 d1h5"), 1, 1},
  };
  for (const std::int16_t thinned : {0, 2}) {
    randomDepth = thinned;
    for (const Case& c : cases) {
      for (const std::uint32_t seed : {3u, 4u}) {
        SCOPED_TRACE(::testing::Message()
                     << "depth " << c.depth << ", random depth " << thinned << ", seed " << seed);
        randSeed = seed;
        const std::int16_t expected = Run(c.side, c.depth, c.position);
        const std::uint32_t after = randSeed;
        const Move expectedMove = line[c.depth];
        RebuildPieceTable(c.position);
        randSeed = seed;
        MoveLine workLine{};
        std::int16_t score = -32000;
        std::int64_t moves = 0;
        search::SearchWork(c.side, c.depth, score, c.position, workLine, moves);
        EXPECT_EQ(score, expected);
        EXPECT_EQ(moves, nodeCount);
        EXPECT_EQ(randSeed, after);
        if (c.depth == 1) {
          EXPECT_TRUE(Same(workLine[1], expectedMove));
        }
      }
    }
  }
}

TEST_F(SearchTest, StepsThroughTheShownMovesUntilTheKeyA) {
  const Board start = StartingPosition(0);
  treeDisplay = 2;
  // Every shown move waits for a key until a comes; then the rest of the turn runs on.
  StartScreen("x y a");
  RestartSearchDisplay();
  Run(0, 1, start);
  EXPECT_EQ(CountEvents("key"), 3);
  // A new turn stops again: one key, then the script runs out.
  StartScreen("x");
  RestartSearchDisplay();
  EXPECT_THROW(Run(0, 1, start), headless::Stopped);
}

}  // namespace
