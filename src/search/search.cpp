#include "search/search.h"

#include <bit>
#include <cstdint>
#include <string>

#include "game/message_column.h"
#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "movegen/iterators.h"
#include "movegen/target_sets.h"
#include "platform/platform.h"
#include "search/node.h"

namespace search {

constinit thread_local std::int64_t workerMoves = 0;

void ShowMoveCount(std::int64_t count) {
  PutImage(MessageX, MoveCountY, blankImage, 0);
  OutTextXY(MessageX, MoveCountY, std::to_string(count));
}

}  // namespace search

namespace {

using namespace search;

// How the moves of a search are counted and shown.
enum class Mode {
  Silent,  // counted in nodeCount, the count shown every 10000 moves
  Shown,   // the same, and every counted move drawn on the board
  Worker,  // counted in the thread's own share, nothing drawn: a piece of work of SplitSearch
};

// Set when the key a has been pressed in the stepping display of this turn.
bool displayRunsOn = false;

// Moves left until the count next reaches a multiple of ShownCountInterval, when it is shown.
constinit std::int64_t movesToShownCount = 0;

// nodeCount in 64 bits when it was last widened: at the start of a search and at every shown count.
constinit std::int64_t widenedCount = 0;

// The count in 64 bits whose low 32 bits are nodeCount's value n: the first at or above the one
// widened last, which lies fewer than 2^32 moves back. So the shown count goes on past 2^31, where
// nodeCount wraps. It is kept out of the loops that count, which call it once in 10000 moves; with
// nodeCount passed in, rather than a 64-bit count kept beside it, GCC keeps those loops shorter.
[[gnu::noinline]] std::int64_t Widened(std::int32_t n) {
  widenedCount += static_cast<std::uint32_t>(static_cast<std::uint32_t>(n) -
                                             static_cast<std::uint32_t>(widenedCount));
  return widenedCount;
}

// Counts down from count `start` to the first count to show, the first multiple of the interval
// above it.
void StartCount(std::int32_t start) {
  widenedCount = start;
  const std::int64_t rest = start % ShownCountInterval;  // negative below 0
  movesToShownCount = (rest < 0 ? 0 : ShownCountInterval) - rest;
}

// The stepping display's keys: any key shows the next move, and a lets the rest run on.
constexpr OfferedKey StepKeys[] = {{"dalsi tah", SpaceKey}, {"a=bez krokovani", 'a'}};

// Draws b with the move made, and in the stepping display waits for a key.
void ShowMove(Board& b, int fromX, int fromY, int toX, int toY) {
  const std::int16_t kept = b[toX][toY];
  b[toX][toY] = b[fromX][fromY];
  b[fromX][fromY] = 0;
  DrawBoard(b);
  b[fromX][fromY] = b[toX][toY];
  b[toX][toY] = kept;
  if (treeDisplay == SteppingDisplay && !displayRunsOn) {
    OfferKeys(StepKeys);
    if (ReadKey() == 'a') displayRunsOn = true;
  }
}

template <Mode M>
void SearchNode(int side, int depth, std::int16_t& score, Board b, MoveLine& bestLine);
template <Mode M>
void SearchLastPly(int side, std::int16_t& score, Board& b, MoveLine& bestLine);

// Counts the moves of a search, as its mode asks: in nodeCount, which wraps like the 32-bit counter
// it is, with the count shown at every multiple of the interval and, in the display, every move
// drawn; or, for a piece of work, in workerMoves alone. The counts are read when the counter is
// made and written back by Flush, so that the last ply, which calls nothing that reads them, keeps
// them in registers for a whole node.
template <Mode M>
class MoveCounter {
 public:
  MoveCounter() : movesToShownCount_(movesToShownCount) {}

  [[gnu::always_inline]] void Count(Board& b, const Move& move) {
    ++counted_;
    if constexpr (M != Mode::Worker) {
      if (--movesToShownCount_ == 0) {
        Flush();
        ShowMoveCount(Widened(nodeCount));
        movesToShownCount_ = ShownCountInterval;
      }
      if constexpr (M == Mode::Shown) ShowMove(b, move.fromX, move.fromY, move.toX, move.toY);
    }
  }

  [[gnu::always_inline]] void Flush() {
    if constexpr (M == Mode::Worker) {
      workerMoves += counted_;
    } else {
      nodeCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(nodeCount) +
                                            static_cast<std::uint32_t>(counted_));
      movesToShownCount = movesToShownCount_;
    }
    counted_ = 0;
  }

 private:
  std::int64_t movesToShownCount_;
  std::int32_t counted_ = 0;
};

template <Mode M>
[[gnu::always_inline]] inline void Count(Board& b, const Move& move) {
  MoveCounter<M> counter;
  counter.Count(b, move);
  counter.Flush();
}

// What a node on the last ply works with while it scores its moves: its score slot, the move that
// it stores, the generator and the move count, held in locals and written back once, at the
// node's end. So this hottest loop keeps them in registers, not in memory that a store to the
// Board might change.
template <Mode M>
class LastPlyNode {
 public:
  LastPlyNode(std::int16_t score, const Move& stored)
      : score_(score),
        stored_(CellsOf(CellOf(stored.fromX, stored.fromY), CellOf(stored.toX, stored.toY))) {}

  // Scores and counts the move from fromCell to toCell, worth value. The thinning draw is taken
  // for every move, though the last ply is never thinned.
  [[gnu::always_inline]] void Add(int value, Cell fromCell, Cell toCell, Board& b,
                                  const Move& move) {
    static_cast<void>(random_(ThinningRange));
    Record(value, score_, stored_, CellsOf(fromCell, toCell), random_);
    counter_.Count(b, move);
  }

