// The six move iterators: their worked sequences of moves and moveState values, and, over many
// positions of random play, agreement with ValidateMove, KingAttacked and the hinted forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "game/board.h"
#include "movegen/iterators.h"
#include "movegen/make_move.h"
#include "movegen/movegen.h"
#include "movegen/target_sets.h"
#include "platform/headless/headless.h"
#include "rules/check.h"
#include "rules/validate.h"
#include "support/next_move.h"
#include "support/position.h"

namespace {

// Compares just the coordinates reached through begin and end, not the square sets that the table
// also keeps; CheckTargetSets compares the whole table byte by byte for those.
bool SameTable(const PieceTable& a, const PieceTable& b) {
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](Square p, Square q) { return p.x == q.x && p.y == q.y; });
}

using Iterator = void (*)(PieceId, std::int16_t&, Side, std::int16_t&, std::int16_t&, std::int16_t&,
                          std::int16_t&, Board&);

Iterator IteratorOf(PieceId id, Side side) {
  // Taking 16 off for side 1 folds both sides onto offsets 1 to 16, so black's piece 27 becomes
  // 11, a knight. Offsets 1 to 8 fall through to the pawn iterator, and so would an id that does
  // not belong to side.
  switch (id - 16 * side) {
    case 9:
    case 10:
      return NextRookMove;
    case 11:
    case 12:
      return NextKnightMove;
    case 13:
    case 14:
      return NextBishopMove;
    case 15:
      return NextQueenMove;
    case 16:
      return NextKingMove;
    default:
      return NextPawnMove;
  }
}

// What one call handed back: the target (when a move was yielded) and the returned moveState.
struct Call {
  // Both coordinates are 0 when the call yielded no move, so a comparison never depends on what
  // the iterator left in its output arguments.
  int toX;
  int toY;
  int state;
  bool operator==(const Call&) const = default;
};

// Lets a failed comparison print a call sequence readably, for example (5,6):2 for a step to
// column 5, row 6 with moveState 2.
std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << "(" << c.toX << "," << c.toY << "):" << c.state;
}

// Runs the calling protocol for one piece; every yielded move must come from the piece's square.
std::vector<Call> Iterate(PieceId id, Side side, bool hinted = false) {
  // One hint serves the whole loop because the position between calls stays the same; a hint made
  // for another position or side would not fit.
  const CheckHint hint = MakeCheckHint(side, board);
  std::vector<Call> calls;
  // A scan starts from 1. The iterator then overwrites state through the reference, and the value
  // it leaves is where the next call resumes, so it must be passed back untouched.
  std::int16_t state = 1;
  // A yielded move with state 71 and an empty return with 501 both end the loop. The cap of 100
  // calls stops an iterator whose state never gets that far; the longest worked sequence has 12
  // calls.
  while (state < LastMoveState && calls.size() < 100) {
    std::int16_t fromX = 0, fromY = 0, toX = 0, toY = 0;
    if (hinted) {
      NextPieceMoveHinted(id, state, side, fromX, fromY, toX, toY, board, hint);
    } else {
      IteratorOf(id, side)(id, state, side, fromX, fromY, toX, toY, board);
    }
    // No move came back, so the squares are not looked at. The entry is still recorded, which lets
    // the expected sequences state how a scan ended.
    if (state >= NoMoveState) {
      calls.push_back({0, 0, state});
      continue;
    }
    EXPECT_EQ(fromX, pieceTable[id].x);
    EXPECT_EQ(fromY, pieceTable[id].y);
    calls.push_back({toX, toY, state});
  }
  return calls;
}

// One worked example: a position, the piece to iterate, and the exact calls expected from it. The
// plain and the hinted iterators are both held to the same list.
struct IteratorCase {
  const char* name;
  // Becomes humanSide for the case, which sets the way the pawns go: with 1 here, the white pawn
  // on (4,2) steps to (4,3), towards higher rows.
  Side bottomSide;
  // Entries are column, row, id: {5, 7, 5} puts pawn 5 on column 5, row 7.
  std::vector<Placed> pieces;
  PieceId piece;
  // Order and states count as much as the targets. A rook's rays own seven states apiece, starting
  // at 2, 9, 16 and 23. From (4,5) the first ray gives 2, 3, 4 and ends at the border, so the next
  // starts at 9. Taking on (4,2) returns 15, the last state of that ray, so the scan resumes at
  // 16. A capture on the last ray returns 71, which ends the scan without a further call.
  std::vector<Call> calls;
};

