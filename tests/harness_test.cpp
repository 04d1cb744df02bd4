// The chess-headless program's contract, through the real binary: key tokens and event lines, the
// final line and exit status, --board, --seed, --screenshot, keys on standard input, run-time
// errors, usage errors and lost output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/board.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/harness.h"

namespace {

using harness::GameFolder;
using harness::RunGame;

// A game folder with the pieces and small pieces, depth 2, no search display, no random search.
void Prepare(const GameFolder& folder) {
  folder.AddPieces();
  folder.WriteConfig({1, 2, 3, 0});
}

// The eight board lines of a freshly set-up board, as the program prints them.
std::vector<std::string> StartingBoardLines(Side bottomSide) {
  headless::Options options;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  SetUpBoard(bottomSide);
  std::vector<std::string> lines;
  for (int y = 1; y <= 8; ++y) {
    std::string line = "board " + std::to_string(y);
    for (int x = 1; x <= 8; ++x) line += ' ' + std::to_string(board[x][y]);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Keys(const harness::Run& run) {
  return run.With("key ");
}

TEST(Harness, KeyTokensArriveAsKeyEventsAndTheGameEndsWithItsCode) {
  GameFolder folder;
  Prepare(folder);
  // Two humans; the dialog ignores the press, the cursor ignores esc, space, x and a press off the
  // board, and k ends the game; n ends the program.
  const auto run =
      RunGame(folder, "press:5,5 n 2 b up down left right esc space #120 press:639,479 k n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(Keys(run),
            (std::vector<std::string>{"key 110", "key 50", "key 98", "key 0", "key 72", "key 0",
                                      "key 80", "key 0", "key 75", "key 0", "key 77", "key 27",
                                      "key 32", "key 120", "key 107", "key 110"}));
  EXPECT_EQ(run.With("press "), (std::vector<std::string>{"press 5 5", "press 639 479"}));
  EXPECT_TRUE(run.Has("text 450 250 k pro konec"));
  EXPECT_TRUE(run.Has("text 5 60 chces to zmenit ?  (a)no/(n)e")) << "blanks must be kept";
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines.front(), "clear");
  EXPECT_EQ(run.lines.back(), "exit 0");
  EXPECT_FALSE(run.With("put ").empty());
  for (const auto& line : run.lines) {
    EXPECT_TRUE(line.rfind("key ", 0) == 0 || line.rfind("press ", 0) == 0 ||
                line.rfind("text ", 0) == 0 || line.rfind("put ", 0) == 0 ||
                line.rfind("color ", 0) == 0 || line == "clear" || line == "exit 0")
        << line;
  }
}

TEST(Harness, RunningOutOfKeysEndsWithTheBoardThenKeysExhausted) {
  GameFolder folder;
  Prepare(folder);
  for (const auto& [colourKey, bottom] : {std::pair{"b", 0}, std::pair{"c", 1}}) {
    const auto run = RunGame(folder, std::string("n 2 ") + colourKey, {"--board", "--seed", "5"});
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_GE(run.lines.size(), 9u);
    const std::vector<std::string> tail(run.lines.end() - 9, run.lines.end());
    std::vector<std::string> expected = StartingBoardLines(static_cast<Side>(bottom));
    expected.push_back("keys-exhausted");
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(run.With("board ").size(), 8u);
  }
}

TEST(Harness, TheSameSeedReplaysTheSameGame) {
  GameFolder folder;
  Prepare(folder);
  // The computer plays white and draws its tie-breaks from the seeded generator.
  const auto first = RunGame(folder, "n 1 c", {"--seed", "77", "--board"});
  const auto second = RunGame(folder, "n 1 c", {"--seed", "77", "--board"});
  EXPECT_EQ(first.exitStatus, 0);
  // Everything but the thinking time, which the clock measures.
  const auto untimed = [](const harness::Run& run) {
    std::vector<std::string> lines;
    for (const auto& line : run.lines) {
      if (line.rfind("text 450 130 ", 0) != 0) lines.push_back(line);
    }
    return lines;
  };
  EXPECT_EQ(untimed(first), untimed(second));
  EXPECT_EQ(untimed(first).size() + 1, first.lines.size());
  EXPECT_NE(first.With("board "), StartingBoardLines(1)) << "the computer has moved";

  // From the starting position every opening move scores alike, so other seeds break the tie
  // differently.
  std::set<std::vector<std::string>> boards;
  for (const char* seed : {"1", "2", "3", "4", "5"}) {
    boards.insert(RunGame(folder, "n 1 c", {"--seed", seed, "--board"}).With("board "));
  }
  EXPECT_GT(boards.size(), 1u);
}

TEST(Harness, ScreenshotHoldsTheFinalScreen) {
  GameFolder folder;
  Prepare(folder);
  const auto shot = folder.Path() / "shot.png";
  const auto run = RunGame(folder, "n 2 b", {"--screenshot", shot.string()});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.lines.back(), "keys-exhausted");

  const std::vector<std::uint32_t> pixels = harness::ReadScreenshot(shot);
  ASSERT_EQ(pixels.size(), 640u * 480u) << "not a 640 x 480 PNG";
  const auto colourAt = [&](int x, int y) { return pixels[y * 640 + x]; };
  // "k pro konec" in white at (450, 250), black around it, the board in the top-left corner.
  int white = 0;
  for (int y = 250; y < 258; ++y) {
    for (int x = 450; x < 450 + 11 * 8; ++x) white += colourAt(x, y) == Palette[15];
  }
  EXPECT_GT(white, 20);
  EXPECT_EQ(colourAt(639, 479), Palette[0]);
  int board = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) board += colourAt(x, y) != Palette[0];
  }
  EXPECT_GT(board, 10000);
}

