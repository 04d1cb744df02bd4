// What a node of the search knows about its king before it tries a move (CheckHint, with the pins
// on the king), and the candidate test that the move iterators put each candidate through, which
// leaves out the full check test wherever the hint settles the answer.
#pragma once

#include <bit>
#include <cstdint>

#include "game/board.h"
#include "game/pieces.h"
#include "rules/attack.h"

// What a node of the search knows about the king of the side to move before it tries any move.
// When the king is not attacked now, a move of another piece can only expose it by opening a line
// between the king and an enemy slider that moves along that line, and only when the piece is the
// one piece between them: such a piece is pinned, and its move leaves the king attacked exactly
// when it leaves the ray from the king through its square. Any other piece's move gets 0.
struct CheckHint {
  // 1 when the king is attacked in the node's position.
  std::int16_t inCheck = 0;
  // Where the king stands, OffBoard when it is off the board.
  std::int16_t kingX = OffBoard.x;
  std::int16_t kingY = OffBoard.y;
  // The squares of the pinned pieces: each is the only piece between the king and an enemy rook,
  // bishop or queen on a line with it that the slider moves along.
  std::uint64_t pinnedSquares = 0;
  // When the king is attacked, the squares on which a move of a piece that is not pinned answers
  // the attack: the one attacker's square and, for a slider, the squares between it and the king.
  // Empty when two pieces attack the king, which no such move answers.
  std::uint64_t answeringSquares = 0;
  // The pieces whose moves take a test, bit j for piece j: the pinned pieces and the king, every
  // piece when the king is attacked, none when the king is off the board.
  std::uint64_t testedPieces = 0;
};

// The squares on which a move of side's pieces other than the king and the pinned ones answers
// the attack on the king on (kx, ky): the one attacker's square, and for a slider the squares
// between it and the king; none when two pieces attack. Such a move cannot open a line to the
// king, so after it the king is attacked by what attacked it before, less a piece that it takes,
// along lines that it does not close.
[[gnu::noinline]] inline std::uint64_t AnsweringSquares(Side side, int kx, int ky,
                                                        const PieceTable& table) {
  const int enemy = 1 - side;
  const SquareSet attackers = attack::AttackersOf(BitOf(kx, ky), Side(enemy), side == humanSide,
                                                  table, attack::Occupied(table));
  if ((attackers & (attackers - 1)) != 0) return 0;
  const SquareSet steppers = table.Pawns(enemy) | table.OfKind(enemy, PieceKind::King) |
                             table.OfKind(enemy, PieceKind::Knight);
  if ((attackers & steppers) != 0) return attackers;
  const Square s = SquareOf(CellOf(LowestBit(attackers)));
  const int dx = attack::Sign(s.x - kx);
  const int dy = attack::Sign(s.y - ky);
  std::uint64_t squares = attackers;
  for (int x = kx + dx, y = ky + dy; x != s.x || y != s.y; x += dx, y += dy) {
    squares |= SquareBit(x, y);
  }
  return squares;
}