// White king 16 and black king 32 are placed out of the way unless a case needs them elsewhere.
const IteratorCase iteratorCases[] = {
    {"bottom pawn on an open board",
     0,
     {{5, 7, 5}, {1, 8, 16}, {8, 1, 32}},
     5,
     {{5, 6, 2}, {5, 5, 3}, {0, 0, 501}}},
    {"bottom pawn whose last candidate takes",
     0,
     {{5, 7, 5}, {6, 6, 27}, {1, 8, 16}, {8, 1, 32}},
     5,
     {{5, 6, 2}, {5, 5, 3}, {6, 6, 71}}},
    {"bottom pawn blocked by its own piece",
     0,
     {{5, 7, 5}, {5, 6, 11}, {1, 8, 16}, {8, 1, 32}},
     5,
     {{0, 0, 501}}},
    {"pawn with the double-step target occupied",
     0,
     {{5, 7, 5}, {5, 5, 27}, {1, 8, 16}, {8, 1, 32}},
     5,
     {{5, 6, 2}, {0, 0, 501}}},
    {"pawn blocked ahead still takes",
     0,
     {{5, 7, 5}, {5, 6, 27}, {4, 6, 17}, {1, 8, 16}, {8, 1, 32}},
     5,
     {{4, 6, 4}, {0, 0, 501}}},
    {"pawn on column 1 reads the border",
     0,
     {{1, 7, 1}, {2, 6, 20}, {5, 8, 16}, {8, 1, 32}},
     1,
     {{1, 6, 2}, {1, 5, 3}, {2, 6, 71}}},
    {"pawn on its last row has no move",
     0,
     {{3, 1, 3}, {2, 1, 20}, {5, 8, 16}, {8, 3, 32}},
     3,
     {{0, 0, 501}}},
    {"pawn steps and takes onto its last row",
     0,
     {{3, 2, 3}, {4, 1, 26}, {5, 8, 16}, {8, 3, 32}},
     3,
     {{3, 1, 2}, {4, 1, 71}}},
    {"white pawn at the top when black is at the bottom",
     1,
     {{4, 2, 4}, {8, 8, 16}, {1, 1, 32}},
     4,
     {{4, 3, 2}, {4, 4, 3}, {0, 0, 501}}},
    {"black pawn at the bottom when black is at the bottom",
     1,
     {{4, 7, 20}, {8, 8, 16}, {1, 1, 32}},
     20,
     {{4, 6, 2}, {4, 5, 3}, {0, 0, 501}}},
    {"pinned pawn passes over its steps and takes the pinner",
     0,
     {{5, 8, 16}, {6, 7, 6}, {7, 6, 30}, {5, 6, 27}, {1, 1, 32}},
     6,
     {{7, 6, 71}}},
    {"rook along its rays",
     0,
     {{4, 5, 9}, {4, 2, 27}, {7, 5, 11}, {8, 8, 16}, {1, 1, 32}},
     9,
     {{4, 6, 2},
      {4, 7, 3},
      {4, 8, 4},
      {4, 4, 9},
      {4, 3, 10},
      {4, 2, 15},
      {5, 5, 16},
      {6, 5, 17},
      {3, 5, 23},
      {2, 5, 24},
      {1, 5, 25},
      {0, 0, 501}}},
    {"rook goes on past squares that leave its king in check",
     0,
     {{8, 8, 16}, {4, 4, 29}, {8, 1, 32}, {1, 6, 9}},
     9,
     {{6, 6, 20}, {0, 0, 501}}},
    {"rook takes on its last ray",
     0,
     {{8, 5, 9}, {6, 5, 27}, {8, 8, 16}, {1, 1, 32}},
     9,
     {{8, 6, 2}, {8, 7, 3}, {8, 4, 9}, {8, 3, 10}, {8, 2, 11}, {8, 1, 12}, {7, 5, 23}, {6, 5, 71}}},
    {"rook goes the whole last ray",
     0,
     {{8, 5, 9}, {8, 6, 11}, {8, 4, 12}, {8, 8, 16}, {1, 1, 32}},
     9,
     {{7, 5, 23},
      {6, 5, 24},
      {5, 5, 25},
      {4, 5, 26},
      {3, 5, 27},
      {2, 5, 28},
      {1, 5, 29},
      {0, 0, 501}}},
    {"queen goes the whole last ray",
     0,
     {{8, 5, 15}, {8, 6, 11}, {8, 4, 12}, {7, 6, 1}, {7, 4, 2}, {8, 8, 16}, {1, 1, 32}},
     15,
     {{7, 5, 51},
      {6, 5, 52},
      {5, 5, 53},
      {4, 5, 54},
      {3, 5, 55},
      {2, 5, 56},
      {1, 5, 57},
      {0, 0, 501}}},
    {"queen takes and skips the rest of a ray",
     0,
     {{1, 8, 15}, {2, 7, 20}, {1, 7, 9}, {2, 8, 10}, {5, 5, 16}, {8, 1, 32}},
     15,
     {{2, 7, 15}, {0, 0, 501}}},
    {"bishop in its corner hemmed in",
     0,
     {{1, 1, 13}, {2, 2, 1}, {5, 8, 16}, {8, 3, 32}},
     13,
     {{0, 0, 501}}},
    {"bishop takes on its last ray",
     0,
     {{4, 4, 13}, {5, 5, 1}, {5, 3, 2}, {3, 5, 3}, {3, 3, 17}, {5, 8, 16}, {8, 1, 32}},
     13,
     {{3, 3, 71}}},
    {"knight from the starting square",
     0,
     {{2, 8, 11}, {4, 7, 4}, {5, 8, 16}, {5, 1, 32}},
     11,
     {{3, 6, 2}, {1, 6, 3}, {0, 0, 501}}},
    {"knight in the corner",
     0,
     {{8, 8, 12}, {5, 8, 16}, {5, 1, 32}},
     12,
     {{7, 6, 3}, {6, 7, 7}, {0, 0, 501}}},
    {"knight's last candidate returns 71",
     0,
     {{3, 4, 11},
      {1, 5, 27},
      {2, 2, 1},
      {4, 2, 2},
      {2, 6, 3},
      {4, 6, 4},
      {5, 3, 5},
      {1, 3, 6},
      {5, 5, 7},
      {8, 8, 16},
      {8, 1, 32}},
     11,
     {{1, 5, 71}}},
    {"pinned knight has no move",
     0,
     {{5, 8, 16}, {5, 6, 11}, {5, 1, 25}, {1, 1, 32}},
     11,
     {{0, 0, 501}}},
    {"king in the corner",
     0,
     {{1, 1, 16}, {8, 8, 32}},
     16,
     {{1, 2, 3}, {2, 1, 4}, {2, 2, 8}, {0, 0, 501}}},
    {"king's last candidate returns 71",
     0,
     {{5, 5, 16},
      {5, 4, 1},
      {5, 6, 2},
      {6, 5, 3},
      {4, 5, 4},
      {6, 4, 5},
      {4, 4, 6},
      {6, 6, 7},
      {4, 6, 17},
      {8, 1, 32}},
     16,
     {{4, 6, 71}}},
    {"king takes a lone checking piece",
     0,
     {{5, 8, 16}, {5, 7, 25}, {8, 1, 32}},
     16,
     {{5, 7, 2}, {6, 8, 4}, {4, 8, 5}, {0, 0, 501}}},
    {"king does not take a guarded piece",
     0,
     {{5, 8, 16}, {5, 7, 25}, {1, 7, 26}, {8, 1, 32}},
     16,
     {{6, 8, 4}, {4, 8, 5}, {0, 0, 501}}},
    {"king passes over every attacked square, a promoted bishop's too",
     0,
     {{5, 8, 16}, {8, 7, 25}, {8, 6, 29}, {2, 6, 30}, {1, 1, 32}},
     16,
     {{0, 0, 501}}},
    {"king does not step next to the enemy king",
     0,
     {{5, 8, 16}, {5, 6, 32}},
     16,
     {{6, 8, 4}, {4, 8, 5}, {0, 0, 501}}},
    {"king takes the enemy king like any piece",
     0,
     {{5, 8, 16}, {5, 7, 32}},
     16,
     {{5, 7, 2}, {0, 0, 501}}},
};

