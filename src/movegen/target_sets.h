// The squares that a piece reaches from its square, as one set (SquareSet): a knight's and a
// king's steps onto the board, a slider's rays up to and with the first piece in the way, and the
// pawns' moves of a whole side. The last ply of the search counts the moves of a piece from them at
// once where the order of its moves cannot change what the node gives.
#pragma once

#include <array>
#include <bit>

#include "game/board.h"
#include "game/pieces.h"
#include "movegen/iterators.h"
#include "rules/attack.h"

namespace movegen {

// The targets of the steps from each square in the order in which the piece tries them, as the
// sets of one square each (an empty set for a step off the board); for each target the number of
// its step, and for each step the targets of the steps before it.
struct StepOrder {
  std::array<std::array<SquareSet, 8>, 64> targets;
  std::array<std::array<std::uint8_t, 64>, 64> step;
  std::array<std::array<SquareSet, 8>, 64> before;
};
constexpr StepOrder OrderOfSteps(const Step (&steps)[8]) {
  StepOrder order{};
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      const int from = Index(BitOf(x, y));
      SquareSet earlier = 0;
      for (int n = 0; n < 8; ++n) {
        order.before[from][n] = earlier;
        const int tx = x + steps[n].dx;
        const int ty = y + steps[n].dy;
        if (!OnBoard(tx, ty)) continue;
        order.targets[from][n] = SquareBit(tx, ty);
        order.step[from][Index(BitOf(tx, ty))] = std::uint8_t(n);
        earlier |= SquareBit(tx, ty);
      }
    }
  }
  return order;
}
constexpr StepOrder KnightOrder = OrderOfSteps(KnightSteps);
constexpr StepOrder KingOrder = OrderOfSteps(KingSteps);

// The squares of each of the queen's rays from each square, to the board's edge.
constexpr auto RaySquares = [] {
  std::array<std::array<SquareSet, 64>, 8> rays{};
  for (int d = 0; d < 8; ++d) {
    for (int x = 1; x <= 8; ++x) {
      for (int y = 1; y <= 8; ++y) {
        for (int k = 1; OnBoard(x + k * QueenRays[d].dx, y + k * QueenRays[d].dy); ++k) {
          rays[d][Index(BitOf(x, y))] |=
              SquareBit(x + k * QueenRays[d].dx, y + k * QueenRays[d].dy);
        }
      }
    }
  }
  return rays;
}();

// For each square, the number of the queen's ray from it on which each other square lies (NoRay
// for none), and the squares of its rays up to each ray, that ray included: the squares that the
// iterators of the sliders, which scan the rays in that order, have passed by the end of it.
constexpr std::uint8_t NoRay = 8;
struct RayOrder {
  std::array<std::array<std::uint8_t, 64>, 64> ray;
  std::array<std::array<SquareSet, 8>, 64> upTo;
};
constexpr auto SliderOrder = [] {
  RayOrder order{};
  for (int from = 0; from < 64; ++from) {
    order.ray[from].fill(NoRay);
    SquareSet passed = 0;
    for (int d = 0; d < 8; ++d) {
      for (int to = 0; to < 64; ++to) {
        if ((RaySquares[d][from] >> to & 1) != 0) order.ray[from][to] = std::uint8_t(d);
      }
      passed |= RaySquares[d][from];
      order.upTo[from][d] = passed;
    }
  }
  return order;
}();

// What piece kind P (not a pawn or the king) reaches from the square of bit `from`, before the
// squares of its own side are taken out.
template <PieceKind P>
[[gnu::always_inline]] inline SquareSet Reach(Bit from, SquareSet occupied) {
  if constexpr (P == PieceKind::Knight) return attack::KnightSquares[Index(from)];
  if constexpr (P == PieceKind::Rook) return attack::RookReach(from, occupied);
  if constexpr (P == PieceKind::Bishop) return attack::BishopReach(from, occupied);
  if constexpr (P == PieceKind::Queen) {
    return attack::RookReach(from, occupied) | attack::BishopReach(from, occupied);
  }
}

// The first squares of the rays of a rook (entry 0), a bishop (1) and the queen (2) from each
// square: those next to it along its lines.
constexpr auto FirstStepsOf = [] {
  std::array<std::array<SquareSet, 64>, 3> steps{};
  for (int from = 0; from < 64; ++from) {
    steps[0][from] = attack::KingSquares[from] & attack::LinesThrough[0][from];
    steps[1][from] = attack::KingSquares[from] & attack::LinesThrough[1][from];
    steps[2][from] = attack::KingSquares[from];
  }
  return steps;
}();
template <PieceKind P>
constexpr SquareSet FirstSteps(Bit from) {
  return FirstStepsOf[P == PieceKind::Rook ? 0 : P == PieceKind::Bishop ? 1 : 2][Index(from)];
}

// The targets of the moves of a side's pawns, as the pawn's iterator finds them: a single step
// from the rows 2 to 7 onto an empty square, a double step from the starting row over two empty
// squares, and a capture of an enemy piece towards the lower and towards the higher column.
struct PawnTargets {
  SquareSet steps;  // single and double steps: no square is the target of both
  SquareSet lowerCaptures;
  SquareSet higherCaptures;
};

// The targets of pawns of a side whose pawns move towards the higher rows (atTop) or the lower,
// with the empty squares and the enemy's pieces.
[[gnu::always_inline]] inline PawnTargets PawnTargetsOf(SquareSet pawns, bool atTop,
                                                        SquareSet empty, SquareSet enemy) {
  const auto forward = [atTop](SquareSet s) { return atTop ? s << 1 : s >> 1; };
  const SquareSet middleRows = ~(RowSquares(1) | RowSquares(8));
  const SquareSet single = forward(pawns & middleRows) & empty;
  const SquareSet twice = forward(forward(pawns & RowSquares(atTop ? 2 : 7)) & empty) & empty;
  const SquareSet ahead = attack::AheadOf(pawns, atTop);
  return PawnTargets{single | twice, (ahead >> 8) & enemy, (ahead << 8) & enemy};
}

}  // namespace movegen
