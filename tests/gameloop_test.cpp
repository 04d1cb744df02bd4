// The game loop: start-up, the turns with the probe after every move, the end-of-game texts and
// the replay prompt, through the real chess-headless program and, for the probe, in-process.
#include "game/gameloop.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/board.h"
#include "platform/headless/headless.h"
#include "support/harness.h"

namespace {

using harness::GameFolder;
using harness::RunGame;

constexpr std::string_view ReplayPrompt = "text 450 5 chces hrat znova ? a/n";

struct ScreenSquare {
  int x;
  int y;
};

// The screen square of a square in chess notation ("e2"), with bottomSide at the bottom.
ScreenSquare OnScreen(std::string_view square, int bottomSide) {
  const int file = square[0] - 'a' + 1;
  const int rank = square[1] - '0';
  return bottomSide == 0 ? ScreenSquare{file, 9 - rank} : ScreenSquare{9 - file, rank};
}

std::string Steps(ScreenSquare from, ScreenSquare to) {
  std::string keys;
  for (int x = from.x; x < to.x; ++x) keys += "right ";
  for (int x = from.x; x > to.x; --x) keys += "left ";
  for (int y = from.y; y < to.y; ++y) keys += "down ";
  for (int y = from.y; y > to.y; --y) keys += "up ";
  return keys;
}

// The cursor keys of a two-player game, white first; each move as "e2e4". The cursor of a turn
// starts on column 4 of the mover's back row.
std::string MoveKeys(const std::vector<std::string_view>& moves, int bottomSide) {
  std::string keys;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const int side = static_cast<int>(i % 2);
    const ScreenSquare cursor = side == bottomSide ? ScreenSquare{4, 8} : ScreenSquare{4, 1};
    const ScreenSquare from = OnScreen(moves[i].substr(0, 2), bottomSide);
    const ScreenSquare to = OnScreen(moves[i].substr(2, 2), bottomSide);
    keys += Steps(cursor, from) + "enter " + Steps(from, to) + "enter ";
  }
  return keys;
}

std::vector<std::string> After(const harness::Run& run, std::string_view line) {
  const auto at = std::find(run.lines.begin(), run.lines.end(), line);
  return at == run.lines.end() ? std::vector<std::string>{}
                               : std::vector<std::string>(at + 1, run.lines.end());
}

long Count(const harness::Run& run, std::string_view line) {
  return std::count(run.lines.begin(), run.lines.end(), line);
}

struct Orientation {
  const char* colourKey;
  std::vector<std::string> rows;
};

TEST(GameLoop, SetsUpTheStartingPositionInBothOrientations) {
  const std::vector<Orientation> cases = {
      {"b",
       {"board 1 25 27 29 31 32 30 28 26", "board 2 17 18 19 20 21 22 23 24",
        "board 3 0 0 0 0 0 0 0 0", "board 4 0 0 0 0 0 0 0 0", "board 5 0 0 0 0 0 0 0 0",
        "board 6 0 0 0 0 0 0 0 0", "board 7 1 2 3 4 5 6 7 8", "board 8 9 11 14 15 16 13 12 10"}},
      {"c",
       {"board 1 9 11 13 16 15 14 12 10", "board 2 1 2 3 4 5 6 7 8", "board 3 0 0 0 0 0 0 0 0",
        "board 4 0 0 0 0 0 0 0 0", "board 5 0 0 0 0 0 0 0 0", "board 6 0 0 0 0 0 0 0 0",
        "board 7 17 18 19 20 21 22 23 24", "board 8 25 27 30 32 31 29 28 26"}},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig({2, 1, 3, 0});
    const auto run = RunGame(folder, std::string("n 2 ") + c.colourKey, {"--board"});
    EXPECT_EQ(run.With("board "), c.rows) << c.colourKey;
    EXPECT_EQ(Count(run, "text 450 250 k pro konec"), 1);
    EXPECT_EQ(run.lines.back(), "keys-exhausted");
  }
}