// The cases overwrite the global humanSide, so the fixture puts the old value back and the tests
// that follow do not inherit an orientation.
class MoveIteratorTest : public ::testing::Test {
 protected:
  void SetUp() override { savedHumanSide_ = humanSide; }
  void TearDown() override { humanSide = savedHumanSide_; }

 private:
  std::int16_t savedHumanSide_ = 0;
};

TEST_F(MoveIteratorTest, WorkedSequences) {
  for (const IteratorCase& c : iteratorCases) {
    SCOPED_TRACE(c.name);
    humanSide = c.bottomSide;
    SetPosition(c.pieces);
    // Copied after the position is set up and compared after both runs: an iterator that tries a
    // move on the board has to leave board and table as it found them.
    const Board before = board;
    const PieceTable tableBefore = pieceTable;
    // The side comes from the id, 17 to 32 being black, so a case can iterate a piece of either
    // colour whichever side is at the bottom.
    const Side side = c.piece > 16 ? 1 : 0;
    EXPECT_EQ(Iterate(c.piece, side), c.calls);
    EXPECT_EQ(Iterate(c.piece, side, true), c.calls);
    EXPECT_EQ(board, before);
    EXPECT_TRUE(SameTable(pieceTable, tableBefore));
  }
}

// Twenty is eight pawns with two steps each plus two knights with two jumps each. The remaining
// pieces are shut in by their own side, so the king's scan is a single 501.
TEST_F(MoveIteratorTest, StartingPositionHasTwentyMovesAndTheKingNone) {
  headless::Options options;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  for (Side bottom : {0, 1}) {
    humanSide = bottom;
    SetUpBoard(bottom);
    // The iterators' origin squares are checked against pieceTable, so the table must be brought
    // in line with the new board before the first scan.
    RebuildPieceTable(board);
    for (Side side : {0, 1}) {
      int moves = 0;
      for (PieceId id = 16 * side + 1; id <= 16 * side + 16; ++id) {
        // The comparison adds 1 for a yielded move, including one that returns 71, and 0 for the
        // closing 501.
        for (const Call& call : Iterate(id, side)) moves += call.state < NoMoveState;
      }
      EXPECT_EQ(moves, 20);
      EXPECT_EQ(Iterate(PieceId(16 * side + 16), side), (std::vector<Call>{{0, 0, 501}}));
    }
  }
}

