#include "search/split.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "movegen/iterators.h"
#include "platform/platform.h"
#include "search/node.h"
#include "search/search.h"

namespace {

using namespace search;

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
  movegen::ForEachPiece(static_cast<Side>(side), [&]<PieceKind P>(PieceId j) {
    movegen::ForEachMove<P>(j, static_cast<Side>(side), f.hint, b, [&](const Move& move) {
      Branch branch{move, 0, levels > 1, 0};
      PieceId taken = 0;
      const bool searched = GoDown<GroupOf(P)>(f, j, move, b, taken, [&] {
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
      });
      if (!searched) return;
      branch.value = static_cast<std::int16_t>(OwnValue<GroupOf(P)>(taken, move.toY, f));
      plan.nodes[index].branches.push_back(branch);
      ++plan.expandedMoves;
    });
  });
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
    const int reply =
        branch.expanded ? plan.nodes[branch.index].score : plan.works[branch.index].score;
    Record(MoveValue(branch.value, reply, node.frame), node.score, node.move, branch.move);
  }
  node.stream = randSeed;
}

void RunWork(Work& work, MoveLine& line) {
  randSeed = work.seed;
  pieceTable = work.table;
  SearchWork(work.side, work.depth, work.score, work.board, line, work.moves);
}

// Runs the pieces of work on threadCount threads, this one and threadCount - 1 of their own (none
// for one thread), each taking the next piece that no thread has taken. This thread hands progress
// the moves of the pieces done so far after each piece of its own, and once none is left, each time
// another is done (or at least every 50 ms) and once more when all are done. So the count is drawn
// by a thread that searches too, between its pieces, and no thread beside the searching ones takes
// a CPU. Running pieces here leaves this thread's pieceTable and generator as the last piece left
// them.
template <class Progress>
void RunOnThreads(std::vector<Work>& works, int threadCount, Progress&& progress) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> doneMoves{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t finished = 0;
  bool waiting = false;  // this thread waits for the others' last pieces
  const auto runPieces = [&](bool here) {
    for (std::size_t k = next++; k < works.size(); k = next++) {
      MoveLine line{};
      RunWork(works[k], line);
      doneMoves += works[k].moves;
      {
        const std::lock_guard lock(mutex);
        ++finished;
        if (waiting) changed.notify_one();
      }
      if (here) progress(doneMoves.load());
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(threadCount) - 1);
  // The threads are joined however this function is left.
  struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{threads};
  for (int t = 1; t < threadCount; ++t) threads.emplace_back(runPieces, false);
  runPieces(true);
  std::unique_lock lock(mutex);
  waiting = true;
  while (finished < works.size()) {
    changed.wait_for(lock, std::chrono::milliseconds(50));
    lock.unlock();
    progress(doneMoves.load());
    lock.lock();
  }
  lock.unlock();
  progress(doneMoves.load());
}

}  // namespace

search::PieceRunner search::pieceRunner = nullptr;

void search::RunPieceOfWork(Work& work) {
  MoveLine line{};
  RunWork(work, line);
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

  if (threadCount < 1) threadCount = ProcessorCount();
  threadCount = std::max(1, std::min<int>(threadCount, static_cast<int>(plan.works.size())));

  // The count is shown as the work comes in, every multiple of the interval in order.
  std::int64_t shown = 0;
  const auto showUpTo = [&](std::int64_t total) {
    while (shown + ShownCountInterval <= total) {
      shown += ShownCountInterval;
      ShowMoveCount(shown);
    }
  };
  std::int64_t doneMoves = 0;
  const auto progress = [&](std::int64_t moves) {
    doneMoves = moves;
    showUpTo(plan.expandedMoves + doneMoves);
  };
  if (pieceRunner != nullptr) {
    pieceRunner(plan.works, progress);
  } else {
    RunOnThreads(plan.works, threadCount, progress);
  }
  pieceTable = table;

  Combine(plan, 0);
  randSeed = plan.nodes[0].stream;
  return SplitResult{plan.nodes[0].score, plan.nodes[0].move, plan.expandedMoves + doneMoves};
}

std::uint32_t search::DrawSeed() {
  static_cast<void>(Random(0));
  std::uint32_t h = randSeed;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}
