// Several games saving and reading the settings of one folder at once: every save and every read
// succeeds, config.txt always holds one whole save, and no temporary file of a save is left. What
// a killed game left is removed at the next start; what a running game holds stays.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::GameFolder;
using Settings = std::vector<std::uint8_t>;

// Every name in the folder and its piece folders, the piece bitmaps themselves left out.
std::set<std::string> NamesBesideTheBitmaps(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::path relative = fs::relative(entry.path(), folder);
    if (relative.parent_path().empty() || relative.extension() != ".bmp") {
      names.insert(relative.string());
    }
  }
  return names;
}
const std::set<std::string> OnlyTheGamesFiles = {"config.txt", "m_fig", "v_fig"};

// The keys of games that each save the settings (size, depth, 3, the game's number mod 10),
// between two players who end at once, and then decline another game.
std::string SavingGames(int games, int size, int depth) {
  std::string keys;
  for (int game = 0; game < games; ++game) {
    keys += "a " + std::to_string(size) + " " + std::to_string(depth) + " 3 " +
            std::to_string(game % 10) + " 2 b k ";
    keys += game + 1 < games ? "a " : "n";
  }
  return keys;
}

// Games that only read the settings.
std::string ReadingGames(int games) {
  std::string keys;
  for (int game = 0; game < games; ++game) keys += game + 1 < games ? "n 2 b k a " : "n 2 b k n";
  return keys;
}

// Four copies of the harness save a hundred times each, two read as often, in one game folder that
// none of them has filled yet, while the test reads config.txt as fast as it can.
TEST(SharedFolder, ManyGamesSaveAndReadAtOnceAndTheFileIsAlwaysOneWholeSave) {
  constexpr int Writers = 4, Readers = 2, Runs = 5, GamesPerRun = 20;
  GameFolder game;
  const std::vector<std::string> arguments = {"--game-dir", game.Path().string()};
  std::atomic<bool> done{false};
  std::vector<std::string> torn;  // what the test read that was no whole save
  std::thread watcher([&] {
    while (!done) {
      std::ifstream in(game.Path() / "config.txt", std::ios::binary);
      if (!in) continue;  // not yet made by the first start
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      const bool whole = bytes.size() == 8 && bytes[1] == 0 && bytes[3] == 0 && bytes[4] == 3;
      if (!whole && torn.size() < 10) torn.push_back(bytes);
    }
  });

  std::vector<harness::Run> runs(Writers + Readers);
  std::vector<std::thread> players;
  for (int player = 0; player < Writers + Readers; ++player) {
    players.emplace_back([&, player] {
      const GameFolder scratch;  // where the copy starts and keeps its key script and output
      const std::string keys = player < Writers
                                   ? SavingGames(GamesPerRun, 1 + player % 2, player + 1)
                                   : ReadingGames(GamesPerRun);
      for (int run = 0; run < Runs; ++run) {
        harness::Run result = RunGame(scratch, keys, arguments);
        if (result.exitStatus != 0 || run + 1 == Runs) {
          runs[player] = std::move(result);
          return;
        }
      }
    });
  }
  for (std::thread& player : players) player.join();
  done = true;
  watcher.join();

  for (int player = 0; player < Writers + Readers; ++player) {
    EXPECT_EQ(runs[player].exitStatus, 0) << "game " << player << ": " << runs[player].errors;
    EXPECT_EQ(runs[player].With("text 490 15 ").size(), std::size_t{GamesPerRun}) << player;
  }
  EXPECT_TRUE(torn.empty()) << "config.txt was read with " << torn.front().size() << " bytes";
  // The last save of one of the writers.
  const Settings last = game.ReadFile("config.txt");
  ASSERT_EQ(last.size(), 8u);
  EXPECT_EQ(last[0], 1 + (last[2] - 1) % 2);
  EXPECT_EQ(last[6], (GamesPerRun - 1) % 10);
  EXPECT_EQ(NamesBesideTheBitmaps(game.Path()), OnlyTheGamesFiles);
}

// Saves of this process held open at chosen moments while copies of the harness start, save and
// read in the same folder, and files left as a killed game leaves them.
class Interleaving : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Options options;
    options.printEvents = false;
    options.stopMode = headless::StopMode::Throw;
    headless::Configure(options);
    game.AddPieces();
    game.WriteConfig({2, 4, 3, 0});
  }

  GameFolder game;
  GameFolder scratch;
};

