// The computer's turn: the probe, the depth by piece count, the move played with its promotion,
// the no-move message, the texts of the count and the time, and the search on several threads,
// which plays the same game on any number of them or where the platform runs its pieces of work.
#include "search/computerturn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "search/search.h"
#include "search/split.h"
#include "support/movetree.h"
#include "support/searchsetup.h"

using namespace searchsetup;

namespace {

// A platform's place for the pieces of work, as the browser page's pool is: here they run on this
// thread from the last to the first, and the count goes on after each.
void RunBackwards(std::span<search::Work> works,
                  const std::function<void(std::int64_t)>& progress) {
  std::int64_t moves = 0;
  for (auto work = works.rbegin(); work != works.rend(); ++work) {
    search::RunPieceOfWork(*work);
    moves += work->moves;
    progress(moves);
  }
}

class ComputerTurnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScreen();
    humanSide = 0;
    treeDisplay = 3;
    randomDepth = 0;
    searchThreads = 0;
    randSeed = 99;
  }
  void TearDown() override {
    searchThreads = 0;
    search::pieceRunner = nullptr;
  }

  // The count of a plain search of side on b.
  static std::int32_t TreeSize(Side side, std::int16_t depth, const Board& b) {
    RebuildPieceTable(b);
    MoveLine line{};
    std::int16_t score = -32000;
    nodeCount = 0;
    Search(side, depth, score, b, line);
    return nodeCount;
  }
};

// A computer move from the start at depth on one thread, on two and on every core: the moves
// examined are the whole tree, the score is the plain search's, one move is played, and the count
// is shown while it runs and in full at the end.
void PlaysOneMoveAfterTheWholeTree(std::int16_t depth) {
  SCOPED_TRACE(::testing::Message() << "depth " << depth);
  const std::int64_t moves = StartMovesSearched(depth);
  // The root score of the plain search on this thread, where the tree is small enough.
  std::int16_t expectedScore = 0;
  if (depth <= 4) {
    const Board start = StartingPosition(0);
    RebuildPieceTable(start);
    MoveLine line{};
    expectedScore = -32000;
    Search(0, depth, expectedScore, start, line);
  }
  for (const int threads : {1, 2, 0}) {
    searchThreads = threads;
    Board b = StartingPosition(0);
    const Board before = b;
    std::int16_t score = 0;
    headless::ClearEvents();
    ComputerTurn(0, depth, b, score);
    EXPECT_EQ(nodeCount, moves) << "threads " << threads;
    if (depth > 4 && threads == 1) expectedScore = score;
    EXPECT_EQ(score, expectedScore);
    int changed = 0;
    for (int x = 1; x <= 8; ++x) {
      for (int y = 1; y <= 8; ++y) changed += b[x][y] != before[x][y];
    }
    EXPECT_EQ(changed, 2);
    // The count while it runs, at every multiple of 10000 in order, then in full.
    const auto& events = headless::Events();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events.front(), "text 450 150 projitejch tahu:");
    const std::size_t n = events.size();
    std::size_t shown = 0;
    for (std::size_t k = 0; k + 5 < n; ++k) {
      if (events[k].starts_with("text 450 160 ")) {
        EXPECT_EQ(events[k], "text 450 160 " + std::to_string(++shown * 10000));
      }
    }
    EXPECT_EQ(shown, static_cast<std::size_t>(moves / 10000));
    EXPECT_EQ(events[n - 5], "put 450 160 181 11");
    EXPECT_EQ(events[n - 4], "put 450 130 181 11");
    EXPECT_EQ(events[n - 3], "text 450 160 " + std::to_string(moves));
    EXPECT_EQ(events[n - 2], "text 450 120 trvalo to (milisec)");
    EXPECT_TRUE(events[n - 1].starts_with("text 450 130 "));
  }
}

TEST_F(ComputerTurnTest, CountsTheWholeTreeAndPlaysOneMove) {
  PlaysOneMoveAfterTheWholeTree(3);
  PlaysOneMoveAfterTheWholeTree(4);
#ifdef NDEBUG
  PlaysOneMoveAfterTheWholeTree(5);
#endif
}

// A suite whose name ends in Long holds a test that takes most of a whole run; its tests carry the
// label long, which the sanitizer run leaves out.
using ComputerTurnLong = ComputerTurnTest;

TEST_F(ComputerTurnLong, CountsTheWholeTreeOfDepthSixAndPlaysOneMove) {
#ifndef NDEBUG
  GTEST_SKIP() << "too slow without optimisation";
#endif
  PlaysOneMoveAfterTheWholeTree(6);
}

TEST_F(ComputerTurnTest, ProbeOnlySearchesOnePly) {
  // Twelve pieces or fewer would deepen a computer move; the probe stays at one ply.
  const Board few = Position({{5, 8, 16}, {5, 1, 32}, {1, 7, 1}, {8, 2, 24}});
  // Black stalemated in the corner: no move for black, and not in check.
  const Board stalemate = Position({{1, 1, 32}, {2, 3, 15}, {5, 5, 16}});
  struct Case {
    Board position;
    Side side;
    std::int16_t score;
  };
  for (const Case& c :
       {Case{StartingPosition(0), 0, 0}, Case{few, 0, 0}, Case{stalemate, 1, -32000}}) {
    const std::int32_t expected = TreeSize(c.side, 1, c.position);
    Board b = c.position;
    headless::ClearEvents();
    std::int16_t score = 20000;
    ComputerTurn(c.side, 1, b, score);
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(nodeCount, expected);
    EXPECT_TRUE(headless::Events().empty());
    EXPECT_EQ(b, c.position);
  }
}

