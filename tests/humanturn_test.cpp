// One human move, picked with the cursor from scripted keys and played on the live board through
// the in-memory backend: the picks, the refusals and their message, promotion and the quit key.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/board.h"
#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "input/humanturn.h"
#include "platform/core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "support/position.h"

namespace {

constexpr int S = 25;
constexpr std::int16_t Untouched = 7;
constexpr const char* RefusalText = "text 450 70 tam mas sach ty VOLE !!";
constexpr const char* BlankPut = "put 450 70 181 11";

// The arrow keys that take the cursor from one square to another, columns first.
std::string Walk(int fromX, int fromY, int toX, int toY) {
  std::string keys;
  for (; fromX < toX; ++fromX) keys += "right ";
  for (; fromX > toX; --fromX) keys += "left ";
  for (; fromY < toY; ++fromY) keys += "down ";
  for (; fromY > toY; --fromY) keys += "up ";
  return keys;
}

// Plain images in colours that neither frame uses (0 cursor, 2 mark): light squares 15, dark 6,
// and a block in the middle for a piece, 14 for white and 1 for black.
void MakeImages() {
  const auto paint = [](std::uint8_t square, std::uint8_t piece, Image& image) {
    for (int y = 0; y < S; ++y) {
      for (int x = 0; x < S; ++x) {
        const bool middle = x >= 8 && x < 17 && y >= 8 && y < 17;
        PutPixel(x, y, middle && piece != 0 ? piece : square);
      }
    }
    GetMem(image, ImageSize(0, 0, S - 1, S - 1));
    GetImage(0, 0, S - 1, S - 1, image);
  };
  for (int i = 1; i <= 24; ++i) {
    const int c = ((i - 1) % 12) / 6;
    paint(c == 0 ? 15 : 6, i <= 12 ? 14 : 1, pieceImages[i]);
  }
  paint(15, 0, lightSquareImage);
  paint(6, 0, darkSquareImage);
  ClearDevice();
  GetMem(blankImage, ImageSize(0, 0, 180, 10));
  GetImage(0, 0, 180, 10, blankImage);
}

class HumanTurnTest : public ::testing::Test {
 protected:
  void SetUp() override { Configure(""); }

  // Shows the position with bottom at the bottom and lets side move with the keys; a key read
  // after the last one throws headless::Stopped.
  void Play(const Board& position, Side bottom, Side side, const std::string& script) {
    Configure(script);
    humanSide = bottom;
    board = position;
    DrawBoard(board);
    headless::ClearEvents();
    // A stale table: a promotion has to rebuild it from the board.
    pieceTable.Fill({1, 1});
    result = Untouched;
    HumanTurn(side, result);
  }

  void Configure(const std::string& script) {
    headless::Options options;
    std::string error;
    ASSERT_TRUE(headless::ParseKeyScript(script, options.inputs, error)) << error;
    options.printEvents = false;
    options.stopMode = headless::StopMode::Throw;
    headless::Configure(options);
    squareSize = S;
    SetColor(15);
    MakeImages();
  }

  static bool Has(const std::string& line) {
    const auto& events = headless::Events();
    return std::find(events.begin(), events.end(), line) != events.end();
  }

  // Pixels of the colour in the rectangle, corners included.
  static int CountColour(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    int count = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) count += screen::PixelAt(x, y) == colour;
    }
    return count;
  }

  static bool Framed(int x, int y, std::uint8_t colour) {
    const int x0 = (x - 1) * S;
    const int y0 = (y - 1) * S;
    return CountColour(x0, y0, x0 + S - 1, y0 + S - 1, colour) == 8 * S - 16 &&
           screen::PixelAt(x0 + 1, y0 + 1) == colour &&
           screen::PixelAt(x0 + S - 2, y0 + S - 2) == colour;
  }

  std::int16_t result = Untouched;
};