// --- Random play -------------------------------------------------------------------------------

using MoveKey = std::tuple<int, int, int, int>;

// The moves that the iterators yield for side, checking the moveState protocol on the way.
std::vector<MoveKey> IteratorMoves(Side side) {
  std::vector<MoveKey> moves;
  for (PieceId id = 16 * side + 1; id <= 16 * side + 16; ++id) {
    // Column 9 marks a piece that is off the board; it has no square to move from.
    if (pieceTable[id].x == 9) continue;
    int previous = 1;
    for (const Call& call : Iterate(id, side)) {
      // Starting from 1, the states must rise strictly. A repeated or falling state would mean
      // that the scan could yield a candidate again or never end.
      EXPECT_GT(call.state, previous);
      EXPECT_TRUE((call.state >= 2 && call.state <= 69) || call.state == 71 || call.state == 501)
          << call.state;
      previous = call.state;
      if (call.state < NoMoveState) {
        moves.emplace_back(pieceTable[id].x, pieceTable[id].y, call.toX, call.toY);
      }
    }
  }
  return moves;
}

// Promotes a pawn of side that stands on its last row at (x, y): the first of queen, second rook,
// first rook, second bishop, first bishop, second knight, first knight that is off the board.
void Promote(Side side, int x, int y) {
  // The pawn has already been moved, so the piece is read from its target square. Other pieces,
  // and pawns short of their last row, leave the function unchanged.
  const PieceId piece = board[x][y];
  if (piece < 16 * side + 1 || piece > 16 * side + 8) return;
  // The last row is 1 for the side at the bottom and 8 for the other: side 1 with humanSide 0
  // gives 1 * 7 + 1 = 8.
  if (y != ((side + humanSide) % 2) * 7 + 1) return;
  // The caller moves the pawn by writing to board directly, so until this rebuild the table still
  // shows the position before the move.
  RebuildPieceTable(board);
  // There is no break, so the last free offset wins and the list runs from least to most wanted.
  // With knight 11 and rook 10 both off the board, 11 is written first and then replaced by 10. If
  // none is free the pawn stays a pawn.
  for (int offset : {11, 12, 13, 14, 9, 10, 15}) {
    if (pieceTable[16 * side + offset].x == 9) board[x][y] = PieceId(16 * side + offset);
  }
}

