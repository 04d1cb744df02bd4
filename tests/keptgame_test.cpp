// The game in progress kept after every move and gone on with at the next start, through the
// real chess-headless program with --resume: a game cut off after a move and started again plays
// on exactly as the same game played without a stop; a kept game that cannot be read is set aside
// with a notice; two programs in one folder never go on with the same game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::GameFolder;
using harness::RunGame;

// A press on the middle of square (x, y) of the large pieces' board: it picks that square.
std::string Square(int x, int y) {
  return "press:" + std::to_string((x - 1) * 50 + 25) + "," + std::to_string((y - 1) * 50 + 25);
}
std::string Move(int fromX, int fromY, int toX, int toY) {
  return Square(fromX, fromY) + " " + Square(toX, toY) + " ";
}

// The thinking time differs from run to run; everything else must not.
std::vector<std::string> Steady(std::vector<std::string> lines) {
  const std::regex time("^text 450 130 [0-9]+$");
  for (std::string& line : lines) {
    if (std::regex_match(line, time)) line = "text 450 130 (time)";
  }
  return lines;
}

// The screen without the thinking time's strip.
std::vector<std::uint32_t> SteadyScreen(const fs::path& png) {
  std::vector<std::uint32_t> pixels = harness::ReadScreenshot(png);
  if (pixels.empty()) return pixels;
  for (int y = 130; y < 141; ++y) {
    for (int x = 450; x < 631; ++x) pixels[y * 640 + x] = 0;
  }
  return pixels;
}

std::vector<fs::path> FilesEndingIn(const GameFolder& folder, const std::string& suffix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    if (entry.path().filename().string().ends_with(suffix)) found.push_back(entry.path());
  }
  return found;
}

// The moves of the records in the folder's games.pgn: every line that is not a tag.
std::string RecordedMoves(const GameFolder& folder) {
  std::istringstream lines(harness::Slurp(folder.Path() / "games.pgn"));
  std::string moves;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() != '[') moves += line + "\n";
  }
  return moves;
}

struct CutCase {
  const char* name;
  std::vector<std::int16_t> settings;
  std::string played;  // the keys up to the end of the last move before the stop
  std::string cut;     // keys of the turn that the stop cuts off, lost with it
  std::string goesOn;  // the keys after the start again, the cut-off turn's anew
};

