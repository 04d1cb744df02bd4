// The chess-headless program's contract, through the real binary: key tokens and event lines, the
// final line and exit status, --board, --seed, --screenshot, keys on standard input, run-time
// errors and usage errors.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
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
  // Two humans; the cursor ignores esc, space and x, and k ends the game; n ends the program.
  const auto run = RunGame(folder, "n 2 b up down left right esc space #120 k n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(Keys(run),
            (std::vector<std::string>{"key 110", "key 50", "key 98", "key 0", "key 72", "key 0",
                                      "key 80", "key 0", "key 75", "key 0", "key 77", "key 27",
                                      "key 32", "key 120", "key 107", "key 110"}));
  EXPECT_TRUE(run.Has("text 450 250 k pro konec"));
  EXPECT_TRUE(run.Has("text 5 60 chces to zmenit ?  (a)no/(n)e")) << "blanks must be kept";
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines.front(), "clear");
  EXPECT_EQ(run.lines.back(), "exit 0");
  EXPECT_FALSE(run.With("put ").empty());
  for (const auto& line : run.lines) {
    EXPECT_TRUE(line.rfind("key ", 0) == 0 || line.rfind("text ", 0) == 0 ||
                line.rfind("put ", 0) == 0 || line.rfind("color ", 0) == 0 || line == "clear" ||
                line == "exit 0")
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

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, shot.c_str()), 0) << image.message;
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  const auto colourAt = [&](int x, int y) {
    const std::uint8_t* p = &rgb[(y * 640 + x) * 3];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  };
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

}  // namespace