// The hint for side in the position of b and pieceTable, which are in step. The king is attacked
// by a pawn, the king or a knight as the check test finds them (attack::StepperAttackers), and by
// a slider whose line to it holds no piece; a line that holds one piece pins it. The sliders'
// lines are looked along here rather than through attack::AttackersOf, as the same look finds
// both the pins and the attacks. It is made once per node, and always inlined there: clang calls
// it otherwise, and hands the hint back through memory.
[[gnu::always_inline]] inline CheckHint MakeCheckHint(Side side, const Board& b) {
  const PieceTable& table = pieceTable;
  const std::int16_t* cells = Cells(b);
  CheckHint hint;
  const Square king = table[KingOf(side)];
  if (IsOffBoard(king)) return hint;
  const int kx = king.x;
  const int ky = king.y;
  hint.kingX = std::int16_t(kx);
  hint.kingY = std::int16_t(ky);
  const int enemy = 1 - side;
  const Bit kingBit = table.Bit(KingOf(side));
  const SquareSet occupied = attack::Occupied(table);
  bool attacked = attack::StepperAttackers(kingBit, Side(enemy), side == humanSide, table) != 0;
  // A slider on one of the king's lines that it moves along attacks the king when no piece
  // stands between them, and pins the one piece that does. The squares of a line follow the order
  // of their bits, so those between two of its squares are its squares between their bits.
  std::uint64_t pinnedPieces = 0;
  const auto look = [&](SquareSet line, SquareSet sliders) {
    for (SquareSet on = line & sliders; on != 0; on &= on - 1) {
      const Bit bit = LowestBit(on);
      const Bit low = bit < kingBit ? bit : kingBit;
      const Bit high = bit < kingBit ? kingBit : bit;
      const SquareSet between = line & occupied & (SetOf(high) - (SetOf(low) << 1));
      if (between == 0) {
        attacked = true;
      } else if ((between & (between - 1)) == 0) {
        hint.pinnedSquares |= between;
        pinnedPieces |= std::uint64_t{1} << cells[Index(CellOf(LowestBit(between)))];
      }
    }
  };
  // Most often no enemy slider stands on a line with the king that it moves along: the sets of
  // squares tell at once.
  const SquareSet queen = table.OfKind(enemy, PieceKind::Queen);
  const SquareSet alongLines = table.OfKind(enemy, PieceKind::Rook) | queen;
  const SquareSet alongDiagonals = table.OfKind(enemy, PieceKind::Bishop) | queen;
  if (((attack::LinesThrough[0][Index(kingBit)] & alongLines) |
       (attack::LinesThrough[1][Index(kingBit)] & alongDiagonals)) != 0) {
    look(ColumnSquaresOf(kingBit), alongLines);
    look(RowSquaresOf(kingBit), alongLines);
    look(attack::DiagonalSquares[0][Index(kingBit)], alongDiagonals);
    look(attack::DiagonalSquares[1][Index(kingBit)], alongDiagonals);
  }
  hint.inCheck = attacked ? 1 : 0;
  if (attacked) hint.answeringSquares = AnsweringSquares(side, kx, ky, table);
  hint.testedPieces =
      attacked ? ~std::uint64_t{0} : pinnedPieces | std::uint64_t{1} << KingOf(side);
  return hint;
}

// The squares of the ray from the king on (kingX, kingY) through the pinned square (x, y) up to
// the pinning slider, its square included: a pinned piece that moves onto one of them keeps the
// line closed.
inline std::uint64_t PinRay(int kingX, int kingY, const Board& b, int x, int y) {
  const int sx = attack::Sign(x - kingX);
  const int sy = attack::Sign(y - kingY);
  std::uint64_t ray = 0;
  int rx = kingX;
  int ry = kingY;
  do {
    rx += sx;
    ry += sy;
    ray |= SquareBit(rx, ry);
  } while ((rx == x && ry == y) || b[rx][ry] == 0);
  return ray;
}

// How the check test of a piece's candidates goes under the node's hint.
enum class HintedCheck {
  None,    // no candidate can leave the king attacked
  Pinned,  // a candidate off the pin ray does
  Answer,  // the king is attacked and the piece is not pinned: a candidate that does not answer
           // the attack (CheckHint::answeringSquares) does
  King,    // the king moves: its target is tested for attack
  Full,    // the king is attacked now and the piece is pinned: every candidate is tested in full
};

// The test of a piece on (fromX, fromY) whose bit in the hint's testedPieces is set.
[[gnu::always_inline]] inline HintedCheck HintedCheckOf(const CheckHint& hint, int fromX,
                                                        int fromY) {
  if (fromX > 8) return HintedCheck::Full;
  const std::uint64_t from = SquareBit(fromX, fromY);
  if (fromX == hint.kingX && fromY == hint.kingY) return HintedCheck::King;
  if ((hint.pinnedSquares & from) == 0) return HintedCheck::Answer;
  return hint.inCheck == 0 ? HintedCheck::Pinned : HintedCheck::Full;
}

namespace movegen {

// The full check test of a candidate, kept out of the iterators' loops: it runs for the pinned
// pieces of a side in check only.
[[gnu::noinline]] inline bool FullTestRejects(Side side, PieceId pieceId, Board& b, int toX,
                                              int toY) {
  return attack::AttackedAfterMove(side, b, pieceId, std::int16_t(toX), std::int16_t(toY));
}

// The test of the king's step to (toX, toY), on the board and not onto a piece of its own side.
[[gnu::noinline]] inline bool KingStepRejects(Side side, Board& b, int toX, int toY) {
  return attack::KingStepIsAttacked(side, b, toX, toY);
}

// Tells whether a candidate of pieceId leaves side's king attacked. Without a hint every candidate
// takes the full test; with one, a piece whose moves cannot expose the king takes none, a pinned
// piece's candidate is judged by its pin ray, the king's by the attacks on its target, and in check
// another piece's by whether it answers the attack.
// It also keeps what the iterators need to know of the piece, read once for all its moves: its
// square, its side and the Board. Candidates are named by their cells on the Board.
class CandidateTest {
 public:
  CandidateTest(Side side, PieceId pieceId, Square from, Board& b, HintedCheck checking,
                std::uint64_t allowed = 0)
      : side_(side),
        pieceId_(pieceId),
        from_(from),
        atTop_(side != humanSide),
        b_(b),
        checking_(checking),
        allowed_(allowed) {}