// The piece table's sets of squares and bits are those of the board.
void ExpectSetsOfTheBoard(const char* when) {
  // The expected sets are built from nothing but a scan of the board, so they do not share an
  // error with the table's own bookkeeping.
  for (const Side s : {0, 1}) {
    SquareSet pieces = 0;
    std::array<SquareSet, KindsByOffset.size()> kinds{};
    for (int x = 1; x <= 8; ++x) {
      for (int y = 1; y <= 8; ++y) {
        const PieceId id = board[x][y];
        if (!IsOwnPiece(id, s)) continue;
        pieces |= SquareBit(x, y);
        kinds[static_cast<int>(KindOf(id))] |= SquareBit(x, y);
        // Checks the single bit of the piece as well as the sets. A table that still held a
        // captured piece would pass here, but fail the set comparisons below.
        EXPECT_EQ(pieceTable.Bit(id), BitOf(x, y)) << when;
      }
    }
    EXPECT_EQ(pieceTable.Pieces(s), pieces) << when << ", side " << s;
    for (const OffsetsOfKind& k : KindsByOffset) {
      EXPECT_EQ(pieceTable.OfKind(s, k.kind), kinds[static_cast<int>(k.kind)])
          << when << ", side " << s << ", kind " << static_cast<int>(k.kind);
    }
  }
}

