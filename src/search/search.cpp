#include "search/search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "movegen/iterators.h"
#include "movegen/movegen.h"
#include "platform/platform.h"

namespace {

constexpr std::int16_t FreshScore = -32000;

// What a move takes, by the PieceId on its target square.
constexpr std::array<std::int16_t, 33> CaptureValue = {
    0,                              // empty
    5,  5,  5,  5,  5,  5,  5,  5,  // white pawns
    14, 14, 13, 13, 13, 13, 28, 0,  // white rooks, knights, bishops, queen, king
    5,  5,  5,  5,  5,  5,  5,  5,  // black pawns
    14, 14, 13, 13, 13, 13, 28, 0,  // black rooks, knights, bishops, queen, king
};
constexpr int PromotionValue = 10;

// How the moves of a search are counted and shown.
enum class Mode {
  Silent,  // counted in nodeCount, the count shown every 10000 moves
  Shown,   // the same, and every counted move drawn on the board
  Worker,  // counted in the thread's own share, nothing drawn: a piece of work of SplitSearch
};

// Set when the key a has been pressed in the stepping display of this turn.
bool displayRunsOn = false;

// Moves counted by the piece of work that runs on this thread.
constinit thread_local std::int64_t workerMoves = 0;

// Moves left until nodeCount next reaches a multiple of 10000, when the count is shown.
constinit std::int64_t movesToShownCount = 0;

// How many moves it takes from count n to the next multiple of 10000, the count wrapping from the
// largest 32-bit value to the smallest as it does.
std::int64_t MovesToNextShownCount(std::int32_t n) {
  constexpr std::int64_t Interval = 10000;
  constexpr std::int64_t Lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t Highest = std::numeric_limits<std::int32_t>::max();
  const auto nextMultiple = [](std::int64_t v) {  // the first multiple above v
    return (v >= 0 ? v / Interval + 1 : -((-v - 1) / Interval)) * Interval;
  };
  const std::int64_t next = nextMultiple(n);
  if (next <= Highest) return next - n;
  return Highest - n + 1 + (nextMultiple(Lowest - 1) - Lowest);
}

void ShowCount(std::int64_t count) {
  PutImage(450, 160, blankImage, 0);
  OutTextXY(450, 160, std::to_string(count));
}

// Draws b with the move made, and in the stepping display waits for a key.
void ShowMove(Board& b, int fromX, int fromY, int toX, int toY) {
  const std::int16_t kept = b[toX][toY];
  b[toX][toY] = b[fromX][fromY];
  b[fromX][fromY] = 0;
  DrawBoard(b);
  b[fromX][fromY] = b[toX][toY];
  b[toX][toY] = kept;
  if (treeDisplay == 2 && !displayRunsOn && ReadKey() == 'a') displayRunsOn = true;
}

// Whether a quiet move on a thinned ply goes on, by the kind of the moving piece and the draw r.
enum class Kind { Pawn, Officer, Queen, King };

template <Kind K>
constexpr bool Survives(int r) {
  if (r == 7) return true;
  if constexpr (K == Kind::Queen) return r >= 4 && r <= 6;
  if constexpr (K == Kind::Officer) return r == 4 || r == 5;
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

template <Mode M>
void SearchNode(int side, int depth, std::int16_t& score, Board b, MoveLine& bestLine);

// Scores one move of value `value` against the slot, with the tie-break draw on an equal value.
inline void Record(int value, std::int16_t& score, Move& entry, const Move& move) {
  if (value > score) {
    score = static_cast<std::int16_t>(value);
    entry = move;
  }
  if (value == score && Random(5) == 3) entry = move;
}

template <Mode M>
inline void Count(Board& b, const Move& move) {
  if constexpr (M == Mode::Worker) {
    ++workerMoves;
  } else {
    // The count wraps like the 32-bit counter it is.
    nodeCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(nodeCount) + 1u);
    if (--movesToShownCount == 0) {
      ShowCount(nodeCount);
      movesToShownCount = MovesToNextShownCount(nodeCount);
    }
    if constexpr (M == Mode::Shown) ShowMove(b, move.fromX, move.fromY, move.toX, move.toY);
  }
}

// A move's own value: what it takes, or the promotion value for a pawn reaching its last row.
template <Kind K>
inline int OwnValue(PieceId taken, int toY, const NodeFrame& f) {
  if constexpr (K == Kind::Pawn) {
    if (toY == f.promotionRow) return PromotionValue;
  }
  return CaptureValue[taken];
}

// All moves of piece j, with its iterator Next, on the last ply: each is worth what it takes (or
// the promotion value), and nothing is made on the board.
template <Mode M, movegen::Iterator I, Kind K>
void LastPlyMoves(PieceId j, const NodeFrame& f, std::int16_t& score, Board& b,
                  MoveLine& bestLine) {
  const auto side = static_cast<Side>(f.side);
  const movegen::CandidateTest test = movegen::HintedTest(f.hint, side, j, b);
  std::int16_t state = 1;
  std::int16_t fromX = 0, fromY = 0, toX = 0, toY = 0;
  while (state < LastMoveState) {
    movegen::NextMove<I>(state, side, fromX, fromY, toX, toY, b, test);
    if (state >= NoMoveState) continue;
    // The thinning draw is taken for every move, though the last ply is never thinned.
    static_cast<void>(Random(10));
    const int value = OwnValue<K>(b[toX][toY], toY, f);
    const Move move{fromX, fromY, toX, toY};
    Record(value, score, bestLine[1], move);
    Count<M>(b, move);
  }
}

// All moves of piece j on a ply above the last: each is made, answered by the other side's search
// one ply less deep, and taken back.
template <Mode M, movegen::Iterator I, Kind K>
void InnerMoves(PieceId j, const NodeFrame& f, std::int16_t& score, Board& b, MoveLine& bestLine) {
  const auto side = static_cast<Side>(f.side);
  const movegen::CandidateTest test = movegen::HintedTest(f.hint, side, j, b);
  std::int16_t state = 1;
  std::int16_t fromX = 0, fromY = 0, toX = 0, toY = 0;
  while (state < LastMoveState) {
    movegen::NextMove<I>(state, side, fromX, fromY, toX, toY, b, test);
    if (state >= NoMoveState) continue;
    const int r = Random(10);
    const PieceId taken = b[toX][toY];
    if (f.thinned && taken == 0 && !Survives<K>(r)) continue;

    const Square takenSquare = pieceTable[taken];
    pieceTable[taken] = Square{9, 9};
    pieceTable[j] = Square{toX, toY};
    b[toX][toY] = j;
    b[fromX][fromY] = 0;
    std::int16_t reply = FreshScore;
    SearchNode<M>(1 - f.side, f.depth - 1, reply, b, bestLine);
    b[fromX][fromY] = j;
    b[toX][toY] = taken;
    pieceTable[taken] = takenSquare;
    pieceTable[j] = Square{fromX, fromY};

    const int value = OwnValue<K>(taken, toY, f);
    int replyValue = reply;
    if (f.clamped) {
      if (replyValue >= -19 && replyValue <= -6) {
        replyValue = -5;
      } else if (replyValue < -30000) {
        replyValue = -30000;
      }
    }
    const Move move{fromX, fromY, toX, toY};
    Record(value - replyValue, score, bestLine[f.depth], move);
    Count<M>(b, move);
  }
}

// The moves of side's pieces at offsets first to last, all of one kind, with that kind's iterator;
// pieces off the board are passed over.
template <Mode M, bool Last, movegen::Iterator I, Kind K>
[[gnu::always_inline]] inline void PiecesMoves(int first, int last, const NodeFrame& f,
                                               std::int16_t& score, Board& b, MoveLine& bestLine) {
  for (int i = first; i <= last; ++i) {
    const auto j = static_cast<PieceId>(16 * f.side + i);
    if (pieceTable[j].x == 9) continue;
    if constexpr (Last) {
      LastPlyMoves<M, I, K>(j, f, score, b, bestLine);
    } else {
      InnerMoves<M, I, K>(j, f, score, b, bestLine);
    }
  }
}

// All moves of side's pieces in the order of their offsets: pawns, rooks, knights, bishops, queen,
// king.
template <Mode M, bool Last>
void AllMoves(const NodeFrame& f, std::int16_t& score, Board& b, MoveLine& bestLine) {
  PiecesMoves<M, Last, movegen::Iterator::Pawn, Kind::Pawn>(1, 8, f, score, b, bestLine);
  PiecesMoves<M, Last, movegen::Iterator::Rook, Kind::Officer>(9, 10, f, score, b, bestLine);
  PiecesMoves<M, Last, movegen::Iterator::Knight, Kind::Officer>(11, 12, f, score, b, bestLine);
  PiecesMoves<M, Last, movegen::Iterator::Bishop, Kind::Officer>(13, 14, f, score, b, bestLine);
  PiecesMoves<M, Last, movegen::Iterator::Queen, Kind::Queen>(15, 15, f, score, b, bestLine);
  PiecesMoves<M, Last, movegen::Iterator::King, Kind::King>(16, 16, f, score, b, bestLine);
}

NodeFrame MakeFrame(int side, int depth, const Board& b) {
  return NodeFrame{side,
                   depth,
                   7 * ((side + humanSide) % 2) + 1,
                   depth <= randomDepth && depth != 1,
                   depth == randomDepth + 1,
                   MakeCheckHint(static_cast<Side>(side), b)};
}

// The moves of side's pieces in the order of their offsets, pawns first and the king last.
template <Mode M>
void SearchNode(int side, int depth, std::int16_t& score, Board b, MoveLine& bestLine) {
  const NodeFrame f = MakeFrame(side, depth, b);
  if (depth == 1) {
    AllMoves<M, true>(f, score, b, bestLine);
  } else {
    AllMoves<M, false>(f, score, b, bestLine);
  }
}

// ---------------------------------------------------------------------------------------------
// The search on several threads.

// A reply subtree searched on a thread of its own.
struct Work {
  Board board;
  PieceTable table;
  std::uint32_t seed;
  std::int16_t side;
  std::int16_t depth;
  std::int16_t score = FreshScore;
  std::int64_t moves = 0;
};

// One move of an expanded node: its own value and where its reply's score comes from.
struct Branch {
  Move move;
  std::int16_t value;
  bool expanded;  // the reply is an expanded node (index into the nodes), else a piece of work
  int index;
};

// A node searched here, above the pieces of work: its moves are generated and drawn for as Search
// does, and its tie-breaks are drawn when the replies' scores are in.
struct Expanded {
  NodeFrame frame;
  std::uint32_t stream;  // the node's generator, after its expansion
  std::vector<Branch> branches;
  std::int16_t score = FreshScore;
  Move move{0, 0, 0, 0};
};

// A fresh seed from this thread's generator: its next state, scrambled so that the streams of
// neighbouring seeds do not run in step.
std::uint32_t DrawSeed() {
  static_cast<void>(Random(0));
  std::uint32_t h = randSeed;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

struct SplitPlan {
  std::vector<Expanded> nodes;
  std::vector<Work> works;
  std::int64_t expandedMoves = 0;  // the moves of the expanded nodes themselves
};

// Expands side's node on b with the generator state `stream`: `levels` plies are expanded here,
// the replies below them become pieces of work. Returns the node's index.
int Expand(SplitPlan& plan, int side, int depth, int levels, Board& b, std::uint32_t stream) {
  const int index = static_cast<int>(plan.nodes.size());
  plan.nodes.push_back(Expanded{MakeFrame(side, depth, b), 0, {}});
  randSeed = stream;
  const NodeFrame f = plan.nodes[index].frame;
  for (int i = 1; i <= 16; ++i) {
    const auto j = static_cast<PieceId>(16 * side + i);
    if (pieceTable[j].x == 9) continue;
    std::int16_t state = 1;
    std::int16_t fromX = 0, fromY = 0, toX = 0, toY = 0;
    while (state < LastMoveState) {
      NextPieceMoveHinted(j, state, static_cast<Side>(side), fromX, fromY, toX, toY, b, f.hint);
      if (state >= NoMoveState) continue;
      const int r = Random(10);
      const PieceId taken = b[toX][toY];
      if (f.thinned && taken == 0) {
        const bool survives = i == 15   ? Survives<Kind::Queen>(r)
                              : i == 16 ? Survives<Kind::King>(r)
                              : i >= 9  ? Survives<Kind::Officer>(r)
                                        : Survives<Kind::Pawn>(r);
        if (!survives) continue;
      }
      auto value = CaptureValue[taken];
      if (i <= 8 && toY == f.promotionRow) value = PromotionValue;
      Branch branch{Move{fromX, fromY, toX, toY}, value, levels > 1, 0};

      const Square takenSquare = pieceTable[taken];
      pieceTable[taken] = Square{9, 9};
      pieceTable[j] = Square{toX, toY};
      b[toX][toY] = j;
      b[fromX][fromY] = 0;
      const std::uint32_t seed = DrawSeed();
      if (branch.expanded) {
        const std::uint32_t mine = randSeed;
        branch.index = Expand(plan, 1 - side, depth - 1, levels - 1, b, seed);
        randSeed = mine;
      } else {
        branch.index = static_cast<int>(plan.works.size());
        plan.works.push_back(Work{b, pieceTable, seed, static_cast<std::int16_t>(1 - side),
                                  static_cast<std::int16_t>(depth - 1)});
      }
      b[fromX][fromY] = j;
      b[toX][toY] = taken;
      pieceTable[taken] = takenSquare;
      pieceTable[j] = Square{fromX, fromY};

      plan.nodes[index].branches.push_back(branch);
      ++plan.expandedMoves;
    }
  }
  plan.nodes[index].stream = randSeed;
  return index;
}

// Scores node `index` from its replies' scores, in the order of its moves, with its own
// tie-break draws. Leaves this thread's generator as the node's stream ends.
void Combine(SplitPlan& plan, int index) {
  for (const Branch& branch : plan.nodes[index].branches) {
    if (branch.expanded) Combine(plan, branch.index);
  }
  Expanded& node = plan.nodes[index];
  randSeed = node.stream;
  for (const Branch& branch : node.branches) {
    int reply = branch.expanded ? plan.nodes[branch.index].score : plan.works[branch.index].score;
    if (node.frame.clamped) {
      if (reply >= -19 && reply <= -6) {
        reply = -5;
      } else if (reply < -30000) {
        reply = -30000;
      }
    }
    Record(branch.value - reply, node.score, node.move, branch.move);
  }
  node.stream = randSeed;
}

void RunWork(Work& work, MoveLine& line) {
  randSeed = work.seed;
  pieceTable = work.table;
  workerMoves = 0;
  SearchNode<Mode::Worker>(work.side, work.depth, work.score, work.board, line);
  work.moves = workerMoves;
}

}  // namespace

void Search(Side side, std::int16_t depth, std::int16_t& score, Board b, MoveLine& bestLine) {
  movesToShownCount = MovesToNextShownCount(nodeCount);
  if (treeDisplay < 3) {
    SearchNode<Mode::Shown>(side, depth, score, b, bestLine);
  } else {
    SearchNode<Mode::Silent>(side, depth, score, b, bestLine);
  }
}

void RestartSearchDisplay() {
  displayRunsOn = false;
}

SplitResult SplitSearch(Side side, std::int16_t depth, const Board& b, int threadCount) {
  // Two plies are expanded here where the depth allows; below that the root alone.
  const int levels = std::min(2, depth - 1);
  if (levels < 1) {
    // Nothing to split: the root is the one piece of work, on this thread's own generator.
    Work root{b, pieceTable, randSeed, side, depth};
    MoveLine line{};
    RunWork(root, line);
    return SplitResult{root.score, line[depth], root.moves};
  }

  SplitPlan plan;
  Board work = b;
  const PieceTable table = pieceTable;
  Expand(plan, side, depth, levels, work, randSeed);
  pieceTable = table;

  if (threadCount < 1)
    threadCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threadCount = std::min<int>(threadCount, static_cast<int>(plan.works.size()));

  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> doneMoves{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t finished = 0;
  {
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(threadCount));
    for (int t = 0; t < threadCount; ++t) {
      threads.emplace_back([&] {
        for (std::size_t k = next++; k < plan.works.size(); k = next++) {
          MoveLine line{};
          RunWork(plan.works[k], line);
          doneMoves += plan.works[k].moves;
          const std::lock_guard lock(mutex);
          ++finished;
          changed.notify_one();
        }
      });
    }
    // This thread shows the count as the work comes in, every multiple of 10000 in order.
    std::int64_t shown = 0;
    auto showUpTo = [&](std::int64_t total) {
      while (shown + 10000 <= total) {
        shown += 10000;
        ShowCount(shown);
      }
    };
    std::unique_lock lock(mutex);
    while (finished < plan.works.size()) {
      changed.wait_for(lock, std::chrono::milliseconds(50));
      lock.unlock();
      showUpTo(plan.expandedMoves + doneMoves);
      lock.lock();
    }
    lock.unlock();
    showUpTo(plan.expandedMoves + doneMoves);
  }

  Combine(plan, 0);
  randSeed = plan.nodes[0].stream;
  return SplitResult{plan.nodes[0].score, plan.nodes[0].move, plan.expandedMoves + doneMoves};
}
