// The computer's silent search from the start on one thread, in the browser's build beside the
// native one. The same source builds both: natively (build/web_search_bench) it times the search
// here while the WebAssembly build runs under node, and prints the two times and their ratio;
// built with emscripten (build-web/web_search_bench.js) it only prints its own times.
//
//   web_search_bench [depth] [WASM-BENCH.js]   (default depth 5; without the .js, no ratio)
//
// Two searches are timed: Search with the display off, and SplitSearch on one thread, which is
// what the computer's move runs. Each time is the best of runs with the same seed. The ratio is
// taken in rounds in which the two builds run at once, on two CPUs: the WebAssembly build repeats
// its runs for about ten native runs' time after its warm-up, and the native one repeats its own
// for as long as node runs. The machine's other work, which on a shared host comes and goes
// within seconds, then weighs on both halves of a round alike, and the ratio of a round's two
// bests holds better than that of times taken one after the other. The median of the rounds'
// ratios is printed, with the lowest and highest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "game/board.h"
#include "gfx/images.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/split.h"

#ifndef __EMSCRIPTEN__
#include "platform/headless/headless.h"
#endif

namespace {

constexpr int Runs = 5;

struct Times {
  double searchSeconds;
  double splitSeconds;
  std::int64_t moves;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One run of each search on the starting position with white at the bottom.
Times RunOnce(int depth) {
  SetUpBoard(0);
  const Board start = board;
  RebuildPieceTable(start);
  randSeed = 1;
  nodeCount = 0;
  MoveLine line{};
  std::int16_t score = -32000;
  auto begin = std::chrono::steady_clock::now();
  Search(0, static_cast<std::int16_t>(depth), score, start, line);
  const double searchSeconds = Seconds(begin);

  RebuildPieceTable(start);
  randSeed = 1;
  begin = std::chrono::steady_clock::now();
  const SplitResult result = SplitSearch(0, static_cast<std::int16_t>(depth), start, 1);
  return {searchSeconds, Seconds(begin), result.moves};
}

void Prepare() {
#ifndef __EMSCRIPTEN__
  // The drawn move counts are kept, not printed.
  headless::Options options;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
#endif
  GetMem(blankImage, ImageSize(0, 0, 180, 10));
  GetImage(0, 0, 180, 10, blankImage);
  humanSide = 0;
  treeDisplay = 3;
  randomDepth = 0;
}

void Print(const char* what, const Times& t) {
  std::printf("%-12s %lld moves, Search %.3f s, SplitSearch on one thread %.3f s\n", what,
              static_cast<long long>(t.moves), t.searchSeconds, t.splitSeconds);
}

void KeepBest(Times& best, const Times& t) {
  best.searchSeconds = std::min(best.searchSeconds, t.searchSeconds);
  best.splitSeconds = std::min(best.splitSeconds, t.splitSeconds);
  best.moves = t.moves;
}

#ifndef __EMSCRIPTEN__
constexpr int Rounds = 5;

// The WebAssembly build's best run under node in the given time; false when it cannot be run or
// read.
bool RunWasm(const std::string& script, int depth, double seconds, Times& t) {
  const std::string command = "node --no-experimental-fetch '" + script + "' " +
                              std::to_string(depth) + " " + std::to_string(seconds);
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return false;
  long long moves = 0;
  const int read = std::fscanf(out, "%*s %lld moves, Search %lf s, SplitSearch on one thread %lf s",
                               &moves, &t.searchSeconds, &t.splitSeconds);
  t.moves = moves;
  return pclose(out) == 0 && read == 3;
}

struct Round {
  Times native;
  Times wasm;
  double searchRatio() const { return wasm.searchSeconds / native.searchSeconds; }
  double splitRatio() const { return wasm.splitSeconds / native.splitSeconds; }
};

// One round: the native runs repeat here while node makes the WebAssembly build's runs beside
// them for the given time; false when node fails.
bool RunRound(const std::string& script, int depth, double seconds, Round& round) {
  std::atomic<bool> wasmDone = false;
  bool wasmRan = false;
  std::thread wasm([&] {
    wasmRan = RunWasm(script, depth, seconds, round.wasm);
    wasmDone = true;
  });
  round.native = RunOnce(depth);
  while (!wasmDone) KeepBest(round.native, RunOnce(depth));
  wasm.join();
  return wasmRan;
}

// The median of the values, and their lowest and highest.
void PrintSpread(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf(" %s %.2f (%.2f - %.2f)", what, values[values.size() / 2], values.front(),
              values.back());
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Prepare();
#ifdef __EMSCRIPTEN__
  // The timed runs follow untimed ones of a second at least: the engine compiles a function for
  // speed only once it has run for a while, and in the background, so that a run made before that
  // code is ready runs partly on the first, slower code (about twice as slow at depth 5 after a
  // single untimed run, in most runs).
  constexpr double WarmUpSeconds = 1;
  const auto warmUp = std::chrono::steady_clock::now();
  do RunOnce(depth);
  while (Seconds(warmUp) < WarmUpSeconds);
  // With a time, the runs go on for that many seconds (the native bench gives its own), else five.
  const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
  const auto start = std::chrono::steady_clock::now();
  Times best = RunOnce(depth);
  for (int run = 1; seconds > 0 ? Seconds(start) < seconds : run < Runs; ++run) {
    KeepBest(best, RunOnce(depth));
  }
  Print("wasm", best);
#else
  std::printf("silent search from the start, depth %d, one thread\n", depth);
  if (argc <= 2) {
    std::printf("best of %d runs\n", Runs);
    Times best = RunOnce(depth);
    for (int run = 1; run < Runs; ++run) KeepBest(best, RunOnce(depth));
    Print("native", best);
    return 0;
  }
  std::printf("%d rounds, each with the two builds running at once, each keeping its best run\n",
              Rounds);
  // Each build runs for about ten of the native runs, and for three seconds at least.
  const Times first = RunOnce(depth);
  const double seconds = std::max(3.0, 10 * (first.searchSeconds + first.splitSeconds));
  std::vector<double> searchRatios;
  std::vector<double> splitRatios;
  for (int r = 1; r <= Rounds; ++r) {
    Round round;
    if (!RunRound(argv[2], depth, seconds, round)) {
      std::fprintf(stderr, "web_search_bench: cannot run %s under node\n", argv[2]);
      return 1;
    }
    if (round.wasm.moves != round.native.moves) {
      std::fprintf(stderr,
                   "web_search_bench: the two builds examined different numbers of moves\n");
      return 1;
    }
    if (r == 1)
      std::printf("%lld moves in each search\n", static_cast<long long>(round.native.moves));
    std::printf(
        "round %d: native Search %.3f s, SplitSearch %.3f s; wasm Search %.3f s, "
        "SplitSearch %.3f s; wasm / native %.2f, %.2f\n",
        r, round.native.searchSeconds, round.native.splitSeconds, round.wasm.searchSeconds,
        round.wasm.splitSeconds, round.searchRatio(), round.splitRatio());
    searchRatios.push_back(round.searchRatio());
    splitRatios.push_back(round.splitRatio());
  }
  std::printf("wasm / native, median of the rounds (lowest - highest):");
  PrintSpread("Search", searchRatios);
  PrintSpread("SplitSearch", splitRatios);
  std::printf("\n");
#endif
}
