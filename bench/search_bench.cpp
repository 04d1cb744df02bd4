// Moves examined per second by the computer's silent search (no display, no random search), on
// one thread and on several, beside the perft speed of Debian's stockfish measured in the same
// run. On one thread it times both the plain Search and the split search, which is the path that
// the game's silent turns take, and where valgrind is installed it counts the split search's
// instructions per examined move. Beside the threads it runs as many separate one-thread
// processes at once, which share nothing: their speed-up is what the machine itself allows.
// Usage: search_bench [one-thread depth] [threaded depth, start] [threaded depth, middlegames]
// (defaults 5, 6 and 5; at depth 6 each middlegame examines about four billion moves).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "game/board.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/split.h"

#include "positions.h"

namespace {

struct Named {
  const char* name;
  Board board;
  Side side;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A stockfish process talked to through two pipes, a line at a time.
class Stockfish {
 public:
  Stockfish() {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0) return;
    if (pipe(fromChild) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      close(toChild[1]);
      close(fromChild[0]);
      const std::string path =
          std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/games";
      setenv("PATH", path.c_str(), 1);
      execlp("stockfish", "stockfish", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (pid_ < 0) {
      close(toChild[1]);
      close(fromChild[0]);
      return;
    }
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
  }
  ~Stockfish() {
    if (in_ != nullptr) {
      Send("quit");
      std::fclose(in_);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Stockfish(const Stockfish&) = delete;
  Stockfish& operator=(const Stockfish&) = delete;

  bool Running() const { return in_ != nullptr && out_ != nullptr; }
  void Send(const char* command) {
    std::fprintf(in_, "%s\n", command);
    std::fflush(in_);
  }
  // Reads lines until one starts with prefix and returns it; empty when stockfish ends first.
  std::string WaitFor(std::string_view prefix) {
    char line[512];
    while (std::fgets(line, sizeof line, out_) != nullptr) {
      if (std::string_view(line).starts_with(prefix)) return line;
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

// Stockfish's single-thread "go perft 6" from the start, in nodes per second, the best of two
// runs: the clock runs from the command to the node count, after stockfish has started and said
// it is ready. 0 when it cannot be run.
double StockfishPerftRate() {
  Stockfish stockfish;
  if (!stockfish.Running()) return 0;
  stockfish.Send("uci");
  if (stockfish.WaitFor("uciok").empty()) return 0;
  constexpr int Runs = 2;
  long long nodes = 0;
  double best = 0;
  for (int run = 0; run < Runs; ++run) {
    stockfish.Send("isready");
    if (stockfish.WaitFor("readyok").empty()) return 0;
    const auto start = std::chrono::steady_clock::now();
    stockfish.Send("position startpos");
    stockfish.Send("go perft 6");
    constexpr std::string_view Key = "Nodes searched: ";
    const std::string line = stockfish.WaitFor(Key);
    const double seconds = Seconds(start);
    nodes = line.empty() ? 0 : std::atoll(line.c_str() + Key.size());
    if (nodes == 0) return 0;
    if (best == 0 || seconds < best) best = seconds;
  }
  std::printf("stockfish go perft 6, best of %d: %lld nodes in %.3f s: %.1f M nodes/s\n", Runs,
              nodes, best, nodes / best / 1e6);
  return nodes / best;
}

// Runs one split search on one thread, for the instruction count: search_bench --count POSITION
// DEPTH, POSITION an index of the positions, DEPTH 0 for the start-up alone.
constexpr std::string_view CountOption = "--count";

// The instructions that valgrind's cachegrind counts in this program run with the arguments, or
// 0 when valgrind cannot be run.
double CountedInstructions(const std::string& arguments) {
  const std::string command =
      "valgrind --tool=cachegrind --cache-sim=no "
      "--cachegrind-out-file=/dev/null /proc/" +
      std::to_string(getpid()) + "/exe " + std::string(CountOption) + " " + arguments + " 2>&1";
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return 0;
  double instructions = 0;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    // "==123== I   refs:      1,234,567"
    const char* refs = std::strstr(line, "I   refs:");
    if (refs == nullptr) refs = std::strstr(line, "I refs:");
    if (refs == nullptr) continue;
    std::string digits;
    for (const char* c = std::strchr(refs, ':') + 1; *c != 0; ++c) {
      if (*c >= '0' && *c <= '9') digits += *c;
    }
    if (!digits.empty()) instructions = std::atof(digits.c_str());
  }
  return pclose(out) == 0 ? instructions : 0;
}

void PrintRate(const char* what, std::int64_t moves, double seconds, double stockfish) {
  const double rate = moves / seconds;
  std::printf("%-44s %12lld moves %8.3f s %8.1f M moves/s", what, static_cast<long long>(moves),
              seconds, rate / 1e6);
  if (stockfish > 0) std::printf("  %.2f x stockfish", rate / stockfish);
  std::printf("\n");
}

// The same one-thread split search in count separate processes at once, none sharing anything
// with another: what this machine gives when the searches share nothing at all, the ceiling of the
// threads' speed-up. Returns the processes' moves per second together, 0 when one of them fails.
double SeparateProcessesRate(const Named& p, int depth, int count) {
  std::vector<std::pair<pid_t, int>> children;
  for (int k = 0; k < count; ++k) {
    int result[2];
    if (pipe(result) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      close(result[0]);
      RebuildPieceTable(p.board);
      randSeed = 1;
      const auto start = std::chrono::steady_clock::now();
      const std::int64_t moves =
          SplitSearch(p.side, static_cast<std::int16_t>(depth), p.board, 1).moves;
      const double rate = moves / Seconds(start);
      const bool written = write(result[1], &rate, sizeof rate) == sizeof rate;
      _exit(written ? 0 : 1);
    }
    close(result[1]);
    if (pid < 0) {
      close(result[0]);
      break;
    }
    children.emplace_back(pid, result[0]);
  }
  double total = 0;
  bool failed = static_cast<int>(children.size()) < count;
  for (const auto& [pid, fd] : children) {
    double rate = 0;
    if (read(fd, &rate, sizeof rate) != sizeof rate) failed = true;
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    total += rate;
  }
  return failed ? 0 : total;
}

}  // namespace

int main(int argc, char** argv) {
  // A line at a time, so that a long run shows its figures as they come.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool counting = argc == 4 && argv[1] == CountOption;
  const int singleDepth = argc > 1 && !counting ? std::atoi(argv[1]) : 5;
  const int startDepth = argc > 2 ? std::atoi(argv[2]) : 6;
  const int middlegameDepth = argc > 3 ? std::atoi(argv[3]) : 5;

  bench::StartQuietSearch();
  randomDepth = 0;

  SetUpBoard(0);
  const std::vector<Named> positions = {
      {"start", board, 0},
      {"open game", bench::AfterMoves(bench::OpenGame), 0},
      {"closed game", bench::AfterMoves(bench::ClosedGame), 0},
  };

  if (counting) {
    const Named& p = positions.at(static_cast<std::size_t>(std::atoi(argv[2])));
    const int depth = std::atoi(argv[3]);
    RebuildPieceTable(p.board);
    randSeed = 1;
    std::int64_t moves = 0;
    if (depth > 0) moves = SplitSearch(p.side, static_cast<std::int16_t>(depth), p.board, 1).moves;
    std::printf("%lld\n", static_cast<long long>(moves));
    return 0;
  }

  const double stockfish = StockfishPerftRate();
  if (stockfish == 0) std::printf("stockfish not found: no ratio\n");

  // Each one-thread figure is the best of a few runs with the same seed, so each run examines the
  // same moves; a short run's time swings with the machine's other work.
  constexpr int Runs = 3;
  const bool valgrind = CountedInstructions("0 0") > 0;
  std::printf(
      "\none thread, best of %d runs each: Search, and the split search on one thread, "
      "the game's own path%s:\n",
      Runs, valgrind ? ", with its instructions per move by cachegrind" : "");
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Named& p = positions[i];
    for (int depth = std::max(1, singleDepth - 1); depth <= singleDepth; ++depth) {
      double searchSeconds = 0;
      double splitSeconds = 0;
      std::int64_t splitMoves = 0;
      for (int run = 0; run < Runs; ++run) {
        RebuildPieceTable(p.board);
        MoveLine line{};
        std::int16_t score = -32000;
        nodeCount = 0;
        randSeed = 1;
        headless::ClearEvents();
        auto start = std::chrono::steady_clock::now();
        Search(p.side, static_cast<std::int16_t>(depth), score, p.board, line);
        double took = Seconds(start);
        if (run == 0 || took < searchSeconds) searchSeconds = took;

        RebuildPieceTable(p.board);
        randSeed = 1;
        headless::ClearEvents();
        start = std::chrono::steady_clock::now();
        splitMoves = SplitSearch(p.side, static_cast<std::int16_t>(depth), p.board, 1).moves;
        took = Seconds(start);
        if (run == 0 || took < splitSeconds) splitSeconds = took;
      }
      const std::string what = std::string(p.name) + ", depth " + std::to_string(depth);
      // The 32-bit count wraps past 2^31; read unsigned it stays right up to 2^32 moves.
      PrintRate((what + ", Search").c_str(), static_cast<std::uint32_t>(nodeCount), searchSeconds,
                stockfish);
      PrintRate((what + ", game's path").c_str(), splitMoves, splitSeconds, stockfish);
      if (valgrind && depth == singleDepth) {
        const double baseline = CountedInstructions(std::to_string(i) + " 0");
        const double total = CountedInstructions(std::to_string(i) + " " + std::to_string(depth));
        if (total > baseline && splitMoves > 0) {
          std::printf("%44s %.1f instructions per examined move\n", "",
                      (total - baseline) / static_cast<double>(splitMoves));
        }
      }
    }
  }

  const int all = ProcessorCount();
  std::vector<int> counts = {1, 2, 4, 8};
  counts.erase(std::remove_if(counts.begin(), counts.end(), [&](int n) { return n >= all; }),
               counts.end());
  counts.push_back(all);
  std::printf("\nSplitSearch, best of %d runs each:\n", Runs);
  for (const Named& p : positions) {
    const int threadedDepth = &p == &positions.front() ? startDepth : middlegameDepth;
    double oneThread = 0;
    for (const int threads : counts) {
      // The best of a few runs, as on one thread above: the first run on many threads often
      // waits for the machine to give it all of its CPUs.
      SplitResult result{};
      double seconds = 0;
      for (int run = 0; run < Runs; ++run) {
        RebuildPieceTable(p.board);
        randSeed = 1;
        headless::ClearEvents();
        const auto start = std::chrono::steady_clock::now();
        result = SplitSearch(p.side, static_cast<std::int16_t>(threadedDepth), p.board, threads);
        const double runSeconds = Seconds(start);
        if (run == 0 || runSeconds < seconds) seconds = runSeconds;
      }
      const double rate = result.moves / seconds;
      if (threads == 1) oneThread = rate;
      const std::string what = std::string(p.name) + ", depth " + std::to_string(threadedDepth) +
                               ", " + std::to_string(threads) + " threads";
      PrintRate(what.c_str(), result.moves, seconds, stockfish);
      if (oneThread > 0) {
        std::printf("%44s speed-up %.2f, %.2f of linear\n", "", rate / oneThread,
                    rate / oneThread / threads);
      }
    }
    if (oneThread > 0 && all > 1) {
      headless::ClearEvents();
      const double separate = SeparateProcessesRate(p, threadedDepth, all);
      if (separate > 0) {
        std::printf("%44s %d separate one-thread processes at once: %.2f of linear\n", "", all,
                    separate / oneThread / all);
      }
    }
  }
}