// The sets from which the last ply counts moves give the targets that the iterators find for each
// piece freed from the check test, and the attacked squares give the king's test; making and taking
// back every move keeps the sets in step.
void CheckTargetSets(Side side, const std::vector<MoveKey>& moves) {
  ExpectSetsOfTheBoard("before the moves");
  const SquareSet own = pieceTable.Pieces(side);
  const SquareSet enemy = pieceTable.Pieces(1 - side);
  const SquareSet occupied = own | enemy;
  const bool atTop = side != humanSide;
  int pawnMoves = 0;
  // The piece kind arrives as a template argument, so the if constexpr chain below picks the
  // comparison for pawns, kings or the rest at compile time.
  movegen::ForEachPiece(side, [&]<PieceKind P>(PieceId id) {
    const movegen::UntestedCandidates test(movegen::FullTest(side, id, board));
    SquareSet scanned = 0;
    // Counted apart from the set, because a target reported twice would vanish in the set but
    // still raise the count.
    int count = 0;
    movegen::ForEachTarget<P>(test, [&](Cell cell) {
      scanned |= SquareBit(SquareOf(cell).x, SquareOf(cell).y);
      ++count;
    });
    const Bit bit = pieceTable.Bit(id);
    if constexpr (P == PieceKind::Pawn) {
      const movegen::PawnTargets t = movegen::PawnTargetsOf(SetOf(bit), atTop, ~occupied, enemy);
      EXPECT_EQ(t.steps | t.lowerCaptures | t.higherCaptures, scanned) << "pawn " << id;
      EXPECT_EQ(
          std::popcount(t.steps) + std::popcount(t.lowerCaptures) + std::popcount(t.higherCaptures),
          count)
          << "pawn " << id;
      // Summed over single pawns, to be compared below with the result for all pawns at once.
      pawnMoves += count;
    } else if constexpr (P == PieceKind::King) {
      // The king's step test and the same rule over all the king's candidates at once answer
      // alike, and as the full test, which makes the move.
      const SquareSet candidates = attack::KingSquares[Index(bit)] & ~own;
      // The king's own square is taken out of the occupancy so that a ray runs on through the
      // square he leaves. With the king on (5,5) and a rook on (5,1), the step to (5,6) stays
      // attacked; with the king left in place he would seem to shield it.
      const SquareSet attacked = attack::AttackedAmong(candidates, Side(1 - side), !atTop,
                                                       pieceTable, occupied & ~SetOf(bit));
      const SquareSet enemyKing = SetOf(pieceTable.Code(KingOf(1 - side)));
      for (int x = 1; x <= 8; ++x) {
        for (int y = 1; y <= 8; ++y) {
          const SquareSet target = SquareBit(x, y);
          // Besides squares that are no candidates, this leaves out the enemy king's square, so
          // the three answers are not compared there.
          if ((candidates & ~enemyKing & target) == 0) continue;
          const bool stepAttacked = attack::KingStepIsAttacked(side, board, x, y);
          EXPECT_EQ(stepAttacked, (attacked & target) != 0) << "king to " << x << y;
          EXPECT_EQ(stepAttacked, attack::AttackedAfterMove(side, board, id, x, y))
              << "king to " << x << y;
        }
      }
    } else {
      // Reach is given the occupancy of both colours together, so squares of the side's own
      // blocking pieces have to be masked off; enemy pieces stay in as captures.
      EXPECT_EQ(movegen::Reach<P>(bit, occupied) & ~own, scanned) << "piece " << id;
    }
  });
  // The captures to the two sides are counted separately because two pawns can take on the same
  // square: from columns 3 and 5 both reach column 4. A union would count that as one move.
  const movegen::PawnTargets all =
      movegen::PawnTargetsOf(pieceTable.Pawns(side), atTop, ~occupied, enemy);
  EXPECT_EQ(std::popcount(all.steps) + std::popcount(all.lowerCaptures) +
                std::popcount(all.higherCaptures),
            pawnMoves);

  for (const auto& [fx, fy, tx, ty] : moves) {
    // A full copy for each move, since taking back must restore the sets as well as the squares.
    const PieceTable before = pieceTable;
    const movegen::MadeMove made = movegen::MakeMove(
        board, board[fx][fy],
        Move{std::int16_t(fx), std::int16_t(fy), std::int16_t(tx), std::int16_t(ty)});
    ExpectSetsOfTheBoard("after a move");
    movegen::TakeBackMove(board, made);
    // The assertion leaves just this function; the loops in the random tests stop because they ask
    // HasFatalFailure.
    ASSERT_EQ(0, std::memcmp(&before, &pieceTable, sizeof before));
  }
}

// Tallies of how often the hard situations came up. The tests set minimums on them, so a run
// cannot pass merely because its positions were too simple.
struct Coverage {
  int positions = 0;
  int moves = 0;
  int inCheck = 0;
  int attackedTwice = 0;  // the king of the side to move attacked by two pieces
  int bishopsOnTheOtherColour = 0;
  // Counts targets, not pieces: a pinned piece adds one for each square where it would expose its
  // king, even squares it could not legally reach.
  int pinned = 0;
};

