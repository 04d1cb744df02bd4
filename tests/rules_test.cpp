// The check test and the move validation on small positions: the cases the rules single out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/board.h"
#include "rules/check.h"
#include "rules/check_hint.h"
#include "rules/validate.h"
#include "support/next_move.h"
#include "support/position.h"

namespace {

// Compares two piece tables square by square through x and y, which spares Square an equality
// operator. The three-iterator form of std::equal walks the length of a, so b must hold at least
// as many entries; both being a PieceTable gives that.
bool SameTable(const PieceTable& a, const PieceTable& b) {
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](Square p, Square q) { return p.x == q.x && p.y == q.y; });
}

// Guards the global humanSide, which the tests below overwrite. The framework runs SetUp and
// TearDown around each test, also when an assertion in it fails, so the orientation of the last
// case does not leak into a later test. The global board and pieceTable are not restored: a test
// here lays out its own position with SetPosition before it reads them.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override { savedHumanSide_ = humanSide; }
  void TearDown() override { humanSide = savedHumanSide_; }

 private:
  std::int16_t savedHumanSide_ = 0;
};

// One question to the check test: with this position and this move, is the king of side attacked
// afterwards? The rows are written as x, y, piece number, and y 8 is the row at the bottom of the
// board.
struct CheckCase {
  const char* name;
  // Becomes humanSide and so decides which way the pawns attack. With 1, white pawns move toward
  // higher y: the one on (4,4) attacks a black king on (5,5), while the one on (4,6) does not.
  Side bottomSide;
  // A king may be left out, which stands for one that has been taken; the expected answer is 0
  // when the king of side is the absent one.
  std::vector<Placed> pieces;
  // The side whose king is examined, 0 for white and 1 for black. In the rows that move a piece,
  // it is also the side that moves.
  Side side;
  PieceId piece;  // 0: the present position
  // The target square counts only when piece is not 0. The 9, 9 in the other rows is a filler that
  // the test replaces before the call.
  std::int16_t toX;
  std::int16_t toY;
  // The expected answer, 1 for attacked and 0 for not. For example, bishop 13 going from (3,3) to
  // (5,5) lands between the rook on (5,3) and the king on (5,8), giving 0; going to (4,4) it
  // leaves the column open, giving 1.
  std::int16_t attacked;
};

