// The last ply of a piece of SplitSearch's work below the work's root, where the split search
// spends most of its time. Its stored moves are never read, so it counts each piece's moves and
// draws from the sets of their targets rather than one by one, with the result of the iterators.
#include <bit>
#include <cstdint>

#include "movegen/iterators.h"
#include "movegen/target_sets.h"
#include "platform/platform.h"
#include "search/node.h"

namespace {

using namespace search;

// The routines of the last ply that count the squares of sets are routines of their own, never
// inlined, and are built twice where the processor may have an instruction that counts them, once
// with it and once without; the program's loader picks the form for the processor. Not under
// ThreadSanitizer, whose runtime is not ready yet when the loader picks. Clang never inlines a
// routine built twice, and refuses to be told so. An attribute is not a value: only a macro can
// name it once.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && defined(__clang__)
#define OWN_ROUTINE_WITH_POPCOUNT_FORM gnu::target_clones("popcnt", "default")
#elif defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define OWN_ROUTINE_WITH_POPCOUNT_FORM gnu::target_clones("popcnt", "default"), gnu::noinline
#else
#define OWN_ROUTINE_WITH_POPCOUNT_FORM gnu::noinline
#endif

// A last-ply node of a piece of SplitSearch's work below the work's root, whose stored move is
// never read, as the work's best-line table is thrown away. It only counts its moves and its
// draws: each move takes the thinning draw, and a move whose value reaches the best so far the
// tie-break draw too, whatever the draws give. The generator jumps over them at the end and stands
// where it would after drawing them one by one. Both counts share one number, the moves in its
// high half: this loop then needs one register for them.
class UnreadLastPlyNode {
 public:
  // A move's value is never below 0, so the best so far can start at 0 where the slot holds less:
  // every value reaches either. The slot keeps its score when the node has no move.
  UnreadLastPlyNode(std::int16_t score, const Move&) : best_(score > 0 ? score : 0) {}

  [[gnu::always_inline]] void Add(int value, Cell, Cell, Board&, const Move&) { AddWorth(value); }

  // Counts a move of the value.
  [[gnu::always_inline]] void AddWorth(int value) {
    CountWorthless();
    counts_ += TakesTieBreakDraw(value, best_) ? OneMove + 2 : OneMove + 1;
    if (value > best_) best_ = value;
  }

  // Counts n moves worth nothing, as n calls of Add with value 0 would, in any order: each takes
  // the thinning draw, and the tie-break draw too while the best so far is 0. They are counted when
  // the best so far next changes, or at the end.
  [[gnu::always_inline]] void AddWorthless(int n) { worthless_ += n; }

  // Writes the score back, and leaves the stored move as it was.
  [[gnu::always_inline]] void Finish(std::int16_t& score, Move&) {
    CountWorthless();
    if (counts_ >= OneMove) score = static_cast<std::int16_t>(best_);
    randSeed = RandomStateAfter(randSeed, counts_ & (OneMove - 1));
    workerMoves += counts_ / OneMove;
  }

 private:
  // One move in counts_; the draws, at most two for each of a side's at most 137 moves, fit below.
  static constexpr int OneMove = 1 << 16;
  static_assert(2 * 137 <= MaxRandomSteps && MaxRandomSteps < OneMove);

  [[gnu::always_inline]] void CountWorthless() {
    counts_ += worthless_ * (TakesTieBreakDraw(0, best_) ? OneMove + 2 : OneMove + 1);
    worthless_ = 0;
  }

