// The game on the in-memory screen, with its keys from a script and its drawing as event lines:
//
//   chess-headless [--keys FILE] [--seed N] [--board] [--offers] [--screenshot FILE.png]
//                  [--game-dir DIR] [--resume]
//
// The keys come from FILE, or from standard input without --keys, and are read as the game plays
// them. The game plays in the current folder, or in DIR, made and filled like the window
// program's folder. With --resume the game in progress is kept, an interrupted one goes on, and
// the games are recorded, as in the window. The process ends with the game's exit code; a bad
// argument, an unreadable key file or an unknown key token is a usage error, told on standard
// error with exit status 2: before the game starts, or for a key script longer than the part read
// ahead, when the game reaches the token. Output that cannot be written (the event lines, the
// screenshot) is told on standard error and ends the run with status 74.
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "game/board.h"
#include "game/gameloop.h"
#include "game/kept_game.h"
#include "platform/headless/headless.h"
#include "startup.h"

namespace {

constexpr startup::ExitStatus Statuses[] = {
    {headless::OutputLost, "the event lines or the screenshot could not be written"}};

constexpr startup::Program Program{
    "chess-headless",
    "[--keys FILE] [--seed N] [--board] [--offers] [--screenshot FILE.png] [--game-dir DIR]\n"
    "                      [--resume]",
    "  --keys FILE     read the keys from FILE instead of standard input\n"
    "  --seed N        seed the random generator with N instead of the clock\n"
    "  --board         print the live board before the last line\n"
    "  --offers        print the keys that each question takes, as offer lines\n"
    "  --screenshot F  write the final screen to the PNG file F\n"
    "  --resume        keep the game in progress and go on with an interrupted one, and keep\n"
    "                  the record of the games, as the window program does\n",
    "the current folder", Statuses};

bool printBoard = false;
std::string screenshotPath;

[[noreturn]] void Usage(const std::string& problem) {
  startup::FailUsage(Program, problem);
}

// The live board, row by row, then the final screen.
void FinalReport() {
  if (printBoard) {
    for (int y = 1; y <= 8; ++y) {
      std::string line = "board";
      for (const int value :
           {y, int{board[1][y]}, int{board[2][y]}, int{board[3][y]}, int{board[4][y]},
            int{board[5][y]}, int{board[6][y]}, int{board[7][y]}, int{board[8][y]}}) {
        line += ' ';
        line += std::to_string(value);
      }
      headless::Print(line);
    }
  }
  if (!screenshotPath.empty() && !headless::WriteScreenshot(screenshotPath)) {
    headless::ReportLostOutput("cannot write the screenshot " + screenshotPath);
  }
}

// The tokens of the key script read and checked before the game starts: a script of no more
// tokens than that fails as a whole, before any event line, when one of them is bad.
constexpr std::size_t TokensAhead = 1 << 16;

// A bad token, or a read that fails, met once the game has started: the event lines so far stand,
// and the run ends at once as a usage error.
void KeysFailed(std::string_view problem) {
  std::cerr << Program.name << ": " << problem << std::endl;
  std::_Exit(startup::UsageError);
}

}  // namespace

int main(int argc, char** argv) {
  headless::Options options;
  std::string keysPath;
  bool keysFromFile = false;
  std::optional<std::filesystem::path> gameDir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--keys" && hasValue) {
      keysPath = argv[++i];
      keysFromFile = true;
    } else if (argument == "--seed" && hasValue) {
      const std::string_view text = argv[++i];
      std::uint32_t seed = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
      if (error != std::errc{} || end != text.data() + text.size()) {
        Usage("bad seed '" + std::string(text) + "' (expected 0 to 4294967295)");
      }
      options.seed = seed;
    } else if (argument == "--offers") {
      options.printOffers = true;
    } else if (argument == "--board") {
      printBoard = true;
    } else if (argument == "--resume") {
      kept::KeepGames(false);
    } else if (argument == "--screenshot" && hasValue) {
      screenshotPath = argv[++i];
    } else if (!startup::TakeSharedOption(Program, argc, argv, i, gameDir)) {
      Usage("bad argument '" + std::string(argument) + "'");
    }
  }

  std::FILE* in = stdin;
  std::string source = "the keys from standard input";
  if (keysFromFile) {
    in = std::fopen(keysPath.c_str(), "rb");
    if (in == nullptr) Usage("cannot read the key file " + keysPath + ": " + std::strerror(errno));
    source = "the key file " + keysPath;
  }
  static headless::KeyStream keys(in, source);
  std::string error;
  if (!keys.Read(options.inputs, TokensAhead, error)) Usage(error);
  options.keyStream = &keys;
  options.keysFailed = KeysFailed;
  // A closed pipe on standard output then fails the write, which the harness reports, instead of
  // ending the run silently by the signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (gameDir) {
    // A screenshot named relative to where the harness was started is written there.
    if (!screenshotPath.empty()) screenshotPath = std::filesystem::absolute(screenshotPath);
    startup::EnterGameFolder(Program, *gameDir);
  }

  options.printEvents = true;
  options.stopMode = headless::StopMode::Exit;
  headless::Configure(options);
  headless::SetFinalReport(FinalReport);
  RunChess();
}