// Everything that must agree in one position, with side to move.
void CheckPosition(Side side, Coverage& coverage) {
  const Board before = board;
  const PieceTable tableBefore = pieceTable;
  ++coverage.positions;

  for (Side s : {0, 1}) {
    std::int16_t byTable = 0;
    std::int16_t byScan = 0;
    // Piece 0 set on its own table square moves nothing, so the answer has to match KingAttacked
    // on the board as it stands.
    CheckAfterMove(s, byTable, board, 0, pieceTable[0].x, pieceTable[0].y);
    KingAttacked(s, byScan, board);
    EXPECT_EQ(byTable, byScan) << "side " << s;
    if (s == side) coverage.inCheck += byTable;
  }
  for (PieceId id : {13, 14, 29, 30}) {
    const Square sq = pieceTable[id];
    // Bishops 13 and 29 count when column plus row is odd, 14 and 30 when it is even: 13 on (4,5)
    // gives 9 and is counted. A bishop is counted again in each position where this holds.
    if (sq.x <= 8 && (sq.x + sq.y) % 2 != (id % 2 == 1 ? 0 : 1)) ++coverage.bishopsOnTheOtherColour;
  }

  // The iterators yield exactly the moves that ValidateMove accepts.
  std::vector<MoveKey> yielded = IteratorMoves(side);
  const std::set<MoveKey> yieldedSet(yielded.begin(), yielded.end());
  // The set comparison further down would hide a repeated move, so the sizes are compared first.
  EXPECT_EQ(yieldedSet.size(), yielded.size()) << "a move yielded twice";
  std::set<MoveKey> valid;
  const CheckHint hint = MakeCheckHint(side, board);
  // A single attacker can at least be taken on its own square, so a check with no answering square
  // means two attackers.
  if (hint.inCheck != 0 && hint.answeringSquares == 0) ++coverage.attackedTwice;
  for (int fx = 1; fx <= 8; ++fx) {
    for (int fy = 1; fy <= 8; ++fy) {
      const PieceId id = board[fx][fy];
      if (id < 16 * side + 1 || id > 16 * side + 16) continue;
      for (int tx = 1; tx <= 8; ++tx) {
        for (int ty = 1; ty <= 8; ++ty) {
          std::int16_t result = 0;
          ValidateMove(fx, fy, tx, ty, side, result, board);
          // Recorded before the skip below, so a move onto the piece's own square or onto a piece
          // of its own side would show up as a difference if ValidateMove accepted it.
          if (result == LegalMove) valid.emplace(fx, fy, tx, ty);
          const PieceId target = board[tx][ty];
          if ((tx == fx && ty == fy) || (target >= 16 * side + 1 && target <= 16 * side + 16)) {
            continue;
          }
          // The check test answers for any target, legal or not, what ValidateMove's king test
          // answers; the hinted form gives the same.
          std::int16_t plain = 0;
          std::int16_t hinted = 0;
          CheckAfterMove(side, plain, board, id, tx, ty);
          CheckAfterMoveHinted(side, hinted, board, id, tx, ty, hint);
          ASSERT_EQ(plain, result == OwnKingAttacked ? 1 : 0) << fx << fy << "-" << tx << ty;
          ASSERT_EQ(hinted, plain) << fx << fy << "-" << tx << ty;
          // The king is not attacked now but would be after this piece leaves, so the piece is
          // pinned. King moves are left out, since stepping into an attack is no pin.
          if (plain == 1 && id != 16 * side + 16 && hint.inCheck == 0) ++coverage.pinned;
        }
      }
    }
  }
  // Equality catches both faults: a legal move that the iterators miss and a yielded move that the
  // rules refuse.
  EXPECT_EQ(yieldedSet, valid);
  coverage.moves += int(yielded.size());
  CheckTargetSets(side, yielded);

  // The hinted iterators give the same calls as the plain ones.
  for (PieceId id = 16 * side + 1; id <= 16 * side + 16; ++id) {
    if (pieceTable[id].x != 9) {
      EXPECT_EQ(Iterate(id, side, true), Iterate(id, side)) << id;
    }
  }
  EXPECT_EQ(board, before);
  EXPECT_TRUE(SameTable(pieceTable, tableBefore));
}

// The parameter is the side at the bottom, so each test runs once with white there and once with
// black.
class RandomPlayTest : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    savedHumanSide_ = humanSide;
    headless::Options options;
    options.printEvents = false;
    options.stopMode = headless::StopMode::Throw;
    headless::Configure(options);
    humanSide = GetParam();
  }
  void TearDown() override { humanSide = savedHumanSide_; }

 private:
  std::int16_t savedHumanSide_ = 0;
};