// White king 16, black king 32; black rooks 25, 26, knights 27, 28, bishops 29 (light), 30 (dark),
// queen 31; black pawns 17 to 24.
const CheckCase checkCases[] = {
    {"rook gives check", 0, {{5, 8, 16}, {5, 3, 25}, {1, 1, 32}}, 0, 0, 9, 9, 1},
    {"taking the only checker clears the check",
     0,
     {{5, 8, 16}, {5, 3, 25}, {1, 3, 9}, {1, 1, 32}},
     0,
     9,
     5,
     3,
     0},
    {"blocking the check", 0, {{5, 8, 16}, {5, 3, 25}, {3, 3, 13}, {1, 1, 32}}, 0, 13, 5, 5, 0},
    {"a move beside the line leaves the check",
     0,
     {{5, 8, 16}, {5, 3, 25}, {3, 3, 13}, {1, 1, 32}},
     0,
     13,
     4,
     4,
     1},
    {"king steps next to the enemy king", 0, {{5, 5, 16}, {5, 3, 32}}, 0, 16, 5, 4, 1},
    {"king steps away from the enemy king", 0, {{5, 5, 16}, {5, 3, 32}}, 0, 16, 4, 6, 0},
    {"leaving a rook's pin", 0, {{5, 8, 16}, {5, 6, 11}, {5, 1, 25}, {1, 1, 32}}, 0, 11, 6, 4, 1},
    {"leaving a bishop's pin", 0, {{8, 8, 16}, {6, 6, 11}, {4, 4, 29}, {1, 8, 32}}, 0, 11, 7, 4, 1},
    {"leaving a queen's pin on the row",
     0,
     {{1, 5, 16}, {4, 5, 15}, {8, 5, 31}, {8, 1, 32}},
     0,
     15,
     4,
     4,
     1},
    {"moving along a queen's pin",
     0,
     {{1, 5, 16}, {4, 5, 15}, {8, 5, 31}, {8, 1, 32}},
     0,
     15,
     7,
     5,
     0},
    {"leaving a queen's diagonal pin",
     0,
     {{1, 1, 16}, {3, 3, 9}, {6, 6, 31}, {8, 1, 32}},
     0,
     9,
     3,
     5,
     1},
    {"a piece in between blocks the rook",
     0,
     {{5, 8, 16}, {5, 6, 11}, {5, 4, 1}, {5, 1, 25}, {1, 1, 32}},
     0,
     11,
     6,
     4,
     0},
    // The pawns move by the orientation: with black at the bottom, white pawns move down.
    {"black king at the bottom, white pawn above left",
     1,
     {{5, 5, 32}, {4, 4, 1}, {1, 8, 16}},
     1,
     0,
     9,
     9,
     1},
    {"black king at the bottom, white pawn above right",
     1,
     {{5, 5, 32}, {6, 4, 1}, {1, 8, 16}},
     1,
     0,
     9,
     9,
     1},
    {"black king at the bottom, white pawn below",
     1,
     {{5, 5, 32}, {4, 6, 1}, {1, 8, 16}},
     1,
     0,
     9,
     9,
     0},
    {"white king at the top, black pawn below",
     1,
     {{5, 5, 16}, {4, 6, 17}, {1, 8, 32}},
     0,
     0,
     9,
     9,
     1},
    {"white king at the top, black pawn below right",
     1,
     {{5, 5, 16}, {6, 6, 17}, {1, 8, 32}},
     0,
     0,
     9,
     9,
     1},
    {"white king at the top, black pawn above",
     1,
     {{5, 5, 16}, {4, 4, 17}, {1, 8, 32}},
     0,
     0,
     9,
     9,
     0},
    {"white king at the bottom, black pawn above",
     0,
     {{5, 5, 16}, {6, 4, 17}, {1, 8, 32}},
     0,
     0,
     9,
     9,
     1},
    {"king on the edge reads the border for pawns",
     0,
     {{1, 1, 16}, {2, 2, 17}, {8, 8, 32}},
     0,
     0,
     9,
     9,
     0},
    {"king in the corner, knight on a knight square",
     0,
     {{1, 1, 16}, {2, 3, 27}, {8, 8, 32}},
     0,
     0,
     9,
     9,
     1},
    {"king in the corner, the other knight square",
     0,
     {{1, 1, 16}, {3, 2, 28}, {8, 8, 32}},
     0,
     0,
     9,
     9,
     1},
    {"king in the corner, knight near but not attacking",
     0,
     {{1, 1, 16}, {3, 3, 27}, {8, 8, 32}},
     0,
     0,
     9,
     9,
     0},
    {"king on the corner square (8, 8), knight off the board",
     0,
     {{8, 8, 16}, {1, 1, 32}},
     0,
     0,
     9,
     9,
     0},
    // A bishop counts by the colour of the square it stands on, not by its number.
    {"bishop of the light squares on a dark square",
     0,
     {{8, 1, 16}, {4, 5, 29}, {1, 8, 32}},
     0,
     0,
     9,
     9,
     1},
    {"bishop of the dark squares on a light square",
     0,
     {{8, 8, 16}, {2, 2, 30}, {1, 8, 32}},
     0,
     0,
     9,
     9,
     1},
    {"both bishops on the king's colour, the second attacks",
     0,
     {{4, 4, 16}, {6, 6, 29}, {5, 5, 1}, {1, 7, 30}, {2, 6, 2}, {8, 1, 32}},
     0,
     2,
     2,
     5,
     1},
    {"both bishops on the king's colour, both blocked",
     0,
     {{4, 4, 16}, {6, 6, 29}, {5, 5, 1}, {1, 7, 30}, {2, 6, 2}, {8, 1, 32}},
     0,
     0,
     9,
     9,
     0},
    {"both bishops on the king's colour, the first attacks",
     0,
     {{4, 4, 16}, {6, 6, 29}, {5, 5, 1}, {1, 7, 30}, {2, 6, 2}, {8, 1, 32}},
     0,
     1,
     5,
     6,
     1},
    {"queen on a diagonal", 0, {{8, 8, 16}, {3, 3, 31}, {1, 8, 32}}, 0, 0, 9, 9, 1},
    {"queen on a column", 0, {{8, 8, 16}, {8, 2, 31}, {1, 6, 32}}, 0, 0, 9, 9, 1},
    // A king that has been taken: nothing attacks it, and a taken enemy king attacks nothing.
    {"side without its king", 0, {{5, 5, 25}, {5, 1, 32}}, 0, 0, 9, 9, 0},
    {"enemy king taken, own king by the corner", 0, {{8, 8, 16}}, 0, 0, 9, 9, 0},
    {"both kings taken", 0, {{4, 4, 29}, {5, 5, 13}}, 1, 0, 9, 9, 0},
    {"own king taken, a move of another piece",
     0,
     {{3, 3, 9}, {5, 1, 32}, {5, 5, 31}},
     0,
     9,
     3,
     6,
     0},
};

