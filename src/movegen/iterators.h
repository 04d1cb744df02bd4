// The move generator: the six iterators, each yielding the next move of one piece that its
// candidate test lets through. movegen.h gives them with the full check test; the search and the
// move-tree counter use them here, inlined, with the test that the node's CheckHint gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "game/board.h"
#include "movegen/check_hint.h"
#include "movegen/movegen.h"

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

// The six iterators, one for each kind of piece.
enum class Iterator { Pawn, Rook, Knight, Bishop, Queen, King };

// The next move of a piece from iterator I, under the piece's candidate test, which also holds the
// piece's square.
template <Iterator I>
[[gnu::always_inline]] inline void NextMove(std::int16_t& moveState, Side side, std::int16_t& fromX,
                                            std::int16_t& fromY, std::int16_t& toX,
                                            std::int16_t& toY, const Board& b,
                                            const CandidateTest& test) {
  if constexpr (I == Iterator::Pawn) PawnMove(moveState, side, fromX, fromY, toX, toY, b, test);
  if constexpr (I == Iterator::Rook) {
    SlidingMove(RookRays, moveState, side, fromX, fromY, toX, toY, b, test);
  }
  if constexpr (I == Iterator::Knight) {
    SteppingMove(KnightSteps, moveState, side, fromX, fromY, toX, toY, b, test);
  }
  if constexpr (I == Iterator::Bishop) {
    SlidingMove(BishopRays, moveState, side, fromX, fromY, toX, toY, b, test);
  }
  if constexpr (I == Iterator::Queen) {
    SlidingMove(QueenRays, moveState, side, fromX, fromY, toX, toY, b, test);
  }
  if constexpr (I == Iterator::King) {
    SteppingMove(KingSteps, moveState, side, fromX, fromY, toX, toY, b, test);
  }
}

// The kinds of a side's pieces by their offsets within the side, in the order of the offsets.
struct PieceKind {
  Iterator iterator;
  int first;
  int last;
};
constexpr std::array<PieceKind, 6> PieceKinds = {{
    {Iterator::Pawn, 1, 8},
    {Iterator::Rook, 9, 10},
    {Iterator::Knight, 11, 12},
    {Iterator::Bishop, 13, 14},
    {Iterator::Queen, 15, 15},
    {Iterator::King, 16, 16},
}};

// The iterator of the piece at offset 1 to 16 within its side.
constexpr auto IteratorOfOffset = [] {
  std::array<Iterator, 17> iterators{};
  for (const PieceKind& kind : PieceKinds) {
    for (int offset = kind.first; offset <= kind.last; ++offset) iterators[offset] = kind.iterator;
  }
  return iterators;
}();

template <std::size_t K, class Visit>
[[gnu::always_inline]] inline void ForEachPieceOfKind(Side side, Visit& visit) {
  constexpr PieceKind kind = PieceKinds[K];
  for (int offset = kind.first; offset <= kind.last; ++offset) {
    const auto j = PieceId(16 * side + offset);
    if (pieceTable[j].x == 9) continue;
    visit.template operator()<kind.iterator>(j);
  }
}

// Calls visit.operator()<I>(j) for each piece j of side on the board, I being its iterator, in the
// order of the pieces' offsets: pawns first, the king last.
template <class Visit>
[[gnu::always_inline]] inline void ForEachPiece(Side side, Visit&& visit) {
  // The attribute in its GNU form: clang reads the standard form in this place as one of the
  // lambda's type, ignores it and warns.
  [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
    (ForEachPieceOfKind<K>(side, visit), ...);
  }
  (std::make_index_sequence<PieceKinds.size()>());
}

// Calls each(move) for every move of piece j, which stands on the board, that its iterator I
// yields in side's node with the hint, in the iterator's order. The candidate test is made once
// for all the piece's moves: the piece stands on the same square each time its iterator is called,
// each of its moves being taken back before the next one is asked for.
template <Iterator I, class Each>
[[gnu::always_inline]] inline void ForEachMove(PieceId j, Side side, const CheckHint& hint,
                                               Board& b, Each&& each) {
  const CandidateTest test = HintedTest(hint, side, j, b);
  std::int16_t state = 1;
  std::int16_t fromX = 0, fromY = 0, toX = 0, toY = 0;
  while (state < LastMoveState) {
    NextMove<I>(state, side, fromX, fromY, toX, toY, b, test);
    if (state >= NoMoveState) continue;
    each(Move{fromX, fromY, toX, toY});
  }
}

}  // namespace movegen

// The next move of pieceId from the iterator of its kind, with the hint of side's node
// (MakeCheckHint on the same position): the moves and moveState values of movegen.h, with the
// check test left out where the hint settles it.
inline void NextPieceMoveHinted(PieceId pieceId, std::int16_t& moveState, Side side,
                                std::int16_t& fromX, std::int16_t& fromY, std::int16_t& toX,
                                std::int16_t& toY, Board& b, const CheckHint& hint) {
  using movegen::Iterator;
  using movegen::NextMove;
  const movegen::CandidateTest test = movegen::HintedTest(hint, side, pieceId, b);
  switch (movegen::IteratorOfOffset[pieceId - 16 * side]) {
    case Iterator::Pawn:
      return NextMove<Iterator::Pawn>(moveState, side, fromX, fromY, toX, toY, b, test);
    case Iterator::Rook:
      return NextMove<Iterator::Rook>(moveState, side, fromX, fromY, toX, toY, b, test);
    case Iterator::Knight:
      return NextMove<Iterator::Knight>(moveState, side, fromX, fromY, toX, toY, b, test);
    case Iterator::Bishop:
      return NextMove<Iterator::Bishop>(moveState, side, fromX, fromY, toX, toY, b, test);
    case Iterator::Queen:
      return NextMove<Iterator::Queen>(moveState, side, fromX, fromY, toX, toY, b, test);
    case Iterator::King:
      return NextMove<Iterator::King>(moveState, side, fromX, fromY, toX, toY, b, test);
  }
}