TEST_F(Interleaving, OfSavesReadsAndLeftoversLeaveOneWholeSave) {
  enum class Step {
    Hold,       // this process writes the settings and holds the save before its Close
    Close,      // the held save of this number (0 the first) is closed
    Save,       // a copy of the harness starts and saves the settings
    Read,       // a copy of the harness starts and reads the settings (the expected ones)
    Leftovers,  // the files that a game killed in the middle of saving and starting leaves
  };
  struct Action {
    Step step;
    std::int16_t depth;  // the settings {2, depth, 3, 0} saved or read, or the save to close
  };
  struct Case {
    const char* what;
    std::vector<Action> actions;
    std::int16_t depthAtTheEnd;
  };
  const Case cases[] = {
      {"another game saves while a save is held",
       {{Step::Hold, 5}, {Step::Save, 6}, {Step::Read, 6}, {Step::Close, 0}, {Step::Read, 5}},
       5},
      {"a game saves after a held save", {{Step::Hold, 5}, {Step::Close, 0}, {Step::Save, 6}}, 6},
      {"two held saves close in the order they were opened",
       {{Step::Hold, 5}, {Step::Hold, 7}, {Step::Close, 0}, {Step::Read, 5}, {Step::Close, 1}},
       7},
      {"two held saves close in the other order",
       {{Step::Hold, 5}, {Step::Hold, 7}, {Step::Save, 8}, {Step::Close, 1}, {Step::Close, 0}},
       5},
      {"a start removes a killed game's leftovers, not a held save",
       {{Step::Leftovers, 0}, {Step::Hold, 5}, {Step::Read, 4}, {Step::Close, 0}, {Step::Read, 5}},
       5},
      {"leftovers beside the settings change nothing",
       {{Step::Leftovers, 0}, {Step::Save, 6}, {Step::Leftovers, 0}, {Step::Read, 6}},
       6},
  };
  for (const Case& c : cases) {
    game.WriteConfig({2, 4, 3, 0});
    std::vector<TypedFile> held(2);
    int opened = 0;
    for (const Action& action : c.actions) {
      switch (action.step) {
        case Step::Hold: {
          TypedFile& file = held[opened++];
          Assign(file, (game.Path() / "config.txt").string());
          RewriteReplacing(file);
          for (std::int16_t value :
               {std::int16_t{2}, action.depth, std::int16_t{3}, std::int16_t{0}}) {
            WriteRecord(file, value);
          }
          break;
        }
        case Step::Close:
          Close(held[action.depth]);
          break;
        case Step::Save:
        case Step::Read: {
          const std::string depth = std::to_string(action.depth);
          const std::string keys =
              action.step == Step::Save ? "a 2 " + depth + " 3 0 2 b k n" : "n 2 b k n";
          const auto run = RunGame(scratch, keys, {"--game-dir", game.Path().string()});
          EXPECT_EQ(run.exitStatus, 0) << c.what << ": " << run.errors;
          if (action.step == Step::Read) {
            EXPECT_TRUE(run.Has("text 490 15 " + depth)) << c.what;
          }
          break;
        }
        case Step::Leftovers:
          for (const char* name : {".config.txt.Kd93xQ", ".write-test.0aZ9bY", "config.txt.new",
                                   "m_fig/.kral.bmp.pQ7rS2"}) {
            game.WriteFile(name, {9, 9});
          }
          break;
      }
    }
    EXPECT_EQ(game.ReadFile("config.txt"),
              (Settings{2, 0, std::uint8_t(c.depthAtTheEnd), 0, 3, 0, 0, 0}))
        << c.what;
    // Every leftover is gone after the next start.
    EXPECT_EQ(NamesBesideTheBitmaps(game.Path()), OnlyTheGamesFiles) << c.what;
  }
}

// Only files of the game's own temporary names go: a player's file that merely looks alike stays.
TEST_F(Interleaving, AStartLeavesFilesThatAreNotTheGamesOwn) {
  const std::vector<std::string> players = {".config.txt.toolong7", ".notes.txt.Kd93xQ",
                                            "config.txt.Kd93xQ", ".config.txt.Kd-3xQ",
                                            "m_fig/.kral.txt.pQ7rS2"};
  for (const std::string& name : players) game.WriteFile(name, {9});
  const auto run = RunGame(scratch, "n 2 b k n", {"--game-dir", game.Path().string()});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  for (const std::string& name : players) EXPECT_TRUE(fs::exists(game.Path() / name)) << name;
}

