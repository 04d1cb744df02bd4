// The game folder at the start of the real programs, through chess-headless --game-dir: made and
// filled from the build's copy of the installed files, saved settings and the player's newer
// bitmaps kept, older and missing bitmaps put in, and a folder that cannot be made or filled told
// before the game starts with nothing in it lost. Also the options both programs share.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../tools/piece_art.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::GameFolder;
using harness::RunGame;
using piece_art::ReadBytes;

const fs::path Assets = fs::path(CHESS_SOURCE_DIR) / "assets";

// Two humans, white at the bottom, the game ended at once and no other game.
constexpr const char* ShortGame = "n 2 b k n";

TEST(GameFolder, IsMadeAndFilledWhenMissingAndTheGamePlaysThere) {
  GameFolder scratch;
  const fs::path gameDir = scratch.Path() / "home" / "share" / "chess";
  const auto run =
      RunGame(scratch, ShortGame, {"--game-dir", gameDir.string(), "--screenshot", "end.png"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(run.Has("text 350 1 velka"));  // the default settings: large pieces
  EXPECT_EQ(ReadBytes(gameDir / "config.txt"), ReadBytes(Assets / "config.txt"));
  for (const char* set : {"m_fig", "v_fig"}) {
    for (const auto& bitmap : fs::directory_iterator(Assets / set)) {
      EXPECT_EQ(ReadBytes(gameDir / set / bitmap.path().filename()), ReadBytes(bitmap.path()))
          << bitmap.path();
    }
  }
  // Nothing but the game's files, and the screenshot where the harness was started.
  EXPECT_EQ(std::distance(fs::directory_iterator(gameDir), fs::directory_iterator()), 3);
  EXPECT_TRUE(fs::exists(scratch.Path() / "end.png"));
}

TEST(GameFolder, KeepsSavedSettingsAndNewerBitmapsAndReplacesOlderOnes) {
  GameFolder scratch;
  GameFolder game;
  game.WriteConfig({1, 3, 3, 0});  // small pieces
  // The player's own bitmaps: a knight drawn in place of the king and of the rook.
  const std::vector<std::uint8_t> mine = ReadBytes(Assets / "m_fig/kun.bmp");
  game.WriteFile("m_fig/kral.bmp", mine);
  game.WriteFile("m_fig/vez.bmp", mine);
  game.WriteFile("notes.txt", mine);
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(game.Path() / "m_fig/kral.bmp", now - std::chrono::hours(24 * 365 * 30));
  fs::last_write_time(game.Path() / "m_fig/vez.bmp", now + std::chrono::hours(1));
  const std::vector<std::string> arguments = {"--game-dir", game.Path().string()};

  const auto first = RunGame(scratch, ShortGame, arguments);
  EXPECT_EQ(first.exitStatus, 0) << first.errors;
  EXPECT_TRUE(first.Has("text 350 1 mala"));
  EXPECT_EQ(game.ReadFile("config.txt"), (std::vector<std::uint8_t>{1, 0, 3, 0, 3, 0, 0, 0}));
  EXPECT_EQ(game.ReadFile("m_fig/kral.bmp"), ReadBytes(Assets / "m_fig/kral.bmp"));
  EXPECT_EQ(game.ReadFile("m_fig/vez.bmp"), mine);
  EXPECT_EQ(game.ReadFile("notes.txt"), mine);
  EXPECT_EQ(game.ReadFile("v_fig/kral.bmp"), ReadBytes(Assets / "v_fig/kral.bmp"));

  // Settings changed in the game survive the next start: large pieces, depth 5.
  const auto changed = RunGame(scratch, "a 2 5 3 0 2 b k n", arguments);
  EXPECT_EQ(changed.exitStatus, 0) << changed.errors;
  const auto again = RunGame(scratch, ShortGame, arguments);
  EXPECT_TRUE(again.Has("text 490 15 5"));
  EXPECT_EQ(game.ReadFile("config.txt"), (std::vector<std::uint8_t>{2, 0, 5, 0, 3, 0, 0, 0}));
}

TEST(GameFolder, ThatCannotBeMadeOrFilledIsToldBeforeTheGameAndLosesNothing) {
  struct Case {
    std::string blocker;  // a plain file where the program needs a folder
    std::string gameDir;  // relative to the scratch folder
    std::string report;
  };
  const Case cases[] = {
      {"taken", "taken/chess", "cannot make the game folder "},
      {"chess/v_fig", "chess", "cannot make the folder "},
  };
  for (const Case& c : cases) {
    GameFolder scratch;
    scratch.WriteFile(c.blocker, {'x'});
    scratch.WriteFile("chess/config.txt", {7, 0});
    const fs::path gameDir = scratch.Path() / c.gameDir;
    const auto run = RunGame(scratch, ShortGame, {"--game-dir", gameDir.string()});
    EXPECT_EQ(run.exitStatus, 73) << c.gameDir;
    EXPECT_TRUE(run.lines.empty()) << c.gameDir;
    EXPECT_EQ(run.errors.rfind("chess-headless: " + c.report, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(": Not a directory\n"), std::string::npos) << run.errors;
    EXPECT_EQ(scratch.ReadFile(c.blocker), std::vector<std::uint8_t>{'x'});
    EXPECT_EQ(scratch.ReadFile("chess/config.txt"), (std::vector<std::uint8_t>{7, 0}));
  }
}

TEST(GameFolder, SharedOptionsAnswerAndEnd) {
  GameFolder scratch;
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string output;  // the start of standard output, or of standard error on status 2
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: chess-headless [--keys FILE]"},
      {{"--game-dir"}, 2, "chess-headless: --game-dir needs a folder\n"},
      {{"--game-dir", ""}, 2, "chess-headless: --game-dir needs a folder"},
      {{"--colour"}, 2, "chess-headless: bad argument '--colour'\n"},
  };
  for (const Case& c : cases) {
    const auto run = RunGame(scratch, ShortGame, c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments[0];
    std::string text;
    for (const auto& line : run.lines) text += line + "\n";
    if (c.exitStatus == 2) text = run.errors;
    EXPECT_EQ(text.substr(0, c.output.size()), c.output);
    // The errors take one line.
    if (c.exitStatus == 2) {
      EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1);
    }
  }
  const auto version = RunGame(scratch, "", {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  ASSERT_EQ(version.lines.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(version.lines[0], std::regex("chess-headless [0-9]+\\.[0-9]+\\.[0-9]+")));
  // The help says where the program plays without --game-dir.
  const auto help = RunGame(scratch, "", {"--help"});
  EXPECT_TRUE(help.Has("  the current folder."));
  EXPECT_TRUE(fs::is_empty(scratch.Path()));
}

}  // namespace
