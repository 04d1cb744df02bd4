// The computer's first silent move in the browser page, on its pool of 1, 2, 4, 8 and all workers
// in headless Chromium, beside the native search on one CPU and on all of them. The same source
// builds both halves: natively (build/web_pool_bench) it times the native searches, then opens
// the page build of this program (build-web/web_pool_bench.html, which tools/web.sh builds) once
// for every pool size through bench/web_pool_bench.mjs, and prints every time and the ratios;
// built with emscripten, as the script of the page's worker, it times the same searches on the
// page's pool and prints them.
//
//   web_pool_bench build-web/web_pool_bench.html   (without the page, only the native times)
//
// Each search runs once, as a first move does, with the same seed everywhere; the page's first
// search starts after the time that a player takes for the settings dialog, in which the pool
// starts and warms up. The machine's other work weighs on every figure: they are noisy.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/board.h"
#include "gfx/images.h"
#include "platform/platform.h"
#include "positions.h"
#include "search/split.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/web/pool.h"
#endif

namespace {

struct Case {
  const char* name;
  std::string_view moves;  // from the start, white to move after them
  int depth;
};

// At depth 7 a middlegame examines about a hundred billion moves: minutes even on all CPUs.
constexpr Case Cases[] = {
    {"start", "", 6},
    {"start", "", 7},
    {"open game", bench::OpenGame, 5},
    {"open game", bench::OpenGame, 6},
    {"closed game", bench::ClosedGame, 5},
    {"closed game", bench::ClosedGame, 6},
};

struct Timed {
  std::int64_t moves;
  double seconds;
};

Board Position(const Case& c) {
  if (!c.moves.empty()) return bench::AfterMoves(c.moves);
  SetUpBoard(0);
  return board;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Label(const Case& c) {
  return std::string(c.name) + ", depth " + std::to_string(c.depth);
}

}  // namespace

#ifdef __EMSCRIPTEN__

// The page's half: one line for every case, "LABEL: MOVES moves, SECONDS s".
int main() {
  GetMem(blankImage, ImageSize(0, 0, 180, 10));
  GetImage(0, 0, 180, 10, blankImage);
  humanSide = 0;
  treeDisplay = 3;
  randomDepth = 0;
  search::pieceRunner = web::RunOnPool;
  // The settings dialog's time, in which the pool starts and warms up. The game starts it at its
  // first wait for a key, which this program never has.
  web::StartPool();
  constexpr int DialogMs = 3000;
  emscripten_sleep(DialogMs);
  // White's first move in every case. The search is timed here, in main, and not in a function
  // of its own: the list of functions that may wait for the pool names main (CMakeLists.txt).
  for (const Case& c : Cases) {
    const Board b = Position(c);
    RebuildPieceTable(b);
    randSeed = 1;
    const auto begin = std::chrono::steady_clock::now();
    const SplitResult result = SplitSearch(0, static_cast<std::int16_t>(c.depth), b, 0);
    std::printf("%s: %lld moves, %.3f s\n", Label(c).c_str(), static_cast<long long>(result.moves),
                Seconds(begin));
  }
  // The page learns of the end from the program's exit.
  Halt(0);
}

#else

namespace {

constexpr int PoolSizes[] = {1, 2, 4, 8, 0};  // 0: every worker, one for each core

// The page's times by case label.
using PageTimes = std::map<std::string, Timed>;

// The page's times with the pool of `workers`; empty when the page cannot run.
PageTimes RunPage(const std::string& page, int workers, int& shown) {
  const std::string script = std::string(CHESS_SOURCE_DIR) + "/bench/web_pool_bench.mjs";
  const std::string command = "node '" + script + "' '" + page + "' " + std::to_string(workers);
  PageTimes times;
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return times;
  char line[256];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    const std::string_view text(line);
    if (text.starts_with("workers ")) {
      shown = std::atoi(line + 8);
      continue;
    }
    const std::size_t colon = text.find(':');
    long long moves = 0;
    double seconds = 0;
    if (colon == std::string_view::npos ||
        std::sscanf(line + colon + 1, " %lld moves, %lf s", &moves, &seconds) != 2) {
      continue;
    }
    times[std::string(text.substr(0, colon))] = {moves, seconds};
  }
  if (pclose(out) != 0) times.clear();
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bench::StartQuietSearch();
  randomDepth = 0;
  const int cpus = ProcessorCount();

  // White's first move in the case's position, on threadCount threads.
  const auto timeFirstMove = [](const Case& c, int threadCount) {
    const Board b = Position(c);
    RebuildPieceTable(b);
    randSeed = 1;
    const auto begin = std::chrono::steady_clock::now();
    const SplitResult result = SplitSearch(0, static_cast<std::int16_t>(c.depth), b, threadCount);
    return Timed{result.moves, Seconds(begin)};
  };
  std::vector<Timed> one;
  std::vector<Timed> all;
  std::printf("%-22s %12s %10s %10s\n", "first move", "moves", "1 CPU", "all CPUs");
  for (const Case& c : Cases) {
    one.push_back(timeFirstMove(c, 1));
    all.push_back(timeFirstMove(c, cpus));
    std::printf("%-22s %12lld %8.3f s %8.3f s\n", Label(c).c_str(),
                static_cast<long long>(one.back().moves), one.back().seconds, all.back().seconds);
  }
  std::printf("(native: %d CPUs)\n", cpus);
  if (argc < 2) return 0;

  std::vector<int> sizes;
  std::vector<PageTimes> pages;
  for (const int workers : PoolSizes) {
    int shown = 0;
    pages.push_back(RunPage(argv[1], workers, shown));
    if (pages.back().size() != std::size(Cases)) {
      std::fprintf(stderr, "web_pool_bench: the page %s did not run with %d workers\n", argv[1],
                   workers);
      return 1;
    }
    sizes.push_back(shown);
  }

  std::printf("\nthe page, seconds on N workers (speed-up over one worker)\n%-22s", "");
  for (const int size : sizes) std::printf(" %15d", size);
  std::printf(" %14s\n", "all / native");
  for (std::size_t k = 0; k < std::size(Cases); ++k) {
    const std::string label = Label(Cases[k]);
    std::printf("%-22s", label.c_str());
    const double single = pages[0].at(label).seconds;
    for (const auto& page : pages) {
      const Timed t = page.at(label);
      if (t.moves != one[k].moves) {
        std::fprintf(stderr, "\nweb_pool_bench: %s: the page examined %lld moves, native %lld\n",
                     label.c_str(), static_cast<long long>(t.moves),
                     static_cast<long long>(one[k].moves));
        return 1;
      }
      std::printf(" %7.3f (%5.2f)", t.seconds, single / t.seconds);
    }
    std::printf(" %14.2f\n", pages.back().at(label).seconds / all[k].seconds);
  }
  std::printf("(all / native: the page on all workers against native on all CPUs)\n");
}

#endif