// Games of random moves from the start, with promotion as the game plays it. Pawn moves are
// favoured so that pawns promote while the queen and rooks are still there and bishops come back
// on either colour.
TEST_P(RandomPlayTest, IteratorsAgreeWithTheRulesAlongRandomGames) {
  // A fixed seed for each orientation makes a failure repeatable. The code takes remainders of the
  // raw numbers instead of using a library distribution, whose results may differ between standard
  // libraries.
  std::mt19937 random(1234 + GetParam());
  Coverage coverage;
  for (int game = 0; game < 20 && !HasFatalFailure(); ++game) {
    SetUpBoard(humanSide);
    RebuildPieceTable(board);
    Side side = 0;
    for (int ply = 0; ply < 150 && !HasFatalFailure(); ++ply) {
      CheckPosition(side, coverage);
      std::vector<MoveKey> moves = IteratorMoves(side);
      // No legal move means mate or stalemate, so the game ends before its 150 plies.
      if (moves.empty()) break;
      std::vector<MoveKey> pawnMoves;
      std::copy_if(moves.begin(), moves.end(), std::back_inserter(pawnMoves),
                   [&](const MoveKey& m) {
                     // The mover's id is read while the piece still stands on its starting square.
                     // A promoted pawn has taken another piece's id, so it no longer counts as a
                     // pawn here.
                     const int offset = board[std::get<0>(m)][std::get<1>(m)] - 16 * side;
                     return offset <= 8;
                   });
      // When there are pawn moves, they alone form the pool about two times in three; otherwise
      // the choice is among all moves.
      const std::vector<MoveKey>& pool =
          !pawnMoves.empty() && random() % 3 != 0 ? pawnMoves : moves;
      const auto [fx, fy, tx, ty] = pool[random() % pool.size()];
      // The target is written before the origin is cleared, and a captured piece disappears by
      // being overwritten. The table is out of date until the rebuild after Promote, which may
      // change the id once more.
      board[tx][ty] = board[fx][fy];
      board[fx][fy] = 0;
      Promote(side, tx, ty);
      RebuildPieceTable(board);
      side = Side(1 - side);
    }
  }
  EXPECT_GT(coverage.inCheck, 50);
  EXPECT_GT(coverage.bishopsOnTheOtherColour, 20);
  EXPECT_GT(coverage.pinned, 100);
  std::cout << coverage.positions << " positions, " << coverage.moves << " moves, "
            << coverage.inCheck << " in check, " << coverage.bishopsOnTheOtherColour
            << " bishops on the other colour\n";
}

// Positions of scattered pieces, bishops on either colour, sides in check or not.
TEST_P(RandomPlayTest, IteratorsAgreeWithTheRulesInScatteredPositions) {
  std::mt19937 random(99 + GetParam());
  Coverage coverage;
  for (int n = 0; n < 400 && !HasFatalFailure(); ++n) {
    // Clears whole columns, border cells included, so nothing is left over from the previous
    // position.
    for (auto& column : board) column.fill(0);
    for (PieceId id = 1; id <= 32; ++id) {
      const bool king = id == 16 || id == 32;
      // About a third of the pieces are left out, but both kings are always placed, as the check
      // tests need them.
      if (!king && random() % 3 == 0) continue;
      const Side owner = id > 16 ? 1 : 0;
      const bool pawn = id - 16 * owner <= 8;
      // Draws squares until a free one turns up. At most 32 pieces go on 64 squares, so there is
      // always one left. Pawns may land on their last row, where they have no move.
      for (;;) {
        const int x = int(random() % 8) + 1;
        const int y = int(random() % 8) + 1;
        // A pawn never stands behind its starting row.
        if (pawn && y == (owner == humanSide ? 8 : 1)) continue;
        if (board[x][y] == 0) {
          board[x][y] = id;
          break;
        }
      }
    }
    RebuildPieceTable(board);
    // The side to move alternates without regard to who is in check, so the side that is not to
    // move may be attacked too.
    CheckPosition(Side(n % 2), coverage);
  }
  EXPECT_GT(coverage.inCheck, 50);
  // Double checks are rare in ordinary play, so this minimum is set here and not for the random
  // games.
  EXPECT_GT(coverage.attackedTwice, 20);
  EXPECT_GT(coverage.bishopsOnTheOtherColour, 200);
  std::cout << coverage.attackedTwice << " kings attacked twice\n";
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, RandomPlayTest, ::testing::Values(Side{0}, Side{1}));

}  // namespace