  // Writes the node's values back.
  [[gnu::always_inline]] void Finish(std::int16_t& score, Move& stored) {
    score = score_;
    const Square from = SquareOf(Cell(stored_ >> 8));
    const Square to = SquareOf(Cell(stored_ & 0xff));
    stored = Move{from.x, from.y, to.x, to.y};
    random_.HandBack();
    counter_.Flush();
  }

 private:
  // The stored move is kept as the cells of its two squares in one number.
  static int CellsOf(Cell fromCell, Cell toCell) { return Index(fromCell) << 8 | Index(toCell); }

  std::int16_t score_;
  int stored_;
  RandomCopy random_;
  MoveCounter<M> counter_;
};

// All moves of piece j on a ply above the last: each is made, answered by the other side's search
// one ply less deep, and taken back. The routine for one move is always inlined: left to itself,
// the browser's build keeps it apart, and its search runs slower for it.
template <Mode M, PieceKind P, ThinningGroup G>
void InnerMoves(PieceId j, const NodeFrame& f, std::int16_t& score, Board& b, MoveLine& bestLine) {
  movegen::ForEachMove<P>(
      j, static_cast<Side>(f.side), f.hint,
      b, [&](const Move& move) __attribute__((always_inline)) {
        PieceId taken = 0;
        std::int16_t reply = FreshScore;
        const bool searched = GoDown<G>(f, j, move, b, taken, [&] {
          if (f.depth == 2) {
            SearchLastPly<M>(1 - f.side, reply, b, bestLine);
          } else {
            SearchNode<M>(1 - f.side, f.depth - 1, reply, b, bestLine);
          }
        });
        if (!searched) return;
        Record(MoveValue(OwnValue<G>(taken, move.toY, f), reply, f), score, bestLine[f.depth],
               move);
        Count<M>(b, move);
      });
}

// All moves of side's pieces on the last ply, in the order of their offsets: pawns, rooks,
// knights, bishops, queen, king.
template <Mode M, bool OutOfCheck>
[[gnu::always_inline]] inline void LastPlyOf(const NodeFrame& f, std::int16_t& score, Board& b,
                                             MoveLine& bestLine) {
  LastPlyNode<M> node(score, bestLine[1]);
  movegen::ForEachPiece(static_cast<Side>(f.side), [&]<PieceKind P>(PieceId j) {
    LastPlyMoves<P, GroupOf(P), OutOfCheck>(j, f, node, b);
  });
  node.Finish(score, bestLine[1]);
}

// A node in check, where every candidate takes a test, is the rare case: it is kept apart, so that
// the loops of the other nodes call no test but the king's.
template <Mode M>
[[gnu::noinline]] void LastPlyInCheck(const NodeFrame& f, std::int16_t& score, Board& b,
                                      MoveLine& bestLine) {
  LastPlyOf<M, false>(f, score, b, bestLine);
}

// The shown search, which waits for the player and draws every move, runs the general form alone.
template <Mode M>
void LastPly(const NodeFrame& f, std::int16_t& score, Board& b, MoveLine& bestLine) {
  if constexpr (M == Mode::Shown) {
    LastPlyOf<M, false>(f, score, b, bestLine);
  } else if (f.hint.inCheck != 0) {
    LastPlyInCheck<M>(f, score, b, bestLine);
  } else {
    LastPlyOf<M, true>(f, score, b, bestLine);
  }
}

// A node on the last ply, on the Board of the move above it: it leaves the Board as it found it,
// so the copy that a node of the search takes of its Board is not needed. Below the root of a
// piece of work the last ply's stored moves are not kept.
template <Mode M>
void SearchLastPly(int side, std::int16_t& score, Board& b, MoveLine& bestLine) {
  if constexpr (M == Mode::Worker) {
    UnreadLastPly(side, score, b, bestLine);
  } else {
    LastPly<M>(MakeFrame(side, 1, b), score, b, bestLine);
  }
}

// The moves of side's pieces in the order of their offsets, pawns first and the king last.
template <Mode M>
void SearchNode(int side, int depth, std::int16_t& score, Board b, MoveLine& bestLine) {
  if (depth == 1) {
    SearchLastPly<M>(side, score, b, bestLine);
    return;
  }
  const NodeFrame f = MakeFrame(side, depth, b);
  movegen::ForEachPiece(static_cast<Side>(f.side), [&]<PieceKind P>(PieceId j) {
    InnerMoves<M, P, GroupOf(P)>(j, f, score, b, bestLine);
  });
}

}  // namespace

void search::SearchWork(Side side, int depth, std::int16_t& score, const Board& b,
                        MoveLine& bestLine, std::int64_t& moves) {
  workerMoves = 0;
  if (depth == 1) {
    // The work's root is on the last ply: its stored move is the one that SplitSearch reads. It is
    // searched once, in the general form.
    Board copy = b;
    LastPlyOf<Mode::Worker, false>(MakeFrame(side, 1, copy), score, copy, bestLine);
  } else {
    SearchNode<Mode::Worker>(side, depth, score, b, bestLine);
  }
  moves = workerMoves;
}

void Search(Side side, std::int16_t depth, std::int16_t& score, Board b, MoveLine& bestLine) {
  StartCount(nodeCount);
  if (treeDisplay < NoDisplay) {
    SearchNode<Mode::Shown>(side, depth, score, b, bestLine);
  } else {
    SearchNode<Mode::Silent>(side, depth, score, b, bestLine);
  }
}

std::int64_t CountedMoves() {
  return Widened(nodeCount);
}

void RestartSearchDisplay() {
  displayRunsOn = false;
}
