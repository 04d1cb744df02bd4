// The computer's silent search from the start on one thread, in the browser's build beside the
// native one. The same source builds both: natively (build/web_search_bench) it times the search
// here and then runs the WebAssembly build under node, and prints the two times and their ratio;
// built with emscripten (build-web/web_search_bench.js) it only prints its own times.
//
//   web_search_bench [depth] [WASM-BENCH.js]   (default depth 5; without the .js, no ratio)
//
// Two searches are timed: Search with the display off, and SplitSearch on one thread, which is
// what the computer's move runs. Each time is the best of five runs with the same seed, and the
// native and the WebAssembly runs take turns, so that the machine's other work weighs on both
// alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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
// One run of the WebAssembly build under node; false when it cannot be run or read.
bool RunWasm(const std::string& script, int depth, Times& t) {
  const std::string command =
      "node --no-experimental-fetch '" + script + "' " + std::to_string(depth) + " 1";
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return false;
  long long moves = 0;
  const int read = std::fscanf(out, "%*s %lld moves, Search %lf s, SplitSearch on one thread %lf s",
                               &moves, &t.searchSeconds, &t.splitSeconds);
  t.moves = moves;
  return pclose(out) == 0 && read == 3;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Prepare();
#ifdef __EMSCRIPTEN__
  // The native bench asks for one run at a time (a second argument), and takes turns with it. That
  // run follows untimed runs of a second at least: the engine compiles a function for speed only
  // once it has run for a while, and in the background, so that a run made before that code is
  // ready runs partly on the first, slower code (about twice as slow at depth 5 after a single
  // untimed run, in most runs).
  if (argc > 2) {
    constexpr double WarmUpSeconds = 1;
    const auto warmUp = std::chrono::steady_clock::now();
    do RunOnce(depth);
    while (Seconds(warmUp) < WarmUpSeconds);
    Print("wasm", RunOnce(depth));
    return 0;
  }
  Times best = RunOnce(depth);
  for (int run = 1; run < Runs; ++run) KeepBest(best, RunOnce(depth));
  Print("wasm", best);
#else
  std::printf("silent search from the start, depth %d, one thread, best of %d runs\n", depth, Runs);
  if (argc <= 2) {
    Times best = RunOnce(depth);
    for (int run = 1; run < Runs; ++run) KeepBest(best, RunOnce(depth));
    Print("native", best);
    return 0;
  }
  Times native = RunOnce(depth);
  Times wasm{};
  if (!RunWasm(argv[2], depth, wasm)) {
    std::fprintf(stderr, "web_search_bench: cannot run %s under node\n", argv[2]);
    return 1;
  }
  for (int run = 1; run < Runs; ++run) {
    KeepBest(native, RunOnce(depth));
    Times next{};
    if (!RunWasm(argv[2], depth, next)) return 1;
    KeepBest(wasm, next);
  }
  Print("native", native);
  Print("wasm", wasm);
  if (wasm.moves != native.moves) {
    std::fprintf(stderr, "web_search_bench: the two builds examined different numbers of moves\n");
    return 1;
  }
  std::printf("wasm / native: Search %.2f, SplitSearch %.2f\n",
              wasm.searchSeconds / native.searchSeconds, wasm.splitSeconds / native.splitSeconds);
#endif
}