TEST(Harness, KeysComeFromStandardInputWithoutKeysFile) {
  GameFolder folder;
  Prepare(folder);
  const auto out = folder.Path() / "out.txt";
  const std::string command = "cd '" + folder.Path().string() + "' && printf 'n\\n2 b' | '" +
                              CHESS_HEADLESS_BIN + "' > out.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::vector<std::string> keys;
  std::string last;
  for (std::string line; std::getline(in, line); last = line) {
    if (line.rfind("key ", 0) == 0) keys.push_back(line);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"key 110", "key 50", "key 98"}));
  EXPECT_EQ(last, "keys-exhausted");
}

TEST(Harness, FileErrorsEndTheRunWithTheirNumberAndReport) {
  struct Case {
    std::vector<std::uint8_t> config;  // empty: no config.txt
    bool pieces;
    int exitCode;
    std::string report;  // the start of standard error
  };
  const Case cases[] = {
      {{}, true, 2, "Runtime error 2: file not found: config.txt\n"},
      {{1, 0, 2, 0, 3}, true, 100, "Runtime error 100: read past the end: config.txt\n"},
      {{1, 0, 2, 0, 3, 0, 0, 0}, false, 3, "Runtime error 3: path not found: m_fig\\"},
  };
  for (const Case& c : cases) {
    GameFolder folder;
    if (c.pieces) folder.AddPieces();
    if (!c.config.empty()) folder.WriteFile("config.txt", c.config);
    const auto run = RunGame(folder, "n 2 b");
    EXPECT_EQ(run.exitStatus, c.exitCode);
    EXPECT_EQ(run.errors.substr(0, c.report.size()), c.report);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "exit " + std::to_string(c.exitCode));
  }
}

TEST(Harness, UsageErrorsStopBeforeTheGameWithStatusTwo) {
  GameFolder folder;
  Prepare(folder);
  struct Case {
    std::string keys;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"n 2 b", {"--seed", "seven"}},
      {"n 2 b", {"--seed", "-1"}},
      {"n 2 b", {"--colour"}},
      {"n 2 b", {"--screenshot"}},
      {"n 2 b", {"extra"}},
      {"n 2 Enter", {}},
      {"n 2 #300", {}},
  };
  for (const Case& c : cases) {
    const auto run = RunGame(folder, c.keys, c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.keys;
    EXPECT_TRUE(run.lines.empty()) << c.keys;
    EXPECT_EQ(run.errors.rfind("chess-headless: ", 0), 0u) << run.errors;
  }
  const auto run = RunGame(folder, "n 2 b", {"--keys", (folder.Path() / "missing").string()});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.errors.find("missing"), std::string::npos);
}

