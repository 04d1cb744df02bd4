// The number of move sequences from the starting position, in both orientations: no castling, no
// en passant, as every chess move generator of these rules must count them.
#include <gtest/gtest.h>

#include "game/board.h"
#include "movegen/perft.h"
#include "platform/headless/headless.h"
#include "support/movetree.h"

namespace {

class MoveTreeTest : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    headless::Options options;
    options.printEvents = false;
    options.stopMode = headless::StopMode::Throw;
    headless::Configure(options);
    humanSide = GetParam();
    SetUpBoard(humanSide);
    RebuildPieceTable(board);
  }
};

TEST_P(MoveTreeTest, CountsTheKnownSequencesFromTheStart) {
  for (int depth = 1; depth <= 5; ++depth) {
    MoveTreeCount count;
    const Board before = board;
    CountMoveTree(0, depth, board, count);
    EXPECT_EQ(count.sequences, StartSequences[depth]) << "depth " << depth;
    EXPECT_EQ(board, before);
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, MoveTreeTest, ::testing::Values(Side{0}, Side{1}));

}  // namespace
