// What the search and the split search share: a node's frame, the thinning test, a move's own
// value, the clamp of a reply on the ply above the thinned ones, the tie-break rule, recording a
// score, and going down one move. The last ply of a piece of work, which counts moves and draws
// without scoring them one by one, reads the same values and the same tie-break rule from here.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "game/board.h"
#include "game/pieces.h"
#include "movegen/iterators.h"
#include "movegen/make_move.h"
#include "platform/platform.h"
#include "rules/check_hint.h"
#include "search/search.h"

namespace search {

// What a move takes, by the kind of the piece on its target square, in the order of PieceKind.
constexpr std::array<std::int16_t, 6> ValueOfKind = {5, 14, 13, 13, 28, 0};
// The same by the PieceId on the target square, 0 for an empty one.
constexpr auto CaptureValue = [] {
  std::array<std::int16_t, 33> values{};
  for (int id = 1; id <= 32; ++id) values[id] = ValueOfKind[static_cast<int>(KindOf(PieceId(id)))];
  return values;
}();
// What a pawn's move onto its last row is worth, in place of what it takes.
constexpr int PromotionValue = 10;

// The groups of pieces that the thinning tells apart: the rooks, knights and bishops share one.
enum class ThinningGroup { Pawn, Officer, Queen, King };

constexpr ThinningGroup GroupOf(PieceKind kind) {
  switch (kind) {
    case PieceKind::Pawn:
      return ThinningGroup::Pawn;
    case PieceKind::Queen:
      return ThinningGroup::Queen;
    case PieceKind::King:
      return ThinningGroup::King;
    default:
      return ThinningGroup::Officer;
  }
}

// Every move takes the thinning draw, 0 to 9, on every ply: whether a quiet move on a thinned ply
// goes on is told by the group of the moving piece and the draw r.
constexpr std::int16_t ThinningRange = 10;
template <ThinningGroup G>
constexpr bool Survives(int r) {
  if (r == 7) return true;
  if constexpr (G == ThinningGroup::Queen) return r >= 4 && r <= 6;
  if constexpr (G == ThinningGroup::Officer) return r == 4 || r == 5;
  return false;
}

// The values of one node that every move of it shares.
struct NodeFrame {
  int side;
  int depth;
  int promotionRow;  // the last row of side's pawns
  bool thinned;      // quiet moves are dropped at random on this ply
  bool clamped;      // the ply just above the thinned ones
  CheckHint hint;    // what the check test may take for granted in the node's position
};

// The frame of side's node on b, with pieceTable in step with b, at remaining depth `depth`.
[[gnu::always_inline]] inline NodeFrame MakeFrame(int side, int depth, const Board& b) {
  return NodeFrame{side,
                   depth,
                   LastPawnRow(static_cast<Side>(side)),
                   depth <= randomDepth && depth != 1,
                   depth == randomDepth + 1,
                   MakeCheckHint(static_cast<Side>(side), b)};
}

// A move's own value: what it takes, or the promotion value for a pawn reaching its last row.
template <ThinningGroup G>
[[gnu::always_inline]] inline int OwnValue(PieceId taken, int toY, const NodeFrame& f) {
  if constexpr (G == ThinningGroup::Pawn) {
    if (toY == f.promotionRow) return PromotionValue;
  }
  return CaptureValue[taken];
}

// The value of a move of own value `own` against the best reply's score: on the ply just above the
// thinned ones a reply from -19 to -6 counts as -5 and one below -30000 as -30000.
[[gnu::always_inline]] inline int MoveValue(int own, int reply, const NodeFrame& f) {
  if (f.clamped) {
    if (reply >= -19 && reply <= -6) {
      reply = -5;
    } else if (reply < -30000) {
      reply = -30000;
    }
  }
  return own - reply;
}

// The tie-break rule: a move takes the tie-break draw when its value reaches the best so far, a
// higher value raising the best first; one draw in five then replaces the stored move.
constexpr bool TakesTieBreakDraw(int value, int best) {
  return value >= best;
}
constexpr std::int16_t TieBreakRange = 5;
constexpr std::int16_t TieBreakReplaces = 3;

// Scores one move of value `value` against the slot, with the tie-break draw taken by draw
// (Random, or a RandomCopy). The entry holds a Move or what stands for one.
template <class Entry, class Draw>
[[gnu::always_inline]] inline void Record(int value, std::int16_t& score, Entry& entry,
                                          const Entry& move, Draw&& draw) {
  if (value > score) {
    score = static_cast<std::int16_t>(value);
    entry = move;
  }
  if (TakesTieBreakDraw(value, score)) {
    // One draw in five replaces the move, a choice that no branch predictor can foresee: where the
    // entry is a number, it is made without a branch.
    const bool replace = draw(TieBreakRange) == TieBreakReplaces;
    if constexpr (std::is_integral_v<Entry>) {
      const Entry keep = Entry(replace) - 1;  // all ones when the entry is kept
      entry = (entry & keep) | (move & ~keep);
    } else if (replace) {
      entry = move;
    }
  }
}
[[gnu::always_inline]] inline void Record(int value, std::int16_t& score, Move& entry,
                                          const Move& move) {
  Record(value, score, entry, move, Random);
}

// One move of piece j on a ply above the last: the thinning draw is taken and a quiet move that it
// drops gives false. Otherwise the move is made on b and in pieceTable, reply() runs on the
// position after it, and the move is taken back; taken receives what the move took.
template <ThinningGroup G, class Reply>
[[gnu::always_inline]] inline bool GoDown(const NodeFrame& f, PieceId j, const Move& move, Board& b,
                                          PieceId& taken, Reply&& reply) {
  const int r = Random(ThinningRange);
  taken = b[move.toX][move.toY];
  if (f.thinned && taken == 0 && !Survives<G>(r)) return false;
  const movegen::MadeMove made = movegen::MakeMove(b, j, move);
  reply();
  movegen::TakeBackMove(b, made);
  return true;
}

// Moves counted by the piece of work that runs on this thread.
extern constinit thread_local std::int64_t workerMoves;

// All moves of piece j, of kind P, on the last ply: each is worth what it takes (or the
// promotion value), and nothing is made on the board.
// With OutOfCheck the node's king is not attacked, and only the king's test calls a routine.
template <PieceKind P, ThinningGroup G, class Test, class Node>
[[gnu::always_inline]] inline void LastPlyTargets(const Test& test, const NodeFrame& f, Node& node,
                                                  Board& b) {
  const std::int16_t* cells = Cells(b);
  const Cell fromCell = test.FromCell();
  movegen::ForEachTarget<P>(
      test, [&](Cell toCell) __attribute__((always_inline)) {
        const Square to = SquareOf(toCell);
        node.Add(OwnValue<G>(cells[Index(toCell)], to.y, f), fromCell, toCell, b,
                 Move{std::int16_t(test.FromX()), std::int16_t(test.FromY()), to.x, to.y});
      });
}
template <PieceKind P, ThinningGroup G, bool OutOfCheck, class Node>
[[gnu::always_inline]] inline void LastPlyMoves(PieceId j, const NodeFrame& f, Node& node,
                                                Board& b) {
  const auto moves = [&](const auto& test) __attribute__((always_inline)) {
    LastPlyTargets<P, G>(test, f, node, b);
  };
  if constexpr (OutOfCheck) {
    movegen::WithCandidateTestOutOfCheck<P>(j, static_cast<Side>(f.side), f.hint, b, moves);
  } else {
    movegen::WithCandidateTest<P>(j, static_cast<Side>(f.side), f.hint, b, moves);
  }
}

// Side's node on the last ply of a piece of SplitSearch's work below the work's root, whose stored
// move is never read: it counts the node's moves and draws, and keeps score as Search would.
void UnreadLastPly(int side, std::int16_t& score, Board& b, MoveLine& bestLine);

}  // namespace search