TEST_F(ComputerTurnTest, DeepensTheSearchWhenFewPiecesAreLeft) {
  // Kings on their squares and pawns that have not met: count by count, one or two plies more.
  const std::vector<Placed> pieces = {{5, 8, 16}, {5, 1, 32}, {1, 7, 1},  {2, 7, 2},
                                      {3, 7, 3},  {4, 7, 4},  {1, 2, 17}, {2, 2, 18},
                                      {3, 2, 19}, {4, 2, 20}, {8, 7, 8},  {8, 2, 24}};
  struct Case {
    int pieces;
    std::int16_t depthAdded;
  };
  for (const Case& c : {Case{12, 0}, Case{11, 1}, Case{7, 1}, Case{6, 2}}) {
    Board b = Position({pieces.begin(), pieces.begin() + c.pieces});
    const std::int32_t expected = TreeSize(0, static_cast<std::int16_t>(1 + c.depthAdded), b);
    std::int16_t score = 0;
    ComputerTurn(0, 1, b, score);
    EXPECT_EQ(nodeCount, expected) << c.pieces << " pieces";
  }
}

TEST_F(ComputerTurnTest, HoldsTheDepthFromOneToTwenty) {
  // A depth of 0 with no random search, or a random depth below 0, still searches one ply.
  for (const std::int16_t random : {0, -5}) {
    randomDepth = random;
    Board b = StartingPosition(0);
    std::int16_t score = 0;
    ComputerTurn(0, 0, b, score);
    EXPECT_EQ(nodeCount, 20);
  }
}

TEST_F(ComputerTurnTest, PromotesToTheLastLostPieceOfTheList) {
  // White's pawn on (1, 2) before row 1. Black's pawn and rook of that corner are gone, so the
  // pawn can step onto (1, 1) or take the knight on (2, 1); both are worth 10, nothing else more.
  struct Case {
    std::vector<PieceId> lost;  // white pieces gone besides the pawn's own start
    bool blocked;               // a black piece on (1, 1): the pawn can only take the knight
    PieceId becomes;
  };
  // Within each kind the second piece wins over the first when both are lost.
  const std::vector<Case> cases = {
      {{}, false, 1},          {{9}, false, 9},          {{9, 15}, false, 15},
      {{11, 13}, false, 13},   {{12, 10}, true, 10},     {{}, true, 1},
      {{9, 10}, false, 10},    {{10, 9}, true, 10},      {{11, 12}, false, 12},
      {{12}, false, 12},       {{13, 14}, true, 14},     {{14, 11}, false, 14},
      {{9, 10, 15}, true, 15}, {{11, 12, 13}, false, 13}};
  for (const Case& c : cases) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      randSeed = seed;
      Board b = StartingPosition(0);
      b[1][7] = 0;
      b[1][2] = 1;
      b[1][1] = c.blocked ? 29 : 0;  // the black bishop stands in for the rook
      if (c.blocked) b[6][1] = 0;
      for (int x = 1; x <= 8; ++x) {
        for (int y = 1; y <= 8; ++y) {
          for (const PieceId id : c.lost) {
            if (b[x][y] == id) b[x][y] = 0;
          }
        }
      }
      std::int16_t score = 0;
      ComputerTurn(0, 1, b, score);
      EXPECT_EQ(score, 10);
      EXPECT_EQ(b[1][2], 0);
      const bool took = b[1][1] == (c.blocked ? 29 : 0);
      const int x = took ? 2 : 1;
      EXPECT_TRUE(took || !c.blocked);
      EXPECT_EQ(b[x][1], c.becomes) << "seed " << seed;
    }
  }
}

TEST_F(ComputerTurnTest, SaysSoWhenItHasNoMove) {
  // Stalemate: the message in green, and a key; mate: nothing. The board stays as it was.
  const Board stalemate = Position({{1, 1, 32}, {2, 3, 15}, {5, 5, 16}});
  const Board mate = Position({{1, 1, 32}, {2, 2, 15}, {3, 3, 16}});
  for (const bool stale : {true, false}) {
    StartScreen("x");
    Board b = stale ? stalemate : mate;
    std::int16_t score = 0;
    ComputerTurn(1, 2, b, score);
    EXPECT_EQ(score, -32000);
    EXPECT_EQ(b, stale ? stalemate : mate);
    const std::string message =
        "text 20 80 Budto si mi dal na prdel nebo je to remiza nebo v tom mam chybu";
    EXPECT_EQ(CountEvents(message), stale ? 1 : 0);
    EXPECT_EQ(CountEvents("color 2"), stale ? 1 : 0);
    EXPECT_EQ(CountEvents("key"), stale ? 1 : 0);
  }
}