// Puts each position to CheckAfterMove and to its hinted form, and to KingAttacked where there is
// no move, and holds them all to the same expected value. A new row therefore tests every one of
// these routes that applies to it.
TEST_F(RulesTest, CheckAfterMoveCases) {
  for (const CheckCase& c : checkCases) {
    // All rows share one loop and EXPECT does not stop it, so the name is what tells which row a
    // failure belongs to.
    SCOPED_TRACE(c.name);
    // Has to be set before the check routines run, because the direction of the pawns follows from
    // it.
    humanSide = c.bottomSide;
    SetPosition(c.pieces);
    // The move is only tried, never played: the copies taken here and of the table show that the
    // call leaves both globals as it found them.
    const Board before = board;
    const PieceTable tableBefore = pieceTable;
    // 7 is neither of the two answers, so a routine that returned without writing its result would
    // fail the comparison instead of passing by luck.
    std::int16_t attacked = 7;
    // Without a move, the target passed is whatever square the table holds for entry 0, not the
    // numbers in the row.
    const std::int16_t toX = c.piece == 0 ? pieceTable[0].x : c.toX;
    const std::int16_t toY = c.piece == 0 ? pieceTable[0].y : c.toY;
    CheckAfterMove(c.side, attacked, board, c.piece, toX, toY);
    EXPECT_EQ(attacked, c.attacked);
    EXPECT_EQ(board, before);
    EXPECT_TRUE(SameTable(pieceTable, tableBefore));

    std::int16_t hinted = 7;
    // The hint is built from the position before the move, for the side whose king is examined,
    // and must still lead to the right answer for the position after it. The discovered attacks
    // test this: pawn 2 leaving (2,6) opens the diagonal from bishop 30 on (1,7) to the king on
    // (4,4).
    CheckAfterMoveHinted(c.side, hinted, board, c.piece, toX, toY, MakeCheckHint(c.side, board));
    EXPECT_EQ(hinted, c.attacked);
    // KingAttacked takes no move and judges the board as it stands, so it can only be compared in
    // the rows that have none.
    if (c.piece == 0) {
      std::int16_t scanned = 7;
      KingAttacked(c.side, scanned, board);
      EXPECT_EQ(scanned, c.attacked);
    }
  }
}

// A piece moved onto its own square is lifted off the board for the test; the king stays where
// the table has it.
TEST_F(RulesTest, CheckAfterMoveOntoTheOwnSquare) {
  humanSide = 0;
  SetPosition({{5, 8, 16}, {5, 6, 11}, {5, 1, 25}, {1, 1, 32}});
  const Board before = board;
  std::int16_t attacked = 7;
  // Knight 11 stands on (5,6) between the rook on (5,1) and the king on (5,8). Once it is lifted,
  // the column is open and the answer is 1.
  CheckAfterMove(0, attacked, board, 11, 5, 6);
  EXPECT_EQ(attacked, 1);
  // Here the knight keeps its place and goes on shielding the king. The variable still holds 1
  // from the call before, so the expected 0 also shows that this call wrote its answer.
  CheckAfterMove(0, attacked, board, 16, 5, 8);
  EXPECT_EQ(attacked, 0);
  EXPECT_EQ(board, before);
}

// One move put to the full validation. Unlike in CheckCase, no piece number is given: the moving
// piece is the one standing on the from square.
struct ValidateCase {
  const char* name;
  Side bottomSide;
  std::vector<Placed> pieces;
  Side side;
  // Squares run from 1 to 8. Four zeros make the empty move, for which 2 is expected when the king
  // is in check and 0 when it is not.
  std::int16_t fromX, fromY, toX, toY;
  // 1 is a move that may be played, 0 one that the rules of movement refuse, and 2 one that leaves
  // the own king attacked. When both objections apply, 2 is usually expected, as for the rook
  // going from (1,7) to (2,5) while its king is in check; a checked king chosen twice gives 0.
  std::int16_t result;
};

