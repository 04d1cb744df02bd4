// The move generator: the six iterators, each yielding the next move of one piece that its
// candidate test lets through, under the contract of movegen.h. The search and the move-tree
// counter run them here, inlined, with the test that the node's CheckHint gives; FullTest gives
// the test of every candidate in full.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "game/board.h"
#include "game/pieces.h"
#include "movegen/movegen.h"
#include "rules/check_hint.h"

namespace movegen {

struct Step {
  int dx;
  int dy;
};

// The iterators name a target by its cell on the Board. For a candidate off the
// board the tables below hold the cell of the piece's own square: the piece stands there, so the
// iterator reads a piece of its own side and passes the candidate over, or ends the ray, just as
// the board's edge asks, without a test of its own.
constexpr Cell CellOrOwnSquare(int x, int y, int tx, int ty) {
  return OnBoard(tx, ty) ? CellOf(tx, ty) : CellOf(x, y);
}

// The candidates of a stepping piece by the bit of its square: state n's target at entry n (1 to
// 8).
using SteppingTargets = std::array<std::array<Cell, 9>, 64>;
constexpr SteppingTargets TargetsOfSteps(const Step (&steps)[8]) {
  SteppingTargets targets{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      for (int n = 1; n <= 8; ++n) {
        const int tx = x + steps[n - 1].dx;
        const int ty = y + steps[n - 1].dy;
        targets[Index(BitOf(x, y))][n] = CellOrOwnSquare(x, y, tx, ty);
      }
    }
  }
  return targets;
}
// The knight's and the king's steps, in the order in which they try them.
constexpr Step KnightSteps[8] = {{1, -2}, {-1, -2}, {1, 2}, {-1, 2},
                                 {2, -1}, {-2, -1}, {2, 1}, {-2, 1}};