// White at the bottom: a square's x is its file, its y 9 less its rank.
const CutCase CutCases[] = {
    {"HumanToMove",
     {2, 2, 3, 0},
     "n 1 b up enter up up enter",
     "up right enter",
     "up right enter up up enter right right right enter up up left enter k n"},
    {"ComputerToMoveInTheSteppingDisplay",
     {2, 1, 2, 0},
     "n 1 c space space a up enter up up enter",
     "space space space",
     "space space space space a up right enter up enter a k n"},
    {"InCheckWithTwoPlayers",
     {2, 2, 3, 0},
     "n 2 b " + Move(5, 7, 5, 5) + Move(6, 2, 6, 4) + Move(4, 8, 8, 4),
     "down enter",
     Move(7, 2, 7, 3) + Move(8, 4, 7, 3) + "k n"},
    {"AfterAPromotion",
     {2, 2, 3, 0},
     "n 2 b " + Move(7, 8, 8, 6) + Move(5, 2, 5, 3) + Move(8, 6, 7, 4) + Move(4, 1, 7, 4) +
         Move(8, 7, 8, 5) + Move(1, 2, 1, 3) + Move(8, 5, 7, 4) + Move(1, 3, 1, 4) +
         Move(7, 4, 7, 3) + Move(1, 4, 1, 5) + Move(7, 3, 8, 2) + Move(1, 5, 1, 6) +
         Move(8, 2, 7, 1),
     "",
     Move(8, 1, 7, 1) + Move(7, 7, 7, 6) + "k n"},
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class GoingOn : public testing::TestWithParam<CutCase> {};

TEST_P(GoingOn, AfterAStopAsWithoutOne) {
  const CutCase& c = GetParam();
  GameFolder whole;
  whole.AddPieces();
  whole.WriteConfig(c.settings);
  const auto wholeRun = RunGame(whole, c.played + " " + c.goesOn,
                                {"--seed", "5", "--resume", "--screenshot", "screen.png"});
  ASSERT_EQ(wholeRun.exitStatus, 0) << wholeRun.errors;

  GameFolder cut;
  cut.AddPieces();
  cut.WriteConfig(c.settings);
  const auto before = RunGame(cut, c.played + " " + c.cut, {"--seed", "5", "--resume"});
  ASSERT_EQ(before.lines.back(), "keys-exhausted");
  ASSERT_EQ(FilesEndingIn(cut, ".kept").size(), 1u);
  // Another seed: the random generator's state comes from the kept game.
  const auto after =
      RunGame(cut, c.goesOn, {"--seed", "77", "--resume", "--screenshot", "screen.png"});
  ASSERT_EQ(after.exitStatus, 0) << after.errors;
  EXPECT_EQ(after.errors, "");

  // The start again clears the screen, puts back the two parts beside the board and the 64
  // squares; from there on it is the whole game's end.
  ASSERT_FALSE(after.lines.empty());
  EXPECT_EQ(after.lines.front(), "clear");
  auto from = after.lines.begin() + 3;
  if (from->starts_with("color ")) ++from;
  from += 64;
  const std::vector<std::string> rest(from, after.lines.end());
  ASSERT_LE(rest.size(), wholeRun.lines.size());
  const std::vector<std::string> wholeEnd(wholeRun.lines.end() - rest.size(), wholeRun.lines.end());
  EXPECT_EQ(Steady(rest), Steady(wholeEnd));
  EXPECT_TRUE(after.Has("text 450 5 chces hrat znova ? a/n"));
  EXPECT_EQ(SteadyScreen(cut.Path() / "screen.png"), SteadyScreen(whole.Path() / "screen.png"));

  // The game has ended: nothing is kept any more, and both records hold the same moves.
  EXPECT_TRUE(FilesEndingIn(cut, ".kept").empty());
  EXPECT_TRUE(FilesEndingIn(cut, ".lock").empty());
  EXPECT_FALSE(RecordedMoves(whole).empty());
  EXPECT_EQ(RecordedMoves(cut), RecordedMoves(whole));
}

INSTANTIATE_TEST_SUITE_P(KeptGame, GoingOn, testing::ValuesIn(CutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder with a game of the default settings cut off after white's first move, kept in it.
std::string KeepAGame(const GameFolder& folder) {
  folder.AddPieces();
  folder.WriteConfig({2, 2, 3, 0});
  RunGame(folder, "n 1 b up enter up up enter", {"--seed", "3", "--resume"});
  const auto kept = FilesEndingIn(folder, ".kept");
  return kept.size() == 1 ? kept.front().filename().string() : "";
}

std::vector<std::uint8_t> Spoiled(std::vector<std::uint8_t> bytes, const std::string& how) {
  if (how == "another program's file") return {'h', 'e', 'l', 'l', 'o', '\n'};
  if (how == "another version") {
    bytes[16] = 2;
  } else if (how == "a changed byte") {
    bytes[bytes.size() / 2] ^= 0x10;
  } else if (how == "a file cut short") {
    bytes.resize(bytes.size() / 2);
  } else if (how == "an empty file") {
    bytes.clear();
  }
  return bytes;
}

TEST(KeptGame, OneThatCannotBeReadIsSetAsideWithANoticeAndANewGameStarts) {
  const struct {
    const char* how;
    const char* problem;
  } cases[] = {
      {"another program's file", "it is no kept game of this program"},
      {"an empty file", "it is no kept game of this program"},
      {"another version", "it was kept by another version of the game"},
      {"a changed byte", "it is damaged"},
      {"a file cut short", "it is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    GameFolder folder;
    const std::string name = KeepAGame(folder);
    ASSERT_FALSE(name.empty());
    const auto spoiled = Spoiled(folder.ReadFile(name), c.how);
    folder.WriteFile(name, spoiled);

    const auto run = RunGame(folder, "n 1 b", {"--resume"});
    EXPECT_EQ(run.exitStatus, 0);
    const std::string stem = name.substr(0, name.size() - 5);
    EXPECT_EQ(run.errors, "chess-headless: the kept game " + name + " cannot be read, as " +
                              c.problem + "; it is kept as " + stem +
                              ".unreadable, and a new game starts\n");
    EXPECT_TRUE(run.Has("text 5 60 chces to zmenit ?  (a)no/(n)e"));
    EXPECT_EQ(folder.ReadFile(stem + ".unreadable"), spoiled);
    EXPECT_FALSE(fs::exists(folder.Path() / name));
  }
}

TEST(KeptGame, WithoutResumeTheHarnessKeepsNothing) {
  GameFolder folder;
  const std::string name = KeepAGame(folder);
  ASSERT_FALSE(name.empty());
  const auto kept = folder.ReadFile(name);
  const auto run = RunGame(folder, "n 2 b up enter up up enter k n", {"--seed", "3"});
  EXPECT_TRUE(run.Has("text 5 60 chces to zmenit ?  (a)no/(n)e"));
  EXPECT_EQ(folder.ReadFile(name), kept);
  EXPECT_FALSE(fs::exists(folder.Path() / "games.pgn"));
}

// A folder where nothing can be written: the game is not kept and not recorded, each told once,
// and it plays on to its end.
TEST(KeptGame, AFailedSaveIsToldOnceAndTheGamePlaysOn) {
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({2, 2, 3, 0});
  fs::permissions(folder.Path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto run = harness::RunGameAsUser(
      folder, "n 2 b " + Move(5, 7, 5, 5) + Move(5, 2, 5, 4) + Move(7, 8, 6, 6) + "k n",
      {"--resume"});
  fs::permissions(folder.Path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(run.Has("text 450 5 chces hrat znova ? a/n"));
  const std::regex told(
      "chess-headless: cannot keep the game in progress in game-[a-z0-9]{6}\\.kept: I/O error 5, "
      "access denied; the game goes on\n"
      "chess-headless: cannot add the game to the record games\\.pgn: I/O error 5, access denied; "
      "the game goes on\n");
  EXPECT_TRUE(std::regex_match(run.errors, told)) << run.errors;
  EXPECT_TRUE(FilesEndingIn(folder, ".kept").empty());
}

// A kept game in a folder where nothing can be made, the kept file itself writable: the next save
// cannot be rewritten in place whole, so it is refused and told, and the file keeps the game as
// it was kept last, never emptied.
TEST(KeptGame, ASaveThatCannotBeMadeBesideKeepsTheLastKeptGame) {
  if (!harness::OrdinaryUser())
    GTEST_SKIP() << "the tests run as root, and there is no user nobody";
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({2, 2, 3, 0});
  RunGame(folder, "n 2 b " + Move(5, 7, 5, 5), {"--resume"});
  const std::vector<fs::path> kept = FilesEndingIn(folder, ".kept");
  ASSERT_EQ(kept.size(), 1u);
  const std::string before = harness::Slurp(kept[0]);
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::all);
  }
  fs::permissions(folder.Path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto run = harness::RunGameAsUser(folder, Move(5, 2, 5, 4), {"--resume"});
  fs::permissions(folder.Path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.errors.find("cannot keep the game in progress"), std::string::npos) << run.errors;
  EXPECT_EQ(harness::Slurp(kept[0]), before);
}

// A chess-headless started in the background with the keys, its output dropped.
class Background {
 public:
  Background(const GameFolder& folder, const std::string& keys) {
    const fs::path keyFile = folder.Path() / (".keys-" + std::to_string(++count_));
    std::ofstream(keyFile) << keys << "\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.Path().c_str()) != 0) ::_exit(127);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execl(CHESS_HEADLESS_BIN, CHESS_HEADLESS_BIN, "--resume", "--keys", keyFile.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Background() { Kill(); }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static inline int count_ = 0;
  pid_t pid_ = -1;
};

// Waits until the condition holds, at most a generous while.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether a running program holds the kept game's claim.
bool Held(const fs::path& kept) {
  const int fd = ::open((kept.string() + ".lock").c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

TEST(KeptGame, TwoProgramsInOneFolderNeverGoOnWithTheSameGame) {
  GameFolder folder;
  folder.AddPieces();
  // Depth 9 with the search shown: the computer thinks for minutes on one thread, and its
  // program holds its game all that while.
  folder.WriteConfig({2, 9, 1, 0});
  Background first(folder, "n 1 b up enter up up enter");
  ASSERT_TRUE(Eventually([&] { return FilesEndingIn(folder, ".kept").size() == 1; }));
  const fs::path thinking = FilesEndingIn(folder, ".kept").front();
  ASSERT_TRUE(Eventually([&] { return Held(thinking); }));

  // A second program beside it starts a game of its own, two players, and is cut off.
  const auto second = RunGame(folder, "n 2 b up enter up up enter", {"--resume", "--board"});
  EXPECT_TRUE(second.Has("text 5 60 chces to zmenit ?  (a)no/(n)e"));
  const auto kept = FilesEndingIn(folder, ".kept");
  ASSERT_EQ(kept.size(), 2u);
  const fs::path own = kept[0] == thinking ? kept[1] : kept[0];

  // The first is killed: the next start goes on with the most recently cut off game, the
  // second's, which it ends; the one after it with the first's.
  first.Kill();
  const auto third = RunGame(folder, "k n", {"--resume", "--board"});
  EXPECT_FALSE(third.Has("text 5 60 chces to zmenit ?  (a)no/(n)e"));
  EXPECT_EQ(third.With("board "), second.With("board "));
  EXPECT_FALSE(fs::exists(own));
  Background fourth(folder, "");
  EXPECT_TRUE(Eventually([&] { return Held(thinking); }));
  fourth.Kill();
  EXPECT_TRUE(fs::exists(thinking));
}

}  // namespace
