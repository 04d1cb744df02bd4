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

// The value of taking the piece on the lowest square of a set that is not empty, with the cells
// of the board.
[[gnu::always_inline]] inline int TakenValue(const std::int16_t* cells, SquareSet square) {
  return CaptureValue[cells[Index(CellOf(LowestBit(square)))]];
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
  const SquareSet first = worth & -worth;
  if (worth == first) {
    const int step = order.step[Index(from)][Index(LowestBit(first))];
    const int before = std::popcount(worthless & order.before[Index(from)][step]);
    node.AddWorthless(before);
    node.AddWorth(TakenValue(Cells(b), first));
    node.AddWorthless(std::popcount(worthless) - before);
    return node;
  }
  for (const SquareSet square : order.targets[Index(from)]) {
    if ((targets & square) == 0) continue;
    if ((gains & square) == 0) {
      node.AddWorthless(1);
    } else {
      node.AddWorth(TakenValue(Cells(b), square));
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
// of moves worth nothing do not depend on their order (UnreadLastPlyNode::AddWorthless). So the
// routines below count a piece's moves, or the side's pawns' all together, from the sets of their
// targets: those worth nothing at once, those worth something one by one in the order in which
// the piece's iterator yields them, with the moves worth nothing that come before each. They take
// the node's sets from here.
struct LastPlySets {
  Side side;
  bool atTop;  // side's pawns move towards the higher rows
  const PieceTable& table;
  const std::int16_t* cells;
  SquareSet own;
  SquareSet enemy;
  SquareSet empty;
  SquareSet gains;    // the targets worth something to take: the enemy's pieces but its king
  SquareSet lastRow;  // the last row of side's pawns
  // The targets of a piece that the hint frees from the check test: every square when the king is
  // not attacked, the squares that answer the attack when it is.
  SquareSet limit;
  const CheckHint& hint;
};

// The sets of side's node of the frame, with pieceTable in step with b.
template <bool InCheck>
[[gnu::always_inline]] inline LastPlySets SetsOf(const NodeFrame& f, const Board& b) {
  const Side side = static_cast<Side>(f.side);
  const PieceTable& table = pieceTable;
  const SquareSet own = table.Pieces(side);
  const SquareSet enemy = table.Pieces(1 - side);
  return LastPlySets{side,
                     side != humanSide,
                     table,
                     Cells(b),
                     own,
                     enemy,
                     ~(own | enemy),
                     enemy & ~table.OfKind(1 - side, PieceKind::King),
                     RowSquares(f.promotionRow),
                     InCheck ? f.hint.answeringSquares : ~SquareSet{0},
                     f.hint};
}

// The squares on which side's piece j of kind P, other than the king, on the square of bit, may
// end a move: the hint settles its check test as a limit on its targets, so that the targets
// within it are the moves that pass the test. A piece that the hint frees has the node's limit:
// out of check one without its bit in testedPieces, in check one that is not pinned. A pinned
// piece has no move in check, as no square of its pin ray answers the attack, and a pinned knight
// never has one; out of check any other tested piece is limited to its pin ray (PinnedLimit).
template <PieceKind P, bool InCheck>
[[gnu::always_inline]] inline SquareSet LimitOf(const LastPlySets& s, PieceId j, Bit bit,
                                                const Board& b) {
  if constexpr (InCheck) {
    return Holds(s.hint.pinnedSquares, bit) ? SquareSet{0} : s.limit;
  } else {
    if ((s.hint.testedPieces >> j & 1) == 0) return s.limit;
    if constexpr (P == PieceKind::Knight) {
      // Out of check a knight is tested when it is pinned, or when the king is off the board and
      // nothing is pinned.
      return Holds(s.hint.pinnedSquares, bit) ? SquareSet{0} : s.limit;
    } else {
      return PinnedLimit(s.hint.pinnedSquares, s.hint.kingX, s.hint.kingY, s.table[j], b);
    }
  }
}

// Pawns' targets within a set of squares.
[[gnu::always_inline]] inline movegen::PawnTargets Within(const movegen::PawnTargets& t,
                                                          SquareSet squares) {
  return movegen::PawnTargets{t.steps & squares, t.lowerCaptures & squares,
                              t.higherCaptures & squares};
}

// Whether a pawn move to one of the targets is worth something: it takes a piece other than the
// king, or it reaches the last row.
[[gnu::always_inline]] inline bool WorthSomething(const movegen::PawnTargets& t,
                                                  const LastPlySets& s) {
  const SquareSet captures = t.lowerCaptures | t.higherCaptures;
  return ((captures & s.gains) | ((t.steps | captures) & s.lastRow)) != 0;
}

// How many moves the pawns' targets are: no square is the target of two moves of one kind.
[[gnu::always_inline]] inline int MoveCount(const movegen::PawnTargets& t) {
  return std::popcount(t.steps) + std::popcount(t.lowerCaptures) + std::popcount(t.higherCaptures);
}

// The moves of side's pawn j on the square of bit. Its iterator yields its steps first (a single
// step onto the last row is worth something, and leaves no double step), then its capture towards
// the lower column, then the higher: so the steps worth nothing, then the promotion, then each
// capture.
template <bool InCheck>
[[gnu::always_inline]] inline void PawnMoves(const LastPlySets& s, PieceId j, Bit bit,
                                             UnreadLastPlyNode& node, const Board& b) {
  const movegen::PawnTargets its =
      Within(movegen::PawnTargetsOf(SetOf(bit), s.atTop, s.empty, s.enemy),
             LimitOf<PieceKind::Pawn, InCheck>(s, j, bit, b));
  if (!WorthSomething(its, s)) {
    node.AddWorthless(MoveCount(its));
    return;
  }
  node.AddWorthless(std::popcount(its.steps & ~s.lastRow));
  if ((its.steps & s.lastRow) != 0) node.AddWorth(PromotionValue);
  for (const SquareSet capture : {its.lowerCaptures, its.higherCaptures}) {
    if (capture == 0) continue;
    node.AddWorth((capture & s.lastRow) != 0 ? PromotionValue : TakenValue(s.cells, capture));
  }
}

// The moves of side's pawns. The iterator yields for each pawn its single step (onto an empty
// square, from rows 2 to 7), its double step (from its starting row over two empty squares), its
// capture towards the lower column, then the higher: PawnTargetsOf gives the same squares as
// sets, all the pawns' at once. Where no pawn is tested and none has a move worth something, they
// are all counted at once; otherwise pawn by pawn (PawnMoves).
template <bool InCheck>
[[gnu::always_inline]] inline void AllPawnMoves(const LastPlySets& s, UnreadLastPlyNode& node,
                                                const Board& b) {
  const bool tested = InCheck ? (s.table.Pawns(s.side) & s.hint.pinnedSquares) != 0
                              : (s.hint.testedPieces & PawnIdsOf(s.side)) != 0;
  const movegen::PawnTargets pawns =
      Within(movegen::PawnTargetsOf(s.table.Pawns(s.side), s.atTop, s.empty, s.enemy), s.limit);
  if (!tested && !WorthSomething(pawns, s)) {
    node.AddWorthless(MoveCount(pawns));
    return;
  }
  const auto pawn = [&]<PieceKind>(PieceId j, Bit bit) __attribute__((always_inline)) {
    PawnMoves<InCheck>(s, j, bit, node, b);
  };
  movegen::ForEachPieceBitOfKind<0>(s.side, pawn);
}

// The moves of side's knight j on the square of bit. Reach gives the targets of its iterator
// before the check test, its jumps onto the board; less its own side's squares and outside its
// limit, they are the iterator's moves. Those worth something are counted in the order of its
// jumps (InStepOrder).
template <bool InCheck>
[[gnu::always_inline]] inline void KnightMoves(const LastPlySets& s, PieceId j, Bit bit,
                                               UnreadLastPlyNode& node, const Board& b) {
  const SquareSet targets = movegen::Reach<PieceKind::Knight>(bit, ~s.empty) & ~s.own &
                            LimitOf<PieceKind::Knight, InCheck>(s, j, bit, b);
  if ((targets & s.gains) == 0) {
    node.AddWorthless(std::popcount(targets));
  } else {
    node = InStepOrder(movegen::KnightOrder, bit, targets, s.gains, b, node);
  }
}

// The moves of side's slider j, of kind P, on the square of bit. Reach gives the targets of its
// iterator before the check test, its rays up to and with the first piece in the way; less its
// own side's squares and outside its limit, they are the iterator's moves. The iterator scans the
// rays in order, the empty squares of a ray before the piece that ends it, so a piece to take
// comes after the moves worth nothing on the rays before its own and on its own.
template <PieceKind P, bool InCheck>
[[gnu::always_inline]] inline void SliderMoves(const LastPlySets& s, PieceId j, Bit bit,
                                               UnreadLastPlyNode& node, const Board& b) {
  // A slider hemmed in by its own side on every neighbouring square of its lines has no move: so
  // are most of them early in a game.
  if ((movegen::FirstSteps<P>(bit) & ~s.own) == 0) return;
  const SquareSet targets =
      movegen::Reach<P>(bit, ~s.empty) & ~s.own & LimitOf<P, InCheck>(s, j, bit, b);
  if ((targets & s.gains) == 0) {
    node.AddWorthless(std::popcount(targets));
    return;
  }
  const SquareSet toTake = targets & s.gains;
  if ((toTake & (toTake - 1)) == 0) {
    // One piece to take: the moves worth nothing before it, then it, then the rest.
    const Bit to = LowestBit(toTake);
    const SquareSet worthless = targets & ~s.gains;
    const int before = std::popcount(
        worthless &
        movegen::SliderOrder.upTo[Index(bit)][movegen::SliderOrder.ray[Index(bit)][Index(to)]]);
    node.AddWorthless(before);
    node.AddWorth(TakenValue(s.cells, toTake));
    node.AddWorthless(std::popcount(worthless) - before);
    return;
  }
  // Ray by ray.
  constexpr int firstRay = P == PieceKind::Rook ? movegen::RookFirstRay : 0;
  constexpr int rayCount = P == PieceKind::Queen ? 8 : 4;
  for (int d = firstRay; d < firstRay + rayCount; ++d) {
    const SquareSet ray = targets & movegen::RaySquares[d][Index(bit)];
    const SquareSet taken = ray & s.gains;
    node.AddWorthless(std::popcount(ray & ~s.gains));
    if (taken != 0) node.AddWorth(TakenValue(s.cells, taken));
  }
}

// The moves of side's king j on the square of bit, its own steps. The iterator tries its steps
// onto squares not of its side, and the king's step test rejects those that the enemy attacks once
// the king has left its square: the attack rule over all the candidates at once, with the king
// taken off the board, rejects the same. Those worth something are counted in the order of its
// steps (InStepOrder). Only a step onto the enemy king takes the full test, and then the king's
// moves go one by one (OneByOne).
template <bool InCheck>
[[gnu::always_inline]] inline void KingMoves(const LastPlySets& s, PieceId j, Bit bit,
                                             UnreadLastPlyNode& node, Board& b) {
  const SquareSet candidates = attack::KingSquares[Index(bit)] & ~s.own;
  if (candidates == 0) return;
  if ((candidates & s.enemy & ~s.gains) == 0) {
    const SquareSet safe =
        candidates & ~attack::AttackedAmong(candidates, static_cast<Side>(1 - s.side), !s.atTop,
                                            s.table, ~s.empty & ~SetOf(bit));
    if ((safe & s.gains) == 0) {
      node.AddWorthless(std::popcount(safe));
    } else {
      node = InStepOrder(movegen::KingOrder, bit, safe, s.gains, b, node);
    }
    return;
  }
  node = OneByOne<PieceKind::King, !InCheck>(j, s.side, node, b);
}

// Side's node of the frame on the last ply of a piece of work, in check or not: its pieces' moves
// in the order of the pieces' offsets, as the iterators go, the pawns first and the king last.
// The loop over the kinds stays in this routine: in a routine of its own, GCC builds the node
// with more instructions for each move (search_bench counts them).
template <bool InCheck>
[[gnu::always_inline]] inline void UnreadLastPlyOf(const NodeFrame& f, std::int16_t& score,
                                                   Board& b, MoveLine& bestLine) {
  UnreadLastPlyNode node(score, bestLine[1]);
  const LastPlySets s = SetsOf<InCheck>(f, b);
  AllPawnMoves<InCheck>(s, node, b);
  const auto piece = [&]<PieceKind P>(PieceId j, Bit bit) __attribute__((always_inline)) {
    if constexpr (P == PieceKind::King) {
      KingMoves<InCheck>(s, j, bit, node, b);
    } else if constexpr (P == PieceKind::Knight) {
      KnightMoves<InCheck>(s, j, bit, node, b);
    } else {
      SliderMoves<P, InCheck>(s, j, bit, node, b);
    }
  };
  [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
    (movegen::ForEachPieceBitOfKind<K + 1>(s.side, piece), ...);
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