// The folder lets nothing be made in it, but config.txt may be written: the save rewrites the file
// in place. Killed at the start of each of the save's system calls on config.txt (found by tracing
// one whole save), the game leaves the old file until the write of the new bytes, and the new
// ones from then on, and every file left is read by the next start. An old file longer than a
// save shows the cut to its length too.
TEST(FolderWithoutRoom, ASaveKilledAtAnyMomentLeavesTheOldSettingsOrTheNew) {
  const std::optional<harness::User> user = harness::OrdinaryUser();
  if (!user) GTEST_SKIP() << "the tests run as root, and there is no user nobody";
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  GameFolder game;
  const GameFolder scratch;
  game.AddPieces();
  const fs::path config = game.Path() / "config.txt";
  Settings old;
  const Settings saved = {1, 0, 2, 0, 3, 0, 0, 0};
  {
    std::ofstream keys(scratch.Path() / "keys");
    keys << "a 1 2 3 0\n";
  }
  const std::string asUser = ::geteuid() == 0
                                 ? "setpriv --reuid=" + std::to_string(user->uid) +
                                       " --regid=" + std::to_string(user->gid) + " --clear-groups "
                                 : "";
  // Plays the save under strace with the extra options; the trace (and the harness's errors) go
  // to the file trace.
  const auto save = [&](const std::string& options) {
    game.WriteFile("config.txt", old);
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
    fs::permissions(game.Path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string command = "cd '" + game.Path().string() + "' && " + asUser +
                                "strace -f -qq -P '" + config.string() + "' " + options + " '" +
                                CHESS_HEADLESS_BIN + "' --keys '" +
                                (scratch.Path() / "keys").string() + "' >/dev/null 2>'" +
                                (scratch.Path() / "trace").string() + "'";
    const int status = std::system(command.c_str());
    fs::permissions(game.Path(), fs::perms::owner_write, fs::perm_options::add);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  old = {2, 0, 4, 0, 3, 0, 0, 0};
  ASSERT_EQ(save(""), 0) << harness::Slurp(scratch.Path() / "trace");
  ASSERT_EQ(game.ReadFile("config.txt"), saved) << "the save was not made in place";
  // The save's calls, each with its count among the calls of its name: they start with the
  // opening of config.txt for writing.
  struct Call {
    std::string name;
    int count;
  };
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  bool saving = false;
  std::istringstream trace(harness::Slurp(scratch.Path() / "trace"));
  for (std::string line; std::getline(trace, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("^(\\d+ +)?(\\w+)\\("))) continue;
    const std::string call = match[2];
    const int count = ++counts[call];
    saving = saving || line.find("O_WRONLY") != std::string::npos;
    if (saving) calls.push_back({call, count});
  }
  ASSERT_GE(calls.size(), 3u) << harness::Slurp(scratch.Path() / "trace");

  for (const Settings& before :
       {Settings{2, 0, 4, 0, 3, 0, 0, 0}, Settings{2, 0, 4, 0, 3, 0, 0, 0, 7, 7}}) {
    old = before;
    bool written = false;  // the new bytes were written by a call before this one
    bool cut = false;      // and the file was cut to their length
    for (const Call& call : calls) {
      const std::string at = call.name + " " + std::to_string(call.count) + ", old file of " +
                             std::to_string(old.size());
      EXPECT_EQ(save("-e inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.count)),
                128 + SIGKILL)
          << at;
      Settings expected = written ? saved : old;
      if (written && !cut) expected.insert(expected.end(), old.begin() + 8, old.end());
      EXPECT_EQ(game.ReadFile("config.txt"), expected) << "killed at " << at;
      EXPECT_EQ(NamesBesideTheBitmaps(game.Path()), OnlyTheGamesFiles) << at;
      const auto run = RunGame(scratch, "n 2 b k n", {"--game-dir", game.Path().string()});
      EXPECT_EQ(run.exitStatus, 0) << at << ": " << run.errors;
      EXPECT_TRUE(run.Has(std::string("text 490 15 ") + (written ? "2" : "4"))) << at;
      written = written || call.name.starts_with("pwrite") || call.name == "write";
      cut = cut || call.name == "ftruncate";
    }
  }
}

}  // namespace