// A game of computer moves from a seed, as the boards after each move.
std::vector<Board> PlayGame(std::uint32_t seed, std::int16_t depth, int plies) {
  randSeed = seed;
  Board b = AfterMoves(OpenGame);
  std::vector<Board> boards;
  for (int ply = 0; ply < plies; ++ply) {
    std::int16_t score = 0;
    ComputerTurn(static_cast<Side>(ply % 2), depth, b, score);
    boards.push_back(b);
    boards.back()[0][0] = score;  // the ring cell carries the score into the comparison
  }
  return boards;
}

// On one thread the split search runs its work on the calling thread, whose piece table it leaves
// as it found it, with the result of the threaded run.
TEST_F(ComputerTurnTest, SplitSearchOnOneThreadLeavesThePieceTable) {
  const Board start = AfterMoves("e2e4 e7e5 g1f3 b8c6");
  std::vector<SplitResult> results;
  for (const int threads : {1, 3}) {
    RebuildPieceTable(start);
    const PieceTable before = pieceTable;
    randSeed = 7;
    results.push_back(SplitSearch(0, 4, start, threads));
    EXPECT_EQ(0, std::memcmp(&before, &pieceTable, sizeof before)) << threads << " threads";
  }
  EXPECT_EQ(results[0].moves, results[1].moves);
  EXPECT_EQ(results[0].score, results[1].score);
  EXPECT_EQ(0, std::memcmp(&results[0].move, &results[1].move, sizeof(Move)));
}

// The texts of the count shown in the message column while a search runs.
std::vector<std::string> ShownCounts() {
  std::vector<std::string> shown;
  for (const std::string& event : headless::Events()) {
    if (event.starts_with("text 450 160 ")) shown.push_back(event.substr(13));
  }
  return shown;
}

// A search whose count ends exactly on a multiple of the interval shows that last multiple too,
// as the plain search does, on any number of threads and where the platform runs the work.
TEST_F(ComputerTurnTest, SplitSearchShowsALastCountOnAMultipleOfTheInterval) {
  const Board b = AfterMoves(
      "g1f3 d7d5 b1a3 g8f6 b2b4 b8c6 c2c4 d5c4 d2d4 c6b4 h2h4 d8d5 a3c4 d5h5 c1g5 f6g8 f3e5 b4a6");
  const std::vector<std::string> expected = {"10000", "20000", "30000", "40000", "50000"};
  headless::ClearEvents();
  EXPECT_EQ(TreeSize(0, 3, b), 50000);
  EXPECT_EQ(ShownCounts(), expected) << "the plain search";
  for (const int threads : {1, 2, 0}) {
    for (const bool platform : {false, true}) {
      search::pieceRunner = platform ? RunBackwards : nullptr;
      RebuildPieceTable(b);
      headless::ClearEvents();
      EXPECT_EQ(SplitSearch(0, 3, b, threads).moves, 50000);
      EXPECT_EQ(ShownCounts(), expected) << threads << " threads, platform " << platform;
    }
  }
}

// The seed of each piece of work comes from the generator's state by a fixed rule, which a game
// replayed from its seed depends on; the generator steps on once.
TEST_F(ComputerTurnTest, DrawsTheSeedOfAPieceOfWorkByAFixedRule) {
  struct Case {
    std::uint32_t state;
    std::uint32_t seed;
    std::uint32_t stateAfter;
  };
  for (const Case& c :
       {Case{0x00000000u, 0x514e28b7u, 0x00000001u}, Case{0x00000001u, 0x6024d07au, 0x08088406u},
        Case{0x00003039u, 0x5db24c55u, 0x62a6551eu}, Case{0x80000000u, 0x8b7f7a6au, 0x80000001u},
        Case{0xffffffffu, 0x1737f667u, 0xf7f77bfcu}}) {
    randSeed = c.state;
    EXPECT_EQ(search::DrawSeed(), c.seed) << c.state;
    EXPECT_EQ(randSeed, c.stateAfter) << c.state;
  }
}

TEST_F(ComputerTurnTest, ReplaysAGameFromItsSeedOnAnyNumberOfThreads) {
  struct Case {
    std::int16_t randomDepth;
    std::int16_t depth;
  };
  for (const Case& c : {Case{0, 3}, Case{2, 2}, Case{3, 1}}) {
    randomDepth = c.randomDepth;
    for (const std::uint32_t seed : {5u, 6u}) {
      searchThreads = 1;
      const std::vector<Board> one = PlayGame(seed, c.depth, 4);
      for (const int threads : {1, 2, 0}) {
        searchThreads = threads;
        EXPECT_EQ(PlayGame(seed, c.depth, 4), one) << "threads " << threads;
      }
      search::pieceRunner = RunBackwards;
      EXPECT_EQ(PlayGame(seed, c.depth, 4), one) << "the pieces run by the platform";
      search::pieceRunner = nullptr;
    }
  }
  // Another seed plays another game.
  randomDepth = 2;
  EXPECT_NE(PlayGame(5, 2, 6), PlayGame(6, 2, 6));
}

}  // namespace