TEST(GameLoop, QuitKeyEndsTheGameAndOnlyAEndsThePromptWithAnotherGame) {
  for (const char* answer : {"n", "A", "x", "enter", "k"}) {
    GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig({1, 1, 3, 0});
    const auto run = RunGame(folder, std::string("n 1 b k ") + answer);
    EXPECT_EQ(run.exitStatus, 0) << answer;
    // No probe runs after the quit: nothing is written into the check or end lines.
    EXPECT_TRUE(run.With("text 450 50").empty());
    EXPECT_TRUE(run.With("put 450 50").empty());
    const auto tail = After(run, "key 107");
    ASSERT_EQ(tail.size(), 4u) << answer;
    EXPECT_EQ(tail[0], ReplayPrompt);
    EXPECT_EQ(tail[2], "clear");
    EXPECT_EQ(tail[3], "exit 0");
  }
}

TEST(GameLoop, EveryQuestionOffersTheKeysItTakes) {
  struct Case {
    const char* keys;
    std::vector<std::int16_t> config;
    std::vector<std::string> offered;
  };
  const std::vector<std::string> digits = {"offer 49 1", "offer 50 2", "offer 51 3",
                                           "offer 52 4", "offer 53 5", "offer 54 6",
                                           "offer 55 7", "offer 56 8", "offer 57 9"};
  const Case cases[] = {
      {"", {1, 1, 3, 0}, {"offer 97 ano", "offer 110 ne"}},
      {"a", {1, 1, 3, 0}, {"offer 49 1=male", "offer 50 2=velke"}},
      {"a 1", {1, 1, 3, 0}, digits},
      {"a 1 2",
       {1, 1, 3, 0},
       {"offer 49 1=bez krokovani", "offer 50 2=krokovani", "offer 51 3=vypnuto"}},
      {"a 1 2 3", {1, 1, 3, 0}, {"offer 48 0=vypnuto", "offer 50 2"}},
      {"n", {1, 1, 3, 0}, {"offer 49 1 hrac", "offer 50 2 hraci"}},
      {"n x", {1, 1, 3, 0}, {"offer 49 1 hrac", "offer 50 2 hraci"}},
      {"n 2", {1, 1, 3, 0}, {"offer 99 cerna", "offer 98 bila"}},
      {"n 2 b",
       {1, 1, 3, 0},
       {"offer 0 75 \u2190", "offer 0 72 \u2191", "offer 0 80 \u2193", "offer 0 77 \u2192",
        "offer 13 Enter", "offer 107 k pro konec"}},
      {"n 2 b k", {1, 1, 3, 0}, {"offer 97 a", "offer 110 n"}},
      // The computer opens with the stepping display on.
      {"n 1 c", {1, 1, 2, 0}, {"offer 32 dalsi tah", "offer 97 a=bez krokovani"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig(c.config);
    const auto run = RunGame(folder, c.keys, {"--offers", "--seed", "1"});
    const auto last =
        std::find_if(run.lines.rbegin(), run.lines.rend(),
                     [](const std::string& line) { return line.starts_with("offers "); });
    ASSERT_NE(last, run.lines.rend());
    EXPECT_EQ(*last, "offers " + std::to_string(c.offered.size()));
    const auto offers = run.With("offer ");
    ASSERT_GE(offers.size(), c.offered.size());
    EXPECT_TRUE(std::equal(c.offered.begin(), c.offered.end(), offers.end() - c.offered.size()));
    EXPECT_EQ(run.lines.back(), "keys-exhausted");
  }
  // Without --offers the event lines hold none.
  GameFolder folder;
  folder.AddPieces();
  EXPECT_TRUE(RunGame(folder, "n 2 b").With("offer").empty());
}

TEST(GameLoop, AnswerAStartsAnotherGameFromTheSettings) {
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({1, 1, 3, 0});
  // The second game reads the file afresh: it was replaced by the first game's answers.
  const auto run = RunGame(folder, "a 2 1 3 0 1 b k a n 2 c k x", {"--board"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(Count(run, "text 5 1 aktualni nastaveni je : velikost figurek = "), 2);
  EXPECT_EQ(Count(run, std::string(ReplayPrompt)), 2);
  EXPECT_TRUE(run.Has("text 350 1 mala"));
  EXPECT_TRUE(run.Has("text 350 1 velka"));
  // The second game is set up anew with black at the bottom.
  EXPECT_TRUE(run.Has("board 8 25 27 30 32 31 29 28 26"));
}

TEST(GameLoop, ComputerMovesFirstWhenTheHumanPlaysBlack) {
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({2, 1, 3, 0});
  const auto run = RunGame(folder, "n 1 c k x", {"--board"});
  EXPECT_EQ(run.exitStatus, 0);
  const auto texts = run.With("text 450 ");
  const auto thinking = std::find(texts.begin(), texts.end(), "text 450 150 projitejch tahu:");
  const auto hint = std::find(texts.begin(), texts.end(), "text 450 250 k pro konec");
  ASSERT_NE(thinking, texts.end());
  EXPECT_LT(hint, thinking);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "text 450 150 projitejch tahu:"), 1);
  // White, at the top, has made a move; black at the bottom is untouched.
  EXPECT_TRUE(run.Has("board 8 25 27 30 32 31 29 28 26"));
  EXPECT_TRUE(run.Has("board 7 17 18 19 20 21 22 23 24"));
  EXPECT_FALSE(run.Has("board 1 9 11 13 16 15 14 12 10") && run.Has("board 2 1 2 3 4 5 6 7 8"));
}

TEST(GameLoop, SettingsOutsideTheOfferedValuesArePlayed) {
  // {pieceSize, searchDepth, treeDisplay, randomDepth} as only a file written by other means holds
  // them; the computer (white) moves first, then the human quits.
  const std::vector<std::vector<std::int16_t>> cases = {
      {0, -5, 7, -32768},
      {-32768, 0, -1, 0},
      {1, -32768, 32767, -1},
      {32767, 1, -32768, -32768},
  };
  for (const auto& config : cases) {
    GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig(config);
    const auto run = RunGame(folder, "n 1 c k x");
    EXPECT_EQ(run.exitStatus, 0) << config[0] << " " << config[1];
    EXPECT_TRUE(run.Has("text 450 120 trvalo to (milisec)"));
    EXPECT_TRUE(run.Has(std::string(ReplayPrompt)));
    EXPECT_EQ(run.lines.back(), "exit 0");
  }
}

struct MateCase {
  int bottomSide;
  std::vector<std::string_view> moves;
  std::string check;
  std::string end;
};

TEST(GameLoop, MateEndsTheGameWithTheCheckAndMateLines) {
  const std::vector<MateCase> cases = {
      {0,
       {"f2f3", "e7e5", "g2g4", "d8h4"},
       "text 450 50 bilej ma sach !!!",
       "text 450 60 bilej ma mat !!!!"},
      {1,
       {"e2e4", "f7f6", "d2d4", "g7g5", "d1h5"},
       "text 450 50 cernej ma sach !!!!",
       "text 450 60 cernej ma mat !!!!"},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig({1, 1, 3, 0});
    const std::string keys = std::string("n 2 ") + (c.bottomSide == 0 ? "b " : "c ") +
                             MoveKeys(c.moves, c.bottomSide) + "x";
    const auto run = RunGame(folder, keys);
    EXPECT_EQ(run.exitStatus, 0) << c.end;
    const auto lines = run.lines;
    const auto check = std::find(lines.begin(), lines.end(), c.check);
    ASSERT_NE(check, lines.end()) << c.end;
    ASSERT_GE(lines.end() - check, 5);
    EXPECT_EQ(check[1], c.end);
    EXPECT_EQ(check[2], ReplayPrompt);
    EXPECT_EQ(check[3], "key 120");
    // The computer never moves in a two-player game; it only probes.
    EXPECT_TRUE(run.With("text 450 150").empty());
  }
}

TEST(GameLoop, StalemateErasesTheCheckLineAndSaysSo) {
  // The shortest known stalemate, with a check on the way (6. Qxd7+).
  const std::vector<std::string_view> moves = {
      "e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7", "f7f6",
      "c7d7", "e8f7", "d7b7", "d8d3", "b7b8", "d3h7", "b8c8", "f7g6", "c8e6"};
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({1, 1, 3, 0});
  const auto run = RunGame(folder, "n 2 b " + MoveKeys(moves, 0) + "x");
  EXPECT_EQ(run.exitStatus, 0);
  const auto& lines = run.lines;
  // The check line is written once and erased after black's reply.
  const auto check = std::find(lines.begin(), lines.end(), "text 450 50 cernej ma sach !!!!");
  ASSERT_NE(check, lines.end());
  EXPECT_EQ(Count(run, "text 450 50 cernej ma sach !!!!"), 1);
  EXPECT_NE(std::find(check, lines.end(), "put 450 50 181 11"), lines.end());
  const auto stalemate = std::find(lines.begin(), lines.end(), "text 450 60 at zije pat !!!!");
  ASSERT_NE(stalemate, lines.end());
  EXPECT_EQ(stalemate[-1], "put 450 50 181 11");
  EXPECT_EQ(stalemate[1], ReplayPrompt);
  EXPECT_TRUE(run.With("text 450 60 cernej").empty());
}

TEST(GameLoop, ACheckAnsweringACheckErasesTheLineFirst) {
  // Black's pawn checks the white king on d2, and the white queen takes it with check.
  const std::vector<std::string_view> moves = {"d2d4", "e7e5", "d1d3", "e5e4",
                                               "e1d2", "e4e3", "d3e3"};
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({1, 1, 3, 0});
  const auto run = RunGame(folder, "n 2 b " + MoveKeys(moves, 0) + "k x");
  EXPECT_EQ(run.exitStatus, 0);
  const auto& lines = run.lines;
  const auto white = std::find(lines.begin(), lines.end(), "text 450 50 bilej ma sach !!!");
  ASSERT_NE(white, lines.end());
  const auto black = std::find(white, lines.end(), "text 450 50 cernej ma sach !!!!");
  ASSERT_NE(black, lines.end());
  EXPECT_EQ(white[-1], "put 450 50 181 11");
  EXPECT_EQ(black[-1], "put 450 50 181 11");
}

TEST(GameLoop, ProbeIsSilentAndRestoresTheSettings) {
  headless::Configure(
      {.inputs = {}, .seed = 1, .printEvents = false, .stopMode = headless::StopMode::Throw});
  SetUpBoard(0);
  headless::ClearEvents();
  treeDisplay = 1;
  randomDepth = 2;
  rootScore = 0;
  ProbeSide(1);
  // One ply without the random search: black's twenty moves, none of them drawn.
  EXPECT_EQ(nodeCount, 20);
  EXPECT_TRUE(headless::Events().empty());
  EXPECT_EQ(inCheck, 0);
  EXPECT_GT(rootScore, -31000);
  EXPECT_EQ(treeDisplay, 1);
  EXPECT_EQ(randomDepth, 2);
  EXPECT_EQ(pieceTable[16].x, 5);
  EXPECT_EQ(pieceTable[16].y, 8);
}

TEST(GameLoop, ComputerMoveAfterAProbeStillShowsTheSearch) {
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({1, 1, 1, 0});
  // White (the human) moves e2e4; the probe of black runs; then black's search is shown.
  const auto run = RunGame(folder, "n 1 b " + MoveKeys({"e2e4"}, 0) + "k x");
  EXPECT_EQ(run.exitStatus, 0);
  const auto& lines = run.lines;
  const auto start = std::find(lines.begin(), lines.end(), "text 450 150 projitejch tahu:");
  const auto end = std::find(start, lines.end(), "text 450 120 trvalo to (milisec)");
  ASSERT_NE(end, lines.end());
  EXPECT_GE(std::count_if(start, end, [](const std::string& l) { return l.rfind("put ", 0) == 0; }),
            64 * 20);
}

}  // namespace