TEST_F(HumanTurnTest, KQuitsWhilePickingThePieceOrTheTarget) {
  // On the queen's square (4, 8): k at once; k after passing an empty square; k after picking
  // the queen.
  for (const char* keys : {"k", "up up enter k", "enter k", "enter up k"}) {
    SCOPED_TRACE(keys);
    const Board start = StartingPosition(0);
    Play(start, 0, 0, keys);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(board, start);
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

TEST_F(HumanTurnTest, CursorStartsOnColumnFourOfTheMoversBackRow) {
  // Three turns in a row, white, black, white: each starts from the back row, not from where the
  // previous turn ended. From (4, 8) at the bottom: the d-pawn two ahead, then the c-pawn one
  // ahead; from (4, 1) at the top: the pawn in front two ahead.
  for (const Side bottom : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "bottom " << bottom);
    const Board start = StartingPosition(bottom);
    const auto forward = [&](Side side) { return side == bottom ? "up " : "down "; };
    const auto row = [&](Side side, int steps) { return side == bottom ? 8 - steps : 1 + steps; };
    std::string keys;
    keys += std::string(forward(0)) + "enter " + forward(0) + forward(0) + "enter ";
    keys += std::string(forward(1)) + "enter " + forward(1) + forward(1) + "enter ";
    keys += std::string("left ") + forward(0) + "enter " + forward(0) + "enter";
    Configure(keys);
    humanSide = bottom;
    board = start;
    DrawBoard(board);
    for (const Side side : {0, 1, 0}) {
      std::int16_t turn = Untouched;
      HumanTurn(side, turn);
      EXPECT_EQ(turn, Untouched);
    }
    Board expected = start;
    const auto move = [&](int x, int fromY, int toY) {
      expected[x][toY] = expected[x][fromY];
      expected[x][fromY] = 0;
    };
    move(4, row(0, 1), row(0, 3));
    move(4, row(1, 1), row(1, 3));
    move(3, row(0, 1), row(0, 2));
    EXPECT_EQ(board, expected);
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

TEST_F(HumanTurnTest, EmptyAndOpponentSquaresAreNotPicked) {
  // Past an empty square and an opponent's pawn to one's own pawn, which then moves two ahead.
  for (const Side side : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "side " << side);
    const Board start = StartingPosition(0);
    const int backRow = side == 0 ? 8 : 1;
    const int dir = side == 0 ? -1 : 1;
    const auto at = [&](int steps) { return backRow + dir * steps; };
    const std::string keys = Walk(4, at(0), 4, at(2)) + "enter " + Walk(4, at(2), 4, at(6)) +
                             "enter " + Walk(4, at(6), 4, at(1)) + "enter " +
                             Walk(4, at(1), 4, at(3)) + "enter";
    Play(start, 0, side, keys);
    Board expected = start;
    expected[4][at(3)] = start[4][at(1)];
    expected[4][at(1)] = 0;
    EXPECT_EQ(board, expected);
    EXPECT_EQ(result, Untouched);
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

TEST_F(HumanTurnTest, MoveThePieceCannotMakeIsRefusedSilentlyAndTheTurnGoesOn) {
  struct Case {
    const char* what;
    const char* keys;
  };
  // Each refusal is followed by the same legal move: the pawn on (4, 7) to (4, 6).
  const Case cases[] = {
      {"the same square twice", "up enter enter enter up enter"},
      {"onto an own piece, which is then picked", "enter up enter enter up enter"},
      {"a pawn's diagonal step onto an empty square",
       "up enter right up enter left down "
       "enter up enter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Board start = StartingPosition(0);
    Play(start, 0, 0, c.keys);
    Board expected = start;
    expected[4][6] = 4;
    expected[4][7] = 0;
    EXPECT_EQ(board, expected);
    EXPECT_EQ(result, Untouched);
    EXPECT_FALSE(Has(RefusalText));
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

TEST_F(HumanTurnTest, PickedPieceStaysMarkedWhileTheTargetIsPicked) {
  EXPECT_THROW(Play(StartingPosition(0), 0, 0, "up enter up up"), headless::Stopped);
  EXPECT_TRUE(Framed(4, 7, 2));
  EXPECT_TRUE(Framed(4, 5, 0));
}

TEST_F(HumanTurnTest, RefusalLeavesNoMarkBehindTheCursor) {
  // The pawn on (4, 7) picked twice, then the cursor moves off it: no colour-2 mark is left on the
  // board, on the refused square or anywhere else.
  EXPECT_THROW(Play(StartingPosition(0), 0, 0, "up enter enter up"), headless::Stopped);
  EXPECT_EQ(CountColour(0, 0, 8 * S - 1, 8 * S - 1, 2), 0);
  EXPECT_TRUE(Framed(4, 6, 0));
}

// White king on (5, 8) behind its bishop on (5, 5), pinned by the black rook on (5, 1). The keys
// pick the bishop and try (4, 4).
const Board PinnedBishop = Position({{5, 8, 16}, {5, 5, 13}, {5, 1, 25}, {1, 1, 32}});
constexpr const char* PinnedBishopMove = "right up up up enter left up enter";

TEST_F(HumanTurnTest, MoveIntoCheckShowsTheMessageAndRedrawsTheBoard) {
  EXPECT_THROW(Play(PinnedBishop, 0, 0, PinnedBishopMove), headless::Stopped);
  EXPECT_EQ(board, PinnedBishop);
  EXPECT_TRUE(Has(RefusalText));
  EXPECT_GT(CountColour(450, 70, 630, 80, 15), 0);
  // The redraw has taken the mark off the bishop's square; the cursor frames the refused target.
  EXPECT_EQ(CountColour(0, 0, 8 * S - 1, 8 * S - 1, 2), 0);
  EXPECT_TRUE(Framed(4, 4, 0));
}

TEST_F(HumanTurnTest, MessageGoesOnceTheNextSquareIsConfirmed) {
  // The next square confirmed is the empty (4, 4): the message goes before the square is tested.
  Play(PinnedBishop, 0, 0, std::string(PinnedBishopMove) + " enter k");
  EXPECT_EQ(result, 5);
  EXPECT_EQ(board, PinnedBishop);
  const auto& events = headless::Events();
  const auto text = std::find(events.begin(), events.end(), RefusalText);
  ASSERT_NE(text, events.end());
  const auto enter = std::find(text, events.end(), "key 13");
  ASSERT_NE(enter, events.end());
  EXPECT_EQ(enter + 1 != events.end() ? *(enter + 1) : "", BlankPut);
  EXPECT_EQ(CountColour(450, 70, 630, 80, 0), 181 * 11);
}

// A press on the middle of square (x, y).
std::string Tap(int x, int y) {
  return "press:" + std::to_string((x - 1) * S + S / 2) + "," +
         std::to_string((y - 1) * S + S / 2) + " ";
}

TEST_F(HumanTurnTest, PressesPlayTheSameTurnAsArrowsAndEnter) {
  struct Case {
    const char* what;
    Board position;
    std::string keys;
    std::string presses;
  };
  // The cursor starts on (4, 8).
  const Case cases[] = {
      {"a pawn's double step", StartingPosition(0), "up enter up up enter", Tap(4, 7) + Tap(4, 5)},
      {"keys and presses within one move", StartingPosition(0), "up enter up up enter",
       "up enter " + Tap(4, 5)},
      {"presses off the board do nothing", StartingPosition(0), "up enter up up enter",
       "press:200,0 press:639,479 " + Tap(4, 7) + "press:0,200 press:450,70 " + Tap(4, 5)},
      {"the same square twice, then the move", StartingPosition(0), "up enter enter enter up enter",
       Tap(4, 7) + Tap(4, 7) + Tap(4, 7) + Tap(4, 6)},
      {"a move into check refused, confirmed again, then k", PinnedBishop,
       std::string(PinnedBishopMove) + " enter k", Tap(5, 5) + Tap(4, 4) + Tap(4, 4) + "k"},
  };
  // What the turn drew outside the board: on it, a press takes the cursor to its square at once
  // where the arrows pass the squares between, which the screens after the turn compare.
  const auto drawn = [] {
    std::vector<std::string> lines;
    for (const std::string& line : headless::Events()) {
      if (line.starts_with("key ") || line.starts_with("press ")) continue;
      if (line.starts_with("put ") && std::stoi(line.substr(4)) < 8 * S) continue;
      lines.push_back(line);
    }
    return lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.position, 0, 0, c.keys);
    const std::vector<std::string> keyLines = drawn();
    const screen::Pixels keyScreen = screen::Read();
    const Board keyBoard = board;
    const std::int16_t keyResult = result;
    Play(c.position, 0, 0, c.presses);
    EXPECT_EQ(drawn(), keyLines);
    EXPECT_TRUE(screen::Read() == keyScreen);
    EXPECT_EQ(board, keyBoard);
    EXPECT_EQ(result, keyResult);
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

TEST_F(HumanTurnTest, PromotionTakesThePreferredPieceThatIsOffTheBoard) {
  struct Case {
    const char* what;
    Side bottom;
    Side side;
    std::vector<int> offBoard;  // offsets within the side that are not on the board
    int moverOffset;            // 2: the pawn on column 2; otherwise a piece on its back-row square
    Placed move;                // target square, and what stands there first
    int expectedOffset;         // what stands on the target afterwards
  };
  const Case cases[] = {
      {"queen off", 0, 0, {15}, 2, {2, 1, 0}, 15},
      {"only knight 11 and bishop 13 off, on a dark square", 0, 0, {11, 13}, 2, {2, 1, 0}, 13},
      {"nothing off", 0, 0, {}, 2, {2, 1, 0}, 2},
      {"everything off", 0, 0, {9, 10, 11, 12, 13, 14, 15}, 2, {2, 1, 0}, 15},
      {"a rook wins over bishop and knight", 0, 0, {9, 12, 14}, 2, {2, 1, 0}, 9},
      {"by a capture", 0, 0, {11}, 2, {3, 1, 27}, 11},
      {"a rook reaching the last row stays a rook", 0, 0, {15}, 9, {1, 1, 0}, 9},
      {"black at the top promotes on row 8", 0, 1, {15}, 2, {2, 8, 0}, 15},
      {"black at the bottom promotes on row 1", 1, 1, {15}, 2, {2, 1, 0}, 15},
      {"white at the top promotes on row 8", 1, 0, {10, 14}, 2, {2, 8, 0}, 10},
  };
  // Back-row columns of the offsets 9 to 16.
  constexpr int Column[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 8, 2, 7, 6, 3, 4, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int own = 16 * c.side;
    const bool atBottom = c.side == c.bottom;
    const int backRow = atBottom ? 8 : 1;
    Board position{};
    for (int offset = 9; offset <= 16; ++offset) {
      if (std::find(c.offBoard.begin(), c.offBoard.end(), offset) == c.offBoard.end()) {
        position[Column[offset]][backRow] = own + offset;
      }
    }
    position[8][5] = 32 - own;  // the other king, out of the way
    int fromX = 2;
    int fromY = atBottom ? 2 : 7;
    if (c.moverOffset == 2) {
      position[fromX][fromY] = own + 2;
    } else {
      fromX = Column[c.moverOffset];
      fromY = backRow;
    }
    position[c.move.x][c.move.y] = c.move.id;
    const std::string keys = Walk(4, backRow, fromX, fromY) + "enter " +
                             Walk(fromX, fromY, c.move.x, c.move.y) + "enter";
    Play(position, c.bottom, c.side, keys);
    Board expected = position;
    expected[fromX][fromY] = 0;
    expected[c.move.x][c.move.y] = own + c.expectedOffset;
    EXPECT_EQ(board, expected);
    EXPECT_EQ(result, Untouched);
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

// Two players at one keyboard, white at the bottom. Each entry is one attempt: the mover and the
// squares picked. Black's knight check is answered first by a pawn move, which is refused with the
// message, then by the queen taking the knight; white's a-pawn then captures its way to row 1 and
// comes back as that knight.
TEST(TwoPlayerGame, PlaysRefusesAndPromotes) {
  struct Attempt {
    Side side;
    int fromX, fromY, toX, toY;
  };
  const Attempt attempts[] = {
      {0, 1, 7, 1, 5}, {1, 2, 2, 2, 4},  // a4 b5
      {0, 1, 5, 2, 4}, {1, 1, 2, 1, 3},  // axb5 a6
      {0, 2, 8, 3, 6}, {1, 4, 2, 4, 4},  // Nc3 d5
      {0, 3, 6, 4, 4}, {1, 2, 1, 3, 3},  // Nxd5 Nc6
      {0, 4, 4, 3, 2},                   // Nxc7 check
      {1, 8, 2, 8, 3},                   // h6, refused: the king stays in check
      {1, 4, 1, 3, 2},                   // Qxc7
      {0, 2, 4, 1, 3}, {1, 1, 1, 2, 1},  // bxa6 Rb8
      {0, 1, 3, 1, 2}, {1, 8, 2, 8, 3},  // a7 h6
      {0, 1, 2, 2, 1},                   // axb8, promoted
  };
  std::string keys = "n 2 b ";
  int cursorX = 0;
  int cursorY = 0;
  Side lastSide = 1;
  for (const Attempt& a : attempts) {
    // A new turn starts on the mover's back row; a refused one goes on from the refused target.
    if (a.side != lastSide) {
      cursorX = 4;
      cursorY = a.side == 0 ? 8 : 1;
    }
    keys += Walk(cursorX, cursorY, a.fromX, a.fromY) + "enter " +
            Walk(a.fromX, a.fromY, a.toX, a.toY) + "enter ";
    cursorX = a.toX;
    cursorY = a.toY;
    lastSide = a.side;
  }
  keys += "k n";  // black quits; no further game

  harness::GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({1, 1, 3, 0});
  const harness::Run run = harness::RunGame(folder, keys, {"--board"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.lines.back(), "exit 0");
  EXPECT_TRUE(run.Has("text 450 50 cernej ma sach !!!!"));
  EXPECT_EQ(run.With("text 450 70 ").size(), 1u);
  EXPECT_TRUE(run.Has(RefusalText));
  EXPECT_TRUE(run.Has("board 1 0 11 29 0 32 30 28 26"));
  EXPECT_TRUE(run.Has("board 2 0 0 31 0 21 22 23 0"));
  EXPECT_TRUE(run.Has("board 3 0 0 27 0 0 0 0 24"));
}

}  // namespace