  int best_;
  int counts_ = 0;
  int worthless_ = 0;  // moves worth nothing not yet in counts_
};

// The moves of side's piece j, of kind P, one by one: the rare case of the last ply of a piece of
// work, kept out of its loop. With OutOfCheck the node's king is not attacked. The node's frame is
// made again here rather than handed over, so that the caller's stays in registers.
template <PieceKind P, bool OutOfCheck>
[[gnu::noinline]] UnreadLastPlyNode OneByOne(PieceId j, int side, UnreadLastPlyNode node,
                                             Board& b) {
  LastPlyMoves<P, GroupOf(P), OutOfCheck>(j, MakeFrame(side, 1, b), node, b);
  return node;
}

// The moves to the targets of a knight or the king on the square of bit `from`, some of them worth
// something (gains), in the order of its steps. The moves worth nothing after the first one worth
// something all take the same draws, as the best so far is then above 0: only those before it and
// the order of the moves worth something count.
[[OWN_ROUTINE_WITH_POPCOUNT_FORM]] UnreadLastPlyNode InStepOrder(const movegen::StepOrder& order,
                                                                 Bit from, SquareSet targets,
                                                                 SquareSet gains, const Board& b,
                                                                 UnreadLastPlyNode node) {
  const SquareSet worth = targets & gains;
  const SquareSet worthless = targets & ~gains;
  const auto value = [&](SquareSet square) {
    return CaptureValue[Cells(b)[Index(CellOf(LowestBit(square)))]];
  };
  const SquareSet first = worth & -worth;
  if (worth == first) {
    const int step = order.step[Index(from)][Index(LowestBit(first))];
    const int before = std::popcount(worthless & order.before[Index(from)][step]);
    node.AddWorthless(before);
    node.AddWorth(value(first));
    node.AddWorthless(std::popcount(worthless) - before);
    return node;
  }
  for (const SquareSet square : order.targets[Index(from)]) {
    if ((targets & square) == 0) continue;
    if ((gains & square) == 0) {
      node.AddWorthless(1);
    } else {
      node.AddWorth(value(square));
    }
  }
  return node;
}

// The squares on which a tested piece other than the king and a knight, standing on from, may end
// a move when the node's king is not attacked: its pin ray when it is pinned, every square when
// the king is off the board and nothing is pinned. Kept out of the loop of the last ply, which
// meets pinned pieces seldom. It takes the parts of the hint that it reads, so that the caller's
// hint stays in registers.
[[gnu::noinline]] SquareSet PinnedLimit(SquareSet pinnedSquares, int kingX, int kingY, Square from,
                                        const Board& b) {
  if ((pinnedSquares & SquareBit(from.x, from.y)) == 0) return ~SquareSet{0};
  return PinRay(kingX, kingY, b, from.x, from.y);
}

// The last ply of a piece of work below the work's root. A move there is worth something only
// when it takes a piece other than the king or a pawn reaches its last row, and the draws of a run
// of moves worth nothing do not depend on their order. So a piece, or the side's pawns all
// together, whose moves are all worth nothing has them counted at once from the set of their
// targets; a slider's, a knight's and the king's moves worth something are counted in their order
// from the same sets, a pawn's in the order of its iterator. The hint settles the check test of
// each piece but the king's as a limit on its targets: none for a piece that it frees, the squares
// that answer the attack for a piece that is not pinned when the king is attacked (InCheck), the
// pin ray for a pinned piece when it is not. A pinned piece has no move when the king is attacked,
// as no square of its pin ray answers the attack, and a pinned knight never has one.
template <bool InCheck>
[[gnu::always_inline]] inline void UnreadLastPlyOf(const NodeFrame& f, std::int16_t& score,
                                                   Board& b, MoveLine& bestLine) {
  UnreadLastPlyNode node(score, bestLine[1]);
  const Side side = static_cast<Side>(f.side);
  const PieceTable& table = pieceTable;
  const SquareSet own = table.Pieces(side);
  const SquareSet enemy = table.Pieces(1 - side);
  const SquareSet empty = ~(own | enemy);
  // The targets that are worth something to take.
  const SquareSet gains = enemy & ~table.OfKind(1 - side, PieceKind::King);
  const SquareSet lastRow = RowSquares(f.promotionRow);
  const std::int16_t* cells = Cells(b);
  const bool atTop = side != humanSide;
  // Whether a pawn move to one of the targets is worth something, and how many moves they are.
  const auto worthSomething = [&](const movegen::PawnTargets& t) __attribute__((always_inline)) {
    const SquareSet captures = t.lowerCaptures | t.higherCaptures;
    return ((captures & gains) | ((t.steps | captures) & lastRow)) != 0;
  };
  const auto count = [](const movegen::PawnTargets& t) __attribute__((always_inline)) {
    return std::popcount(t.steps) + std::popcount(t.lowerCaptures) +
           std::popcount(t.higherCaptures);
  };
  // Out of check the hint frees the pieces without their bit in testedPieces; in check, the
  // pieces that are not pinned are limited to the answering squares.
  const SquareSet limit = InCheck ? f.hint.answeringSquares : ~SquareSet{0};
  const auto tested = [&](PieceId j, Bit bit) {
    if constexpr (InCheck) return Holds(f.hint.pinnedSquares, bit);
    return (f.hint.testedPieces >> j & 1) != 0;
  };
  // The limit of a tested piece other than the king.
  const auto testedLimit = [&]<PieceKind P>(PieceId j, Bit bit) __attribute__((always_inline)) {
    if constexpr (InCheck || P == PieceKind::Knight) {
      // Out of check a knight is tested when it is pinned, or when the king is off the board and
      // nothing is pinned.
      if (InCheck || Holds(f.hint.pinnedSquares, bit)) return SquareSet{0};
      return limit;
    } else {
      return PinnedLimit(f.hint.pinnedSquares, f.hint.kingX, f.hint.kingY, table[j], b);
    }
  };
  const auto limited = [&](const movegen::PawnTargets& t, SquareSet squares)
      __attribute__((always_inline)) {
    return movegen::PawnTargets{t.steps & squares, t.lowerCaptures & squares,
                                t.higherCaptures & squares};
  };

  // The pawns. The iterator yields for each pawn its single step (onto an empty square, from rows
  // 2 to 7), its double step (from its starting row over two empty squares), its capture towards
  // the lower column, then the higher: PawnTargetsOf gives the same squares as sets. Where no pawn
  // is tested and none has a move worth something, all their moves are worthless and counted at
  // once; otherwise pawn by pawn, in the iterator's order.
  const bool pawnsTested = InCheck ? (table.Pawns(side) & f.hint.pinnedSquares) != 0
                                   : (f.hint.testedPieces & PawnIdsOf(side)) != 0;
  const movegen::PawnTargets pawns =
      limited(movegen::PawnTargetsOf(table.Pawns(side), atTop, empty, enemy), limit);
  if (!pawnsTested && !worthSomething(pawns)) {
    node.AddWorthless(count(pawns));
  } else {
    const auto pawn = [&]<PieceKind P>(PieceId j, Bit bit) __attribute__((always_inline)) {
      const movegen::PawnTargets its =
          limited(movegen::PawnTargetsOf(SetOf(bit), atTop, empty, enemy),
                  tested(j, bit) ? testedLimit.template operator()<P>(j, bit) : limit);
      if (!worthSomething(its)) {
        node.AddWorthless(count(its));
        return;
      }
      // In the iterator's order: a step (a single step onto the last row is worth something, and
      // leaves no double step), then the capture towards the lower column, then the higher.
      node.AddWorthless(std::popcount(its.steps & ~lastRow));
      if ((its.steps & lastRow) != 0) node.AddWorth(PromotionValue);
      for (const SquareSet capture : {its.lowerCaptures, its.higherCaptures}) {
        if (capture == 0) continue;
        node.AddWorth((capture & lastRow) != 0
                          ? PromotionValue
                          : CaptureValue[cells[Index(CellOf(LowestBit(capture)))]]);
      }
    };
    movegen::ForEachPieceBitOfKind<0>(side, pawn);
  }
  const auto atOnce = [&]<PieceKind P>(PieceId j, Bit bit) __attribute__((always_inline)) {
    if constexpr (P == PieceKind::King) {
      // The king's own steps. The iterator tries its steps onto squares not of its side and the
      // king's step test rejects those that the enemy attacks once the king has left its square;
      // the attack rule over all the candidates at once rejects the same. Only a step onto the
      // enemy king takes the full test, and then the king's moves go one by one.
      const SquareSet candidates = attack::KingSquares[Index(bit)] & ~own;
      if (candidates == 0) return;
      if ((candidates & enemy & ~gains) == 0) {
        const SquareSet safe =
            candidates & ~attack::AttackedAmong(candidates, static_cast<Side>(1 - side), !atTop,
                                                table, ~empty & ~SetOf(bit));
        if ((safe & gains) == 0) {
          node.AddWorthless(std::popcount(safe));
        } else {
          node = InStepOrder(movegen::KingOrder, bit, safe, gains, b, node);
        }
        return;
      }
      node = OneByOne<P, !InCheck>(j, side, node, b);
    } else {
      // A knight or a slider. Reach gives the targets of its iterator before the check test: a
      // knight's jumps onto the board, a slider's rays up to and with the first piece in the way;
      // less its own side's squares and outside its limit, the iterator's moves. A knight's moves
      // worth something are counted in the order of its jumps (InStepOrder), a slider's by its
      // rays, which the iterator scans in order, the empty squares of a ray before its piece.
      if constexpr (P != PieceKind::Knight) {
        // A slider hemmed in by its own side on every neighbouring square of its lines has no
        // move: so are most of them early in a game.
        if ((movegen::FirstSteps<P>(bit) & ~own) == 0) return;
      }
      const SquareSet targets =
          movegen::Reach<P>(bit, ~empty) & ~own &
          (tested(j, bit) ? testedLimit.template operator()<P>(j, bit) : limit);
      if ((targets & gains) == 0) {
        node.AddWorthless(std::popcount(targets));
        return;
      }
      if constexpr (P == PieceKind::Knight) {
        node = InStepOrder(movegen::KnightOrder, bit, targets, gains, b, node);
        return;
      } else {
        const SquareSet toTake = targets & gains;
        if ((toTake & (toTake - 1)) == 0) {
          // One piece to take, which ends its ray: the moves worth nothing on the rays before it
          // and on its own come first.
          const Bit to = LowestBit(toTake);
          const SquareSet worthless = targets & ~gains;
          const int before = std::popcount(
              worthless & movegen::SliderOrder
                              .upTo[Index(bit)][movegen::SliderOrder.ray[Index(bit)][Index(to)]]);
          node.AddWorthless(before);
          node.AddWorth(CaptureValue[cells[Index(CellOf(to))]]);
          node.AddWorthless(std::popcount(worthless) - before);
          return;
        }
        // Ray by ray in the iterator's order: the empty squares of a ray come before the piece
        // that ends it.
        constexpr int firstRay = P == PieceKind::Rook ? movegen::RookFirstRay : 0;
        constexpr int rayCount = P == PieceKind::Queen ? 8 : 4;
        for (int d = firstRay; d < firstRay + rayCount; ++d) {
          const SquareSet ray = targets & movegen::RaySquares[d][Index(bit)];
          const SquareSet taken = ray & gains;
          node.AddWorthless(std::popcount(ray & ~gains));
          if (taken != 0) {
            node.AddWorth(CaptureValue[cells[Index(CellOf(LowestBit(taken)))]]);
          }
        }
      }
    }
  };
  [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
    (movegen::ForEachPieceBitOfKind<K + 1>(side, atOnce), ...);
  }
  (std::make_index_sequence<KindsByOffset.size() - 1>());
  node.Finish(score, bestLine[1]);
}

// Side's node in check on the last ply of a piece of work. The frame comes by value: handed over
// by reference, the caller's own frame would have to be kept in memory for every node.
[[OWN_ROUTINE_WITH_POPCOUNT_FORM]] void UnreadLastPlyInCheck(NodeFrame f, std::int16_t& score,
                                                             Board& b, MoveLine& bestLine) {
  UnreadLastPlyOf<true>(f, score, b, bestLine);
}
// Side's node on the last ply of a piece of work below the work's root, in the routine built
// twice. Its frame is made here, where the routine that uses it can keep it in registers.
[[OWN_ROUTINE_WITH_POPCOUNT_FORM]] void UnreadNode(int side, std::int16_t& score, Board& b,
                                                   MoveLine& bestLine) {
  const NodeFrame f = MakeFrame(side, 1, b);
  if (f.hint.inCheck != 0) {
    UnreadLastPlyInCheck(f, score, b, bestLine);
  } else {
    UnreadLastPlyOf<false>(f, score, b, bestLine);
  }
}

}  // namespace

// The routine of the node is called from here, not from the search: a routine built twice is
// called through a name that Clang gives only the file that builds it.
void search::UnreadLastPly(int side, std::int16_t& score, Board& b, MoveLine& bestLine) {
  UnreadNode(side, score, b, bestLine);
}