  // Where the piece stands.
  int FromX() const { return from_.x; }
  int FromY() const { return from_.y; }
  Cell FromCell() const { return CellOf(from_); }
  Side PieceSide() const { return side_; }
  // Whether the piece's side is the one at the top of the board, whose pawns move down the screen.
  bool AtTop() const { return atTop_; }
  const std::int16_t* Cells() const { return ::Cells(b_); }
  // How the piece's candidates are tested.
  HintedCheck Checking() const { return checking_; }
  // The squares that the piece may move to under a test by its targets alone: its pin ray
  // (HintedCheck::Pinned), or the squares that answer the attack on the king (HintedCheck::Answer).
  std::uint64_t AllowedTargets() const { return allowed_; }

  // The same test of the same piece, freed from the test. It is made field by field: a copy of the
  // whole, just built, would be read back from memory before the stores that built it were done,
  // which stalls the processor for each piece of a node.
  [[gnu::always_inline]] CandidateTest Untested() const {
    return CandidateTest(side_, pieceId_, from_, b_, HintedCheck::None);
  }

  [[gnu::always_inline]] bool Rejects(Cell cell) const {
    if (checking_ == HintedCheck::None) return false;
    const Square to = SquareOf(cell);
    if (checking_ == HintedCheck::Pinned || checking_ == HintedCheck::Answer) {
      return (allowed_ & SquareBit(to.x, to.y)) == 0;
    }
    if (checking_ == HintedCheck::King) return KingStepRejects(side_, b_, to.x, to.y);
    return FullTestRejects(side_, pieceId_, b_, to.x, to.y);
  }

 private:
  Side side_;
  PieceId pieceId_;
  Square from_;
  bool atTop_;
  Board& b_;
  HintedCheck checking_;
  std::uint64_t allowed_;
};

// The test of a piece that the node's hint frees from it (HintedCheck::None): it rejects nothing,
// and an iterator run with it has no test left in its loop.
class UntestedCandidates : public CandidateTest {
 public:
  explicit UntestedCandidates(const CandidateTest& test) : CandidateTest(test.Untested()) {}
  bool Rejects(Cell) const { return false; }
};

// The test of a pinned piece in a node whose king is not attacked (HintedCheck::Pinned): its
// candidates off the pin ray are rejected, and nothing else is looked at.
class PinnedCandidates : public CandidateTest {
 public:
  explicit PinnedCandidates(const CandidateTest& test) : CandidateTest(test) {}
  [[gnu::always_inline]] bool Rejects(Cell cell) const {
    const Square to = SquareOf(cell);
    return (AllowedTargets() & SquareBit(to.x, to.y)) == 0;
  }
};

// The candidate test of pieceId without a hint: every candidate takes the full check test.
inline CandidateTest FullTest(Side side, PieceId pieceId, Board& b) {
  return CandidateTest(side, pieceId, pieceTable[pieceId], b, HintedCheck::Full);
}

// The candidate test of pieceId under the node's hint.
[[gnu::always_inline]] inline CandidateTest HintedTest(const CheckHint& hint, Side side,
                                                       PieceId pieceId, Board& b) {
  const Square from = pieceTable[pieceId];
  // Most pieces are settled by their bit alone.
  if ((hint.testedPieces >> pieceId & 1u) == 0) {
    return CandidateTest(side, pieceId, from, b, HintedCheck::None);
  }
  const HintedCheck checking = HintedCheckOf(hint, from.x, from.y);
  if (checking == HintedCheck::Pinned) {
    return CandidateTest(side, pieceId, from, b, checking,
                         PinRay(hint.kingX, hint.kingY, b, from.x, from.y));
  }
  if (checking == HintedCheck::Answer) {
    return CandidateTest(side, pieceId, from, b, checking, hint.answeringSquares);
  }
  return CandidateTest(side, pieceId, from, b, checking);
}

}  // namespace movegen