// A key file that cannot be read, a folder or a file that the user may not read, is a usage error
// that names the file.
TEST(Harness, AnUnreadableKeyFileIsAUsageError) {
  if (!harness::OrdinaryUser())
    GTEST_SKIP() << "the tests run as root, and there is no user nobody";
  GameFolder folder;
  Prepare(folder);
  const auto locked = folder.Path() / "locked.keys";
  folder.WriteFile("locked.keys", {'n', ' ', '2'});
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  struct Case {
    std::filesystem::path keys;
    std::string reason;
  };
  const Case cases[] = {{folder.Path() / "m_fig", "Is a directory"}, {locked, "Permission denied"}};
  for (const Case& c : cases) {
    const auto run = harness::RunGameAsUser(folder, "n 2 b", {"--keys", c.keys.string()});
    EXPECT_EQ(run.exitStatus, 2) << c.keys;
    EXPECT_TRUE(run.lines.empty()) << c.keys;
    EXPECT_EQ(run.errors.rfind("chess-headless: cannot read the key file " + c.keys.string() +
                                   ": " + c.reason + "\n",
                               0),
              0u)
        << run.errors;
  }
}

// Runs the harness in the folder with the keys on standard input and standard output on a pipe
// whose reading end is closed already; hands back the exit status and standard error.
std::pair<int, std::string> RunIntoAClosedPipe(const GameFolder& folder, const std::string& keys) {
  const auto keyFile = folder.Path() / "pipe.keys";
  const auto errFile = folder.Path() / "pipe.errors";
  folder.WriteFile("pipe.keys", {keys.begin(), keys.end()});
  int output[2];
  if (::pipe(output) != 0) return {-1, "no pipe"};
  ::close(output[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.Path().c_str()) != 0) ::_exit(126);
    ::dup2(output[1], STDOUT_FILENO);
    const int errors = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(errors, STDERR_FILENO);
    ::execl(CHESS_HEADLESS_BIN, CHESS_HEADLESS_BIN, "--keys", keyFile.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(output[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, harness::Slurp(errFile)};
}

// Output that is lost (standard output on a full device or a closed pipe, a screenshot that
// cannot be written) ends the run with status 74 and says so on standard error, whatever the
// game's own exit code: a lost run is never taken for a good one.
TEST(Harness, LostOutputEndsTheRunWithStatus74) {
  GameFolder folder;
  Prepare(folder);
  if (harness::FullDeviceIsThere()) {
    const std::string toFullDevice = "cd '" + folder.Path().string() + "' && echo 'n 2 b' | '" +
                                     CHESS_HEADLESS_BIN + "' >/dev/full 2>full.errors";
    const int status = std::system(toFullDevice.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 74);
    EXPECT_EQ(harness::Slurp(folder.Path() / "full.errors"),
              "chess-headless: cannot write the events to standard output: No space left on "
              "device\n");
  }

  const auto [pipeStatus, pipeErrors] = RunIntoAClosedPipe(folder, "n 2 b");
  EXPECT_EQ(pipeStatus, 74);
  EXPECT_EQ(pipeErrors,
            "chess-headless: cannot write the events to standard output: Broken pipe\n");

  // The game ends with its own code 0 here; the lost screenshot turns it into 74.
  for (const auto& shot : {folder.Path() / "missing" / "shot.png", folder.Path() / "m_fig"}) {
    const auto run = RunGame(folder, "n 2 b k n", {"--screenshot", shot.string()});
    EXPECT_EQ(run.exitStatus, 74) << shot;
    EXPECT_EQ(run.errors, "chess-headless: cannot write the screenshot " + shot.string() + "\n");
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "exit 0") << "the final line still tells the game's own end";
  }
}

// What a run on streamed keys gave: its exit status, the event lines read (all, or the first
// ones), standard error and the most memory that it held.
struct StreamedRun {
  int exitStatus = -1;
  std::vector<std::string> lines;  // the first hundred
  std::string lastLine;
  std::size_t lineCount = 0;
  std::string errors;
  long maxResidentKilobytes = 0;
};

// Runs the harness in the folder with standard input from the shell command keys (none when
// empty) and the arguments, under a limit of its memory. With a line limit, the test stops reading
// the event lines once it has that many and closes its end of the pipe.
StreamedRun RunStreamed(const GameFolder& folder, const std::string& keys,
                        const std::vector<std::string>& arguments, std::size_t lineLimit) {
  int output[2];
  int input[2] = {-1, -1};
  if (::pipe(output) != 0 || (!keys.empty() && ::pipe(input) != 0)) return {};
  pid_t writer = -1;
  if (!keys.empty()) {
    writer = ::fork();
    if (writer == 0) {
      ::dup2(input[1], STDOUT_FILENO);
      for (const int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
      ::execl("/bin/sh", "sh", "-c", keys.c_str(), nullptr);
      ::_exit(127);
    }
  }
  const auto errFile = folder.Path() / "streamed.errors";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.Path().c_str()) != 0) ::_exit(126);
    ::dup2(keys.empty() ? ::open("/dev/null", O_RDONLY) : input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    for (const int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer reserves far more address space than it uses: it limits the memory itself.
    for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* set = std::getenv(variable);
      const std::string options = std::string(set == nullptr ? "" : set) + ":hard_rss_limit_mb=512";
      ::setenv(variable, options.c_str(), 1);
    }
#else
    const rlimit memory{1L << 30, 1L << 30};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    std::vector<char*> argv = {const_cast<char*>(CHESS_HEADLESS_BIN)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(CHESS_HEADLESS_BIN, argv.data());
    ::_exit(127);
  }
  for (const int fd : {input[0], input[1], output[1]}) {
    if (fd >= 0) ::close(fd);
  }
  StreamedRun run;
  std::FILE* events = ::fdopen(output[0], "r");
  char* line = nullptr;
  std::size_t capacity = 0;
  for (ssize_t length; (lineLimit == 0 || run.lineCount < lineLimit) &&
                       (length = ::getline(&line, &capacity, events)) > 0;) {
    run.lastLine.assign(line, length - 1);
    if (run.lines.size() < 100) run.lines.push_back(run.lastLine);
    ++run.lineCount;
  }
  std::free(line);
  std::fclose(events);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (writer > 0) ::waitpid(writer, nullptr, 0);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.errors = harness::Slurp(errFile);
  run.maxResidentKilobytes = usage.ru_maxrss;
  return run;
}

// Keys that never end, or a token that does not, are read as the game plays them: the memory
// stays small, the run ends with one of the harness's own statuses, and a bad token is named in a
// short line. A bad token past the part read ahead ends the run when the game reaches it, after
// the events before it.
TEST(Harness, EndlessKeysArePlayedInLittleMemory) {
  GameFolder folder;
  Prepare(folder);
  const std::string zeros = [] {
    std::string shown;
    for (std::size_t i = 0; i < headless::TokenLimit; ++i) shown += "\\x00";
    return shown;
  }();
  struct Case {
    const char* what;
    std::string keys;  // the shell command that writes them
    std::vector<std::string> arguments;
    std::size_t lineLimit;  // the event lines read before the test closes its end; 0: all
    int exitStatus;
    std::string errors;
    std::string line;  // a line that the run printed, the last of a run read to its end; empty:
                       // none at all
  };
  const Case cases[] = {
      {"keys that the question never takes",
       "yes n",
       {},
       2'000'000,
       74,
       "chess-headless: cannot write the events to standard output: Broken pipe\n",
       "text 5 135 budou hrat (1) hrac/(2) hraci ?"},
      {"endless keys after the game's end", "echo n 2 b k n; yes n", {}, 0, 0, "", "exit 0"},
      {"endless zero bytes",
       "",
       {"--keys", "/dev/zero"},
       0,
       2,
       "chess-headless: unknown key token '" + zeros + "...'\n",
       ""},
      {"a token of 100 MB",
       "head -c 100000000 /dev/zero | tr '\\0' x",
       {},
       0,
       2,
       "chess-headless: unknown key token '" + std::string(headless::TokenLimit, 'x') + "...'\n",
       ""},
      {"a bad token after the part read ahead",
       "yes n | head -n 70000; echo Bad",
       {},
       0,
       2,
       "chess-headless: unknown key token 'Bad'\n",
       "text 5 135 budou hrat (1) hrac/(2) hraci ?"},
  };
  for (const Case& c : cases) {
    const StreamedRun run = RunStreamed(folder, c.keys, c.arguments, c.lineLimit);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.what;
    // Cut, so that a failure does not print the whole of a long report.
    EXPECT_EQ(run.errors.substr(0, 500), c.errors) << c.what;
    if (c.lineLimit > 0) {
      EXPECT_EQ(run.lineCount, c.lineLimit) << c.what;
      EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), c.line), run.lines.end()) << c.what;
    } else if (c.line.empty()) {
      EXPECT_EQ(run.lineCount, 0u) << c.what;
    } else {
      EXPECT_EQ(run.lastLine, c.line) << c.what;
    }
    EXPECT_LT(run.maxResidentKilobytes, 256 * 1024) << c.what;
  }
}