// Black numbers are the white ones plus 16, so 4 is a white pawn and 20 a black one; 9 is a white
// rook, 11 a knight, 14 a bishop, 15 the queen. Several rows come in pairs that differ in one
// detail: rook 9 on (1,8) may take the piece on (1,4), giving 1, but may not go on to (1,3),
// giving 0.
const ValidateCase validateCases[] = {
    {"pawn single step", 0, {{5, 7, 5}, {5, 8, 16}, {5, 1, 32}}, 0, 5, 7, 5, 6, 1},
    {"pawn double step", 0, {{5, 7, 5}, {5, 8, 16}, {5, 1, 32}}, 0, 5, 7, 5, 5, 1},
    {"pawn double step over a piece",
     0,
     {{5, 7, 5}, {5, 6, 27}, {5, 8, 16}, {5, 1, 32}},
     0,
     5,
     7,
     5,
     5,
     0},
    {"pawn double step onto a piece",
     0,
     {{5, 7, 5}, {5, 5, 27}, {1, 8, 16}, {1, 1, 32}},
     0,
     5,
     7,
     5,
     5,
     0},
    {"pawn double step off its starting row",
     0,
     {{5, 6, 5}, {1, 8, 16}, {1, 1, 32}},
     0,
     5,
     6,
     5,
     4,
     0},
    {"pawn takes straight ahead",
     0,
     {{5, 7, 5}, {5, 6, 27}, {1, 8, 16}, {1, 1, 32}},
     0,
     5,
     7,
     5,
     6,
     0},
    {"pawn diagonal onto an empty square",
     0,
     {{5, 7, 5}, {1, 8, 16}, {1, 1, 32}},
     0,
     5,
     7,
     6,
     6,
     0},
    {"pawn takes diagonally", 0, {{5, 7, 5}, {6, 6, 27}, {1, 8, 16}, {1, 1, 32}}, 0, 5, 7, 6, 6, 1},
    {"pawn backwards", 0, {{5, 6, 5}, {1, 8, 16}, {1, 1, 32}}, 0, 5, 6, 5, 7, 0},
    {"white pawn at the top steps down", 1, {{4, 2, 4}, {8, 8, 16}, {1, 8, 32}}, 0, 4, 2, 4, 3, 1},
    {"white pawn at the top double-steps down",
     1,
     {{4, 2, 4}, {8, 8, 16}, {1, 8, 32}},
     0,
     4,
     2,
     4,
     4,
     1},
    {"black pawn at the bottom steps up",
     1,
     {{4, 7, 20}, {8, 8, 16}, {1, 8, 32}},
     1,
     4,
     7,
     4,
     6,
     1},
    {"black pawn at the bottom double-steps up",
     1,
     {{4, 7, 20}, {8, 8, 16}, {1, 8, 32}},
     1,
     4,
     7,
     4,
     5,
     1},
    {"king two squares sideways", 0, {{5, 8, 16}, {5, 1, 32}}, 0, 5, 8, 7, 8, 0},
    {"king one square diagonally", 0, {{5, 8, 16}, {5, 1, 32}}, 0, 5, 8, 6, 7, 1},
    {"rook takes the first piece",
     0,
     {{1, 8, 9}, {1, 4, 27}, {5, 8, 16}, {5, 1, 32}},
     0,
     1,
     8,
     1,
     4,
     1},
    {"rook cannot go past it",
     0,
     {{1, 8, 9}, {1, 4, 27}, {5, 8, 16}, {5, 1, 32}},
     0,
     1,
     8,
     1,
     3,
     0},
    {"rook onto its own piece",
     0,
     {{1, 8, 9}, {1, 4, 11}, {5, 8, 16}, {5, 1, 32}},
     0,
     1,
     8,
     1,
     4,
     0},
    {"rook along the row", 0, {{1, 8, 9}, {5, 8, 16}, {5, 1, 32}}, 0, 1, 8, 4, 8, 1},
    {"rook diagonally", 0, {{1, 8, 9}, {5, 8, 16}, {5, 1, 32}}, 0, 1, 8, 2, 7, 0},
    {"bishop takes the first piece",
     0,
     {{3, 8, 14}, {6, 5, 27}, {5, 8, 16}, {5, 1, 32}},
     0,
     3,
     8,
     6,
     5,
     1},
    {"bishop cannot go past it",
     0,
     {{3, 8, 14}, {6, 5, 27}, {5, 8, 16}, {5, 1, 32}},
     0,
     3,
     8,
     7,
     4,
     0},
    {"bishop along a column", 0, {{3, 8, 14}, {5, 8, 16}, {5, 1, 32}}, 0, 3, 8, 3, 6, 0},
    {"queen as a bishop", 0, {{4, 8, 15}, {5, 8, 16}, {5, 1, 32}}, 0, 4, 8, 1, 5, 1},
    {"queen as a rook", 0, {{4, 8, 15}, {5, 8, 16}, {5, 1, 32}}, 0, 4, 8, 4, 2, 1},
    {"queen as a knight", 0, {{4, 8, 15}, {5, 8, 16}, {5, 1, 32}}, 0, 4, 8, 5, 6, 0},
    {"knight jump over pieces",
     0,
     {{2, 8, 11}, {2, 7, 2}, {3, 7, 3}, {5, 8, 16}, {5, 1, 32}},
     0,
     2,
     8,
     3,
     6,
     1},
    {"knight onto its own piece",
     0,
     {{2, 8, 11}, {4, 7, 4}, {5, 8, 16}, {5, 1, 32}},
     0,
     2,
     8,
     4,
     7,
     0},
    // The own king is tested first.
    {"in check, a move that breaks the rules too",
     0,
     {{5, 8, 16}, {5, 3, 25}, {1, 7, 9}, {1, 1, 32}},
     0,
     1,
     7,
     2,
     5,
     2},
    {"in check, a move that does not end it",
     0,
     {{5, 8, 16}, {5, 3, 25}, {1, 7, 9}, {1, 1, 32}},
     0,
     1,
     7,
     1,
     5,
     2},
    {"in check, the rook blocks",
     0,
     {{5, 8, 16}, {5, 3, 25}, {1, 7, 9}, {1, 1, 32}},
     0,
     1,
     7,
     5,
     7,
     1},
    {"a pinned piece leaves the pin",
     0,
     {{5, 8, 16}, {5, 6, 11}, {5, 1, 25}, {1, 1, 32}},
     0,
     5,
     6,
     6,
     4,
     2},
    {"stepping onto a promoted bishop's diagonal",
     0,
     {{5, 8, 16}, {4, 5, 29}, {1, 1, 32}},
     0,
     5,
     8,
     6,
     7,
     2},
    {"king takes the enemy king", 0, {{5, 8, 16}, {5, 7, 32}}, 0, 5, 8, 5, 7, 1},
    // The empty move that the computer passes when it found none.
    {"empty move while in check", 0, {{5, 8, 16}, {5, 3, 25}, {1, 1, 32}}, 0, 0, 0, 0, 0, 2},
    {"empty move out of check", 0, {{5, 8, 16}, {1, 1, 32}}, 0, 0, 0, 0, 0, 0},
    // The same square chosen twice.
    {"king chosen twice", 0, {{5, 8, 16}, {1, 1, 32}}, 0, 5, 8, 5, 8, 0},
    {"king in check chosen twice", 0, {{5, 8, 16}, {5, 3, 25}, {1, 1, 32}}, 0, 5, 8, 5, 8, 0},
    {"shielding piece chosen twice",
     0,
     {{5, 8, 16}, {5, 6, 11}, {5, 1, 25}, {1, 1, 32}},
     0,
     5,
     6,
     5,
     6,
     2},
    {"free piece chosen twice", 0, {{5, 8, 16}, {2, 8, 11}, {1, 1, 32}}, 0, 2, 8, 2, 8, 0},
    {"a side without its king moves", 0, {{2, 8, 11}, {5, 1, 32}}, 0, 2, 8, 3, 6, 1},
};

TEST_F(RulesTest, ValidateMoveCases) {
  for (const ValidateCase& c : validateCases) {
    SCOPED_TRACE(c.name);
    // Decides which way a pawn may step and from which row it may step twice: white pawn 4 goes
    // from (4,2) to (4,4) only because black is at the bottom.
    humanSide = c.bottomSide;
    SetPosition(c.pieces);
    const Board before = board;
    // Outside the three results 0, 1 and 2, so a result left unwritten shows up as a failure.
    std::int16_t result = 7;
    ValidateMove(c.fromX, c.fromY, c.toX, c.toY, c.side, result, board);
    EXPECT_EQ(result, c.result);
    // Validation must not play the move, whether it accepts or refuses it; a trial move left on
    // the board would show here.
    EXPECT_EQ(board, before);
  }
}

}  // namespace
