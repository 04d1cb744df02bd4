// The six move iterators in inline form, for the search, which calls them for every piece at every
// node. Each takes the node's CheckHint beside the arguments of movegen.h and yields exactly the
// same moves with the same moveState values; NextPieceMove picks the iterator of a piece.
#pragma once

#include <array>
#include <cstdint>

#include "game/board.h"
#include "movegen/movegen.h"
#include "rules/check_inline.h"

namespace movegen {

struct Step {
  int dx;
  int dy;
};

// Is the cell value a piece of the enemy of the side whose first enemy id is firstEnemy?
inline bool IsEnemy(int value, int firstEnemy) {
  return unsigned(value - firstEnemy) < 16u;
}

constexpr bool OnBoard(int x, int y) {
  return unsigned(x - 1) < 8u && unsigned(y - 1) < 8u;
}

// The full check test of a candidate, kept out of the iterators' loops: it runs for the king's
// candidates and in check only.
[[gnu::noinline]] inline bool FullTestRejects(Side side, PieceId pieceId, Board& b, int toX,
                                              int toY) {
  std::int16_t flag = 0;
  check::CheckAfterMoveInline(side, flag, b, pieceId, std::int16_t(toX), std::int16_t(toY));
  return flag != 0;
}

// The test of the king's step to (toX, toY), on the board and not onto a piece of its own side.
[[gnu::noinline]] inline bool KingStepRejects(Side side, Board& b, int toX, int toY) {
  return check::KingStepIsAttacked(side, b, toX, toY);
}

// Tells whether a candidate of pieceId leaves side's king attacked. Without a hint every candidate
// takes the full test; with one, a piece whose moves cannot expose the king takes none, and a
// pinned piece's candidate is judged by its pin ray and the king's by the attacks on its target.
// It also keeps the piece's square, read once from pieceTable, for the iterator that it serves.
class CandidateTest {
 public:
  CandidateTest(Side side, PieceId pieceId, Board& b, HintedCheck kind, std::uint64_t pinRay = 0)
      : CandidateTest(side, pieceId, pieceTable[pieceId], b, kind, pinRay) {}
  CandidateTest(Side side, PieceId pieceId, Square from, Board& b, HintedCheck kind,
                std::uint64_t pinRay = 0)
      : side_(side), pieceId_(pieceId), from_(from), b_(b), kind_(kind), pinRay_(pinRay) {}

  // Where the piece stands.
  int FromX() const { return from_.x; }
  int FromY() const { return from_.y; }

  bool Rejects(int toX, int toY) const {
    if (kind_ == HintedCheck::None) return false;
    if (kind_ == HintedCheck::Pinned) return (pinRay_ & check::SquareBit(toX, toY)) == 0;
    if (kind_ == HintedCheck::King) return KingStepRejects(side_, b_, toX, toY);
    return FullTestRejects(side_, pieceId_, b_, toX, toY);
  }