// Whether a name in the folder is hidden: a temporary file of a write left behind.
bool HiddenNameIn(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().front() == '.') return true;
  }
  return false;
}

// A screenshot replaces a regular file only once it is whole, and writes anything else (a
// FIFO, a device, standard output) through as it is; a write that fails leaves what was there.
TEST(Harness, AScreenshotReplacesOnlyARegularFileAndLeavesWhatWasThereWhenItFails) {
  namespace fs = std::filesystem;
  GameFolder folder;
  Prepare(folder);
  folder.WriteFile("keys", {'n', ' ', '2', ' ', 'b', ' ', 'k', ' ', 'n'});
  const std::vector<std::uint8_t> old(3000, 'o');
  // The harness's status with the screenshot to shot and the event lines to out, started after
  // the shell commands before.
  const auto shoot = [&](const std::string& shot, const std::string& before = "",
                         const std::string& out = "out") {
    const std::string command = "cd '" + folder.Path().string() + "' && { " + before + "'" +
                                CHESS_HEADLESS_BIN + "' --keys keys --screenshot '" + shot + "' >" +
                                out + " 2>errors; status=$?; wait; exit $status; }";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto errors = [&] { return harness::Slurp(folder.Path() / "errors"); };
  const auto lost = [](const std::string& shot) {
    return "chess-headless: cannot write the screenshot " + shot + "\n";
  };

  // A regular file is replaced, and keeps its mode.
  folder.WriteFile("old.png", old);
  fs::permissions(folder.Path() / "old.png",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(shoot("old.png"), 0) << errors();
  EXPECT_EQ(harness::ReadScreenshot(folder.Path() / "old.png").size(), 640u * 480u);
  EXPECT_EQ(fs::status(folder.Path() / "old.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

  // On a disk that takes no more than 512 bytes of a file, the old file stays whole.
  folder.WriteFile("old.png", old);
  EXPECT_EQ(shoot("old.png", "trap '' XFSZ; prlimit --fsize=512 ", "/dev/null"), 74);
  EXPECT_EQ(errors(), lost("old.png"));
  EXPECT_EQ(folder.ReadFile("old.png"), old);
  EXPECT_FALSE(HiddenNameIn(folder.Path()));

  // A FIFO is written through to its reader, and stays.
  ASSERT_EQ(::mkfifo((folder.Path() / "shot.fifo").c_str(), 0600), 0);
  EXPECT_EQ(shoot("shot.fifo", "timeout 60 cat shot.fifo >fifo.png & "), 0) << errors();
  EXPECT_EQ(harness::ReadScreenshot(folder.Path() / "fifo.png").size(), 640u * 480u);
  EXPECT_TRUE(fs::is_fifo(folder.Path() / "shot.fifo"));

  // Standard output takes the screenshot after the event lines so far.
  EXPECT_EQ(shoot("/dev/stdout"), 0) << errors();
  const std::string out = harness::Slurp(folder.Path() / "out");
  EXPECT_NE(out.find("\nkey 110\n"), std::string::npos);
  EXPECT_NE(out.find("\n\x89PNG\r\n"), std::string::npos);

  // A device that refuses every write with "no space left" (made here, as only root may) stays.
  const fs::path full = folder.Path() / "full";
  if (::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
    GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
  }
  const int device = ::open(full.c_str(), O_WRONLY);
  const bool refuses = device >= 0 && ::write(device, "x", 1) < 0 && errno == ENOSPC;
  if (device >= 0) ::close(device);
  if (!refuses) GTEST_SKIP() << "the device made here is no full device";
  EXPECT_EQ(shoot("full"), 74);
  EXPECT_EQ(errors(), lost("full"));
  EXPECT_TRUE(fs::is_character_file(full));
}

}  // namespace