constexpr Step KingSteps[8] = {{0, -1}, {0, 1},   {1, 0}, {-1, 0},
                               {1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
constexpr SteppingTargets KnightTargets = TargetsOfSteps(KnightSteps);
constexpr SteppingTargets KingTargets = TargetsOfSteps(KingSteps);

// The queen's rays, in the order in which she searches them. The bishop searches the first four
// with the same state numbers, the rook the last four, renumbered from state 1.
constexpr Step QueenRays[8] = {{-1, 1}, {1, -1}, {1, 1}, {-1, -1},
                               {0, 1},  {0, -1}, {1, 0}, {-1, 0}};
constexpr int RookFirstRay = 4;

// The queen's candidates by the bit of her square: state 7 * d + k, at entry 7 * d + k (1 to 56),
// is the square at distance k on ray d.
constexpr auto QueenTargets = [] {
  std::array<std::array<Cell, 57>, 64> targets{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      for (int d = 0; d < 8; ++d) {
        for (int k = 1; k <= 7; ++k) {
          const int tx = x + k * QueenRays[d].dx;
          const int ty = y + k * QueenRays[d].dy;
          targets[Index(BitOf(x, y))][7 * d + k] = CellOrOwnSquare(x, y, tx, ty);
        }
      }
    }
  }
  return targets;
}();

// The first state of the ray after the one of state s: 7 * d + 8 for state 7 * d + k.
constexpr auto NextRayState = [] {
  std::array<std::uint8_t, 57> next{};
  for (int s = 1; s <= 56; ++s) next[s] = std::uint8_t(7 * ((s - 1) / 7) + 8);
  return next;
}();

// Each iterator is written once, as a scan of the piece's candidates from a state on: it calls
// take(cell, next) for each candidate that the test lets through, in the iterator's order, with
// the state that carries on after it, and stops when take returns true. NextMove takes the first
// candidate only; ForEachTarget takes them all in one pass, with no state kept between them.

// The pawn: single step, double step, capture towards the lower column, then the higher.
template <class Test, class Take>
[[gnu::always_inline]] inline void ScanPawn(int state, const Test& test, Take&& take) {
  const std::int16_t* cells = test.Cells();
  const int y = test.FromY();
  const int top = test.AtTop();
  const int dy = 2 * top - 1;
  const Cell ahead = CellAway(test.FromCell(), 0, dy);
  const int firstEnemy = FirstEnemy(test.PieceSide());
  if (state <= 1 && unsigned(y - 2) < 6u && cells[Index(ahead)] == 0 && !test.Rejects(ahead)) {
    if (take(ahead, 2)) return;
  }
  if (state <= 2) {
    const Cell twoAhead = CellAway(ahead, 0, dy);
    if (y == 7 - 5 * top && cells[Index(ahead)] == 0 && cells[Index(twoAhead)] == 0 &&
        !test.Rejects(twoAhead)) {
      if (take(twoAhead, 3)) return;
    }
  }
  if (state <= 3) {
    const Cell lower = CellAway(ahead, -1, 0);
    if (IsEnemy(cells[Index(lower)], firstEnemy) && !test.Rejects(lower)) {
      if (take(lower, 4)) return;
    }
  }
  const Cell higher = CellAway(ahead, 1, 0);
  if (IsEnemy(cells[Index(higher)], firstEnemy) && !test.Rejects(higher)) {
    take(higher, LastMoveState + 1);
  }
}

// A stepping piece: state n is the target at entry n of its candidates; the last of the eight
// carries on with 71.
template <class Test, class Take>
[[gnu::always_inline]] inline void ScanSteps(const SteppingTargets& candidates, int state,
                                             const Test& test, Take&& take) {
  const std::int16_t* cells = test.Cells();
  const Cell* targets = candidates[Index(BitOf(test.FromX(), test.FromY()))].data();
  const int firstEnemy = FirstEnemy(test.PieceSide());
  for (int n = state; n <= 8; ++n) {
    const Cell cell = targets[n];
    const int target = cells[Index(cell)];
    if ((target == 0 || IsEnemy(target, firstEnemy)) && !test.Rejects(cell)) {
      if (take(cell, n == 8 ? LastMoveState + 1 : n + 1)) return;
    }
  }
}

// A sliding piece with rayCount of the queen's rays from firstRay on: state 7 * d + k is the
// square at distance k on its ray d. A quiet move carries on with the next square of its ray, a
// capture with the first state of the next ray (71 on the last ray); a square that leaves the
// king attacked is passed over and the ray goes on.
template <int firstRay, int rayCount, class Test, class Take>
[[gnu::always_inline]] inline void ScanRays(int state, const Test& test, Take&& take) {
  constexpr int lastState = 7 * rayCount;
  const std::int16_t* cells = test.Cells();
  // The piece's state s is the queen's state 7 * firstRay + s.
  const Cell* targets =
      QueenTargets[Index(BitOf(test.FromX(), test.FromY()))].data() + 7 * firstRay;
  const int firstEnemy = FirstEnemy(test.PieceSide());
  int s = state;
  while (s <= lastState) {
    const Cell cell = targets[s];
    const int nextRay = NextRayState[s];
    const int target = cells[Index(cell)];
    if (target == 0) {
      if (!test.Rejects(cell) && take(cell, s + 1)) return;
      ++s;
      continue;
    }
    if (IsEnemy(target, firstEnemy) && !test.Rejects(cell)) {
      if (take(cell, nextRay > lastState ? LastMoveState + 1 : nextRay)) return;
    }
    s = nextRay;
  }
}

// The scan of iterator P from state on.
template <PieceKind P, class Test, class Take>
[[gnu::always_inline]] inline void Scan(int state, const Test& test, Take&& take) {
  if constexpr (P == PieceKind::Pawn) ScanPawn(state, test, take);
  if constexpr (P == PieceKind::Rook) ScanRays<RookFirstRay, 4>(state, test, take);
  if constexpr (P == PieceKind::Knight) ScanSteps(KnightTargets, state, test, take);
  if constexpr (P == PieceKind::Bishop) ScanRays<0, 4>(state, test, take);
  if constexpr (P == PieceKind::Queen) ScanRays<0, 8>(state, test, take);
  if constexpr (P == PieceKind::King) ScanSteps(KingTargets, state, test, take);
}

// The next move of a piece from iterator P, under the piece's candidate test, which also holds the
// piece's square: the move and the state to carry on from, or a state of NoMoveState or more when
// the piece has no further move.
template <PieceKind P>
[[gnu::always_inline]] inline void NextMove(std::int16_t& moveState, std::int16_t& fromX,
                                            std::int16_t& fromY, std::int16_t& toX,
                                            std::int16_t& toY, const CandidateTest& test) {
  int next = NoMoveState + 1;
  Scan<P>(
      moveState, test, [&](Cell cell, int nextState) __attribute__((always_inline)) {
        const Square to = SquareOf(cell);
        fromX = std::int16_t(test.FromX());
        fromY = std::int16_t(test.FromY());
        toX = to.x;
        toY = to.y;
        next = nextState;
        return true;
      });
  moveState = std::int16_t(next);
}

// Calls each(toCell) for the target Cell of every move that iterator P yields under the test, in
// the iterator's order.
template <PieceKind P, class Test, class Each>
[[gnu::always_inline]] inline void ForEachTarget(const Test& test, Each&& each) {
  Scan<P>(
      1, test, [&](Cell cell, int) __attribute__((always_inline)) {
        each(cell);
        return false;
      });
}

// Whether the hint frees piece's candidates from the test (never so for the king): its iterator
// then runs with UntestedCandidates, which leaves no test in its loop.
template <PieceKind P>
[[gnu::always_inline]] inline bool RejectsNothing(const CandidateTest& test) {
  return P != PieceKind::King && test.Checking() == HintedCheck::None;
}

// Runs moves(test) with piece j's candidate test under the node's hint, or with
// UntestedCandidates where the hint frees the piece from the test.
template <PieceKind P, class Moves>
[[gnu::always_inline]] inline void WithCandidateTest(PieceId j, Side side, const CheckHint& hint,
                                                     Board& b, Moves&& moves) {
  const CandidateTest test = HintedTest(hint, side, j, b);
  if (RejectsNothing<P>(test)) {
    moves(UntestedCandidates(test));
  } else {
    moves(test);
  }
}

// The same in a node whose king is not attacked (the hint's inCheck 0): a piece other than the
// king is then free of the test or pinned, and its iterator runs with a test that calls nothing.
template <PieceKind P, class Moves>
[[gnu::always_inline]] inline void WithCandidateTestOutOfCheck(PieceId j, Side side,
                                                               const CheckHint& hint, Board& b,
                                                               Moves&& moves) {
  const CandidateTest test = HintedTest(hint, side, j, b);
  if constexpr (P == PieceKind::King) {
    moves(test);
  } else if (test.Checking() == HintedCheck::None) {
    moves(UntestedCandidates(test));
  } else {
    moves(PinnedCandidates(test));
  }
}

// Calls visit.operator()<P>(j, bit) for each piece j of side's K-th kind by offset on the board,
// P being its kind and bit the bit of its square, in the order of their offsets. A piece is off
// the board exactly when its square has no bit: one look in the piece table tells both.
template <std::size_t K, class Visit>
[[gnu::always_inline]] inline void ForEachPieceBitOfKind(Side side, Visit& visit) {
  constexpr OffsetsOfKind kind = KindsByOffset[K];
  // A side is 0 or 1. Told so, the compiler knows that the piece numbers made from it are small
  // and need no widening from 16 bits at each use, which the browser's build gains from.
  if (side >> 1 != 0) __builtin_unreachable();
  for (int offset = kind.first; offset <= kind.last; ++offset) {
    const PieceId j = OwnPiece(side, offset);
    const Bit bit = pieceTable.Bit(j);
    if (bit == NoBit) continue;
    visit.template operator()<kind.kind>(j, bit);
  }
}

// The same without the bit: visit.operator()<P>(j).
template <std::size_t K, class Visit>
[[gnu::always_inline]] inline void ForEachPieceOfKind(Side side, Visit& visit) {
  const auto each = [&]<PieceKind P>(PieceId j, Bit) __attribute__((always_inline)) {
    visit.template operator()<P>(j);
  };
  ForEachPieceBitOfKind<K>(side, each);
}

// Calls visit.operator()<P>(j) for each piece j of side on the board, P being its kind, in the
// order of the pieces' offsets: pawns first, the king last.
template <class Visit>
[[gnu::always_inline]] inline void ForEachPiece(Side side, Visit&& visit) {
  // The attribute in its GNU form: clang reads the standard form in this place as one of the
  // lambda's type, ignores it and warns.
  [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
    (ForEachPieceOfKind<K>(side, visit), ...);
  }
  (std::make_index_sequence<KindsByOffset.size()>());
}

// Calls each(move) for every move of piece j, which stands on the board, that its iterator P
// yields in side's node with the hint, in the iterator's order. The candidate test is made once
// for all the piece's moves: the piece stands on the same square each time its iterator is called,
// each of its moves being taken back before the next one is asked for.
template <PieceKind P, class Each>
[[gnu::always_inline]] inline void ForEachMove(PieceId j, Side side, const CheckHint& hint,
                                               Board& b, Each&& each) {
  WithCandidateTest<P>(j, side, hint, b, [&](const auto& test) {
    ForEachTarget<P>(
        test, [&](Cell toCell) __attribute__((always_inline)) {
          const Square to = SquareOf(toCell);
          each(Move{std::int16_t(test.FromX()), std::int16_t(test.FromY()), to.x, to.y});
        });
  });
}

}  // namespace movegen