 private:
  Side side_;
  PieceId pieceId_;
  Square from_;
  Board& b_;
  HintedCheck kind_;
  std::uint64_t pinRay_;
};

// The pawn: single step, double step, capture towards the lower column, then the higher.
[[gnu::always_inline]] inline void PawnMove(std::int16_t& moveState, Side side, std::int16_t& fromX,
                                            std::int16_t& fromY, std::int16_t& toX,
                                            std::int16_t& toY, const Board& b,
                                            const CandidateTest& test) {
  const int x = test.FromX();
  const int y = test.FromY();
  const int top = side != humanSide;  // the side at the top moves down the screen
  const int dy = 2 * top - 1;
  const int ahead = y + dy;
  const int firstEnemy = 17 - 16 * side;
  const auto yield = [&](int tx, int ty, int nextState) {
    fromX = std::int16_t(x);
    fromY = std::int16_t(y);
    toX = std::int16_t(tx);
    toY = std::int16_t(ty);
    moveState = std::int16_t(nextState);
  };
  int state = moveState;
  if (state == 1) {
    if (y != 1 && y != 8 && b[x][ahead] == 0 && !test.Rejects(x, ahead)) {
      return yield(x, ahead, 2);
    }
    state = 2;
  }
  if (state == 2) {
    if (y == 7 - 5 * top && b[x][ahead] == 0 && b[x][ahead + dy] == 0 &&
        !test.Rejects(x, ahead + dy)) {
      return yield(x, ahead + dy, 3);
    }
    state = 3;
  }
  if (state == 3) {
    if (IsEnemy(b[x - 1][ahead], firstEnemy) && !test.Rejects(x - 1, ahead)) {
      return yield(x - 1, ahead, 4);
    }
  }
  if (IsEnemy(b[x + 1][ahead], firstEnemy) && !test.Rejects(x + 1, ahead)) {
    return yield(x + 1, ahead, LastMoveState + 1);
  }
  moveState = NoMoveState + 1;
}

// A stepping piece: state n is the target at steps[n - 1]; the last of the eight returns 71.
[[gnu::always_inline]] inline void SteppingMove(const Step (&steps)[8], std::int16_t& moveState,
                                                Side side, std::int16_t& fromX, std::int16_t& fromY,
                                                std::int16_t& toX, std::int16_t& toY,
                                                const Board& b, const CandidateTest& test) {
  const int x = test.FromX();
  const int y = test.FromY();
  const int firstEnemy = 17 - 16 * side;
  for (int n = moveState; n <= 8; ++n) {
    const int tx = x + steps[n - 1].dx;
    const int ty = y + steps[n - 1].dy;
    if (!OnBoard(tx, ty)) continue;
    const int target = b[tx][ty];
    if ((target == 0 || IsEnemy(target, firstEnemy)) && !test.Rejects(tx, ty)) {
      fromX = std::int16_t(x);
      fromY = std::int16_t(y);
      toX = std::int16_t(tx);
      toY = std::int16_t(ty);
      moveState = std::int16_t(n == 8 ? LastMoveState + 1 : n + 1);
      return;
    }
  }
  moveState = NoMoveState + 1;
}

// A sliding piece's state 7 * d + k, less one, read as its ray d and its distance k on the ray.
struct SlidingState {
  std::uint8_t ray;
  std::uint8_t distance;
};
constexpr auto SlidingStates = [] {
  std::array<SlidingState, 7 * 8> states{};
  for (int d = 0; d < 8; ++d) {
    for (int k = 1; k <= 7; ++k)
      states[7 * d + k - 1] = SlidingState{std::uint8_t(d), std::uint8_t(k)};
  }
  return states;
}();

// A sliding piece with rayCount rays: state 7 * d + k is the square at distance k on ray d. A
// quiet move returns the next square of its ray, a capture the first state of the next ray (71 on
// the last ray); a square that leaves the king attacked is passed over and the ray goes on.
template <int rayCount>
[[gnu::always_inline]] inline void SlidingMove(const Step (&rays)[rayCount],
                                               std::int16_t& moveState, Side side,
                                               std::int16_t& fromX, std::int16_t& fromY,
                                               std::int16_t& toX, std::int16_t& toY, const Board& b,
                                               const CandidateTest& test) {
  const int x = test.FromX();
  const int y = test.FromY();
  const int firstEnemy = 17 - 16 * side;
  const unsigned state = unsigned(moveState) - 1u;
  if (state < 7u * rayCount) {
    int d = SlidingStates[state].ray;
    int k = SlidingStates[state].distance;
    for (; d < rayCount; ++d, k = 1) {
      const int dx = rays[d].dx;
      const int dy = rays[d].dy;
      for (int tx = x + k * dx, ty = y + k * dy; OnBoard(tx, ty); ++k, tx += dx, ty += dy) {
        const int target = b[tx][ty];
        const bool capture = target != 0;
        if (capture && !IsEnemy(target, firstEnemy)) break;
        if (!test.Rejects(tx, ty)) {
          fromX = std::int16_t(x);
          fromY = std::int16_t(y);
          toX = std::int16_t(tx);
          toY = std::int16_t(ty);
          const int next = !capture            ? 7 * d + k + 1
                           : d == rayCount - 1 ? LastMoveState + 1
                                               : 7 * d + 8;
          moveState = std::int16_t(next);
          return;
        }
        if (capture) break;
      }
    }
  }
  moveState = NoMoveState + 1;
}

constexpr Step QueenRays[8] = {{-1, 1}, {1, -1}, {1, 1}, {-1, -1},
                               {0, 1},  {0, -1}, {1, 0}, {-1, 0}};
constexpr Step BishopRays[4] = {{-1, 1}, {1, -1}, {1, 1}, {-1, -1}};
constexpr Step RookRays[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
constexpr Step KnightSteps[8] = {{1, -2}, {-1, -2}, {1, 2}, {-1, 2},
                                 {2, -1}, {-2, -1}, {2, 1}, {-2, 1}};
constexpr Step KingSteps[8] = {{0, -1}, {0, 1},   {1, 0}, {-1, 0},
                               {1, -1}, {-1, -1}, {1, 1}, {-1, 1}};

// The candidate test of pieceId under the node's hint.
[[gnu::always_inline]] inline CandidateTest HintedTest(const CheckHint& hint, Side side,
                                                       PieceId pieceId, Board& b) {
  const Square from = pieceTable[pieceId];
  const HintedCheck kind = HintedCheckOf(hint, from.x, from.y);
  if (kind == HintedCheck::Pinned) {
    return CandidateTest(side, pieceId, from, b, kind, PinRay(hint, b, from.x, from.y));
  }
  return CandidateTest(side, pieceId, from, b, kind);
}

}  // namespace movegen

// The iterators of movegen.h with the hint of side's node (MakeCheckHint on the same position):
// the same moves and moveState values, with the check test left out where the hint settles it.
[[gnu::always_inline]] inline void NextPawnMove(PieceId pieceId, std::int16_t& moveState, Side side,
                                                std::int16_t& fromX, std::int16_t& fromY,
                                                std::int16_t& toX, std::int16_t& toY, Board& b,
                                                const CheckHint& hint) {
  movegen::PawnMove(moveState, side, fromX, fromY, toX, toY, b,
                    movegen::HintedTest(hint, side, pieceId, b));
}
[[gnu::always_inline]] inline void NextRookMove(PieceId pieceId, std::int16_t& moveState, Side side,
                                                std::int16_t& fromX, std::int16_t& fromY,
                                                std::int16_t& toX, std::int16_t& toY, Board& b,
                                                const CheckHint& hint) {
  movegen::SlidingMove(movegen::RookRays, moveState, side, fromX, fromY, toX, toY, b,
                       movegen::HintedTest(hint, side, pieceId, b));
}
[[gnu::always_inline]] inline void NextKnightMove(PieceId pieceId, std::int16_t& moveState,
                                                  Side side, std::int16_t& fromX,
                                                  std::int16_t& fromY, std::int16_t& toX,
                                                  std::int16_t& toY, Board& b,
                                                  const CheckHint& hint) {
  movegen::SteppingMove(movegen::KnightSteps, moveState, side, fromX, fromY, toX, toY, b,
                        movegen::HintedTest(hint, side, pieceId, b));
}
[[gnu::always_inline]] inline void NextBishopMove(PieceId pieceId, std::int16_t& moveState,
                                                  Side side, std::int16_t& fromX,
                                                  std::int16_t& fromY, std::int16_t& toX,
                                                  std::int16_t& toY, Board& b,
                                                  const CheckHint& hint) {
  movegen::SlidingMove(movegen::BishopRays, moveState, side, fromX, fromY, toX, toY, b,
                       movegen::HintedTest(hint, side, pieceId, b));
}
[[gnu::always_inline]] inline void NextQueenMove(PieceId pieceId, std::int16_t& moveState,
                                                 Side side, std::int16_t& fromX,
                                                 std::int16_t& fromY, std::int16_t& toX,
                                                 std::int16_t& toY, Board& b,
                                                 const CheckHint& hint) {
  movegen::SlidingMove(movegen::QueenRays, moveState, side, fromX, fromY, toX, toY, b,
                       movegen::HintedTest(hint, side, pieceId, b));
}
[[gnu::always_inline]] inline void NextKingMove(PieceId pieceId, std::int16_t& moveState, Side side,
                                                std::int16_t& fromX, std::int16_t& fromY,
                                                std::int16_t& toX, std::int16_t& toY, Board& b,
                                                const CheckHint& hint) {
  movegen::SteppingMove(movegen::KingSteps, moveState, side, fromX, fromY, toX, toY, b,
                        movegen::HintedTest(hint, side, pieceId, b));
}

// The next move of pieceId, from the iterator of its kind (by its offset within side).
inline void NextPieceMove(PieceId pieceId, std::int16_t& moveState, Side side, std::int16_t& fromX,
                          std::int16_t& fromY, std::int16_t& toX, std::int16_t& toY, Board& b,
                          const CheckHint& hint) {
  switch (pieceId - 16 * side) {
    case 9:
    case 10:
      return NextRookMove(pieceId, moveState, side, fromX, fromY, toX, toY, b, hint);
    case 11:
    case 12:
      return NextKnightMove(pieceId, moveState, side, fromX, fromY, toX, toY, b, hint);
    case 13:
    case 14:
      return NextBishopMove(pieceId, moveState, side, fromX, fromY, toX, toY, b, hint);
    case 15:
      return NextQueenMove(pieceId, moveState, side, fromX, fromY, toX, toY, b, hint);
    case 16:
      return NextKingMove(pieceId, moveState, side, fromX, fromY, toX, toY, b, hint);
    default:
      return NextPawnMove(pieceId, moveState, side, fromX, fromY, toX, toY, b, hint);
  }
}
