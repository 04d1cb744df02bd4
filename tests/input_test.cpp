// The square cursor: its frame and the key loop that moves it, driven through the in-memory
// backend with scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/board.h"
#include "input/cursor.h"
#include "platform/core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// Every square filled with its own colour, never 0, so that the cursor's black frame shows and a
// square that changes can be told from its neighbours.
std::uint8_t SquareColour(int x, int y) {
  return static_cast<std::uint8_t>(1 + (3 * x + 5 * y) % 14);
}

bool InFrame(int localX, int localY, int s) {
  return localX < 2 || localX >= s - 2 || localY < 2 || localY >= s - 2;
}

// Starts the backend afresh with the key script; a key read after its last one throws.
testing::AssertionResult ConfigureKeys(const std::string& script) {
  headless::Options options;
  std::string error;
  if (!headless::ParseKeyScript(script, options.inputs, error)) {
    return testing::AssertionFailure() << error;
  }
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  return testing::AssertionSuccess();
}

struct Frame {
  int x;
  int y;
  std::uint8_t colour;
};

class CursorTest : public ::testing::Test {
 protected:
  // Starts the backend with the keys, paints the board and puts the cursor on (x, y) the way the
  // human turn does: the square captured first, then framed.
  void Start(const std::string& script, std::int16_t x, std::int16_t y, std::int16_t size = 25,
             const std::vector<std::pair<std::int16_t, std::int16_t>>& marks = {}) {
    ASSERT_TRUE(ConfigureKeys(script));
    squareSize = size;
    ClearDevice();
    for (int py = 0; py < 8 * size; ++py) {
      for (int px = 0; px < 8 * size; ++px) {
        PutPixel(px, py, SquareColour(px / size + 1, py / size + 1));
      }
    }
    for (const auto& [markX, markY] : marks) DrawSquareFrame(markX, markY, 2);
    cursorX = x;
    cursorY = y;
    Capture(x, y);
    DrawSquareFrame(x, y, 0);
    headless::ClearEvents();
  }

  void Capture(std::int16_t x, std::int16_t y) {
    const std::int16_t s = squareSize;
    GetMem(saved, ImageSize(0, 0, s, s));
    GetImage((x - 1) * s, (y - 1) * s, x * s - 1, y * s - 1, saved);
  }

  // The first board pixel that differs from the painted squares with these frames drawn over
  // them, or "" when there is none.
  std::string FirstDifference(const std::vector<Frame>& frames) const {
    const int s = squareSize;
    for (int py = 0; py < 8 * s; ++py) {
      for (int px = 0; px < 8 * s; ++px) {
        const int x = px / s + 1;
        const int y = py / s + 1;
        std::uint8_t expected = SquareColour(x, y);
        for (const Frame& frame : frames) {
          if (frame.x == x && frame.y == y && InFrame(px % s, py % s, s)) expected = frame.colour;
        }
        const std::uint8_t actual = screen::PixelAt(px, py);
        if (actual != expected) {
          return "pixel (" + std::to_string(px) + ", " + std::to_string(py) + ") of square (" +
                 std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(actual) +
                 ", expected " + std::to_string(expected);
        }
      }
    }
    return "";
  }

  std::vector<std::string> Puts() const {
    std::vector<std::string> puts;
    for (const std::string& line : headless::Events()) {
      if (line.rfind("put ", 0) == 0) puts.push_back(line);
    }
    return puts;
  }

  std::int16_t cursorX = 0;
  std::int16_t cursorY = 0;
  Image saved;
};

std::string PutOf(int x, int y, int s = 25) {
  return "put " + std::to_string((x - 1) * s) + " " + std::to_string((y - 1) * s) + " " +
         std::to_string(s) + " " + std::to_string(s);
}

TEST(SquareFrame, IsTwoPixelsWideAlongTheInnerEdge) {
  struct Case {
    std::int16_t size;
    std::int16_t x;
    std::int16_t y;
  };
  for (const Case c : {Case{25, 1, 1}, Case{25, 8, 8}, Case{50, 3, 2}, Case{50, 8, 1}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " square " << c.x << "," << c.y);
    ASSERT_TRUE(ConfigureKeys(""));
    squareSize = c.size;
    ClearDevice();
    DrawSquareFrame(c.x, c.y, 2);
    const int x0 = (c.x - 1) * c.size;
    const int y0 = (c.y - 1) * c.size;
    int framed = 0;
    for (int py = 0; py < ScreenHeight; ++py) {
      for (int px = 0; px < ScreenWidth; ++px) {
        const bool inSquare = px >= x0 && px < x0 + c.size && py >= y0 && py < y0 + c.size;
        const bool expected = inSquare && InFrame(px - x0, py - y0, c.size);
        ASSERT_EQ(screen::PixelAt(px, py), expected ? 2 : 0) << "at " << px << "," << py;
        framed += expected;
      }
    }
    EXPECT_EQ(framed, 8 * c.size - 16);
  }
}

TEST_F(CursorTest, ArrowsMoveOneSquareAndStopAtTheEdges) {
  struct Case {
    const char* keys;
    std::int16_t fromX, fromY;
    std::int16_t toX, toY;
  };
  const Case cases[] = {{"left", 1, 5, 1, 5},   {"right", 8, 5, 8, 5},  {"up", 3, 1, 3, 1},
                        {"down", 3, 8, 3, 8},   {"left", 4, 4, 3, 4},   {"right", 4, 4, 5, 4},
                        {"up", 4, 4, 4, 3},     {"down", 4, 4, 4, 5},   {"#0 #71", 6, 2, 6, 2},
                        {"#0 #13", 6, 2, 6, 2}, {"#0 #107", 6, 2, 6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys << " from " << c.fromX << "," << c.fromY);
    Start(std::string(c.keys) + " enter", c.fromX, c.fromY);
    MoveCursor(cursorX, cursorY, saved);
    EXPECT_EQ(cursorX, c.toX);
    EXPECT_EQ(cursorY, c.toY);
    // The square left is put back once, whether the cursor moved or not, and only the frame of
    // the square now under the cursor differs from the painted board.
    EXPECT_EQ(Puts(), std::vector<std::string>{PutOf(c.fromX, c.fromY)});
    EXPECT_EQ(FirstDifference({{c.toX, c.toY, 0}}), "");
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

TEST_F(CursorTest, WalksAcrossTheBoardWithLargeSquares) {
  Start("right right right down down left enter", 5, 7, 50);
  MoveCursor(cursorX, cursorY, saved);
  EXPECT_EQ(cursorX, 7);
  EXPECT_EQ(cursorY, 8);
  EXPECT_EQ(Puts(), (std::vector<std::string>{PutOf(5, 7, 50), PutOf(6, 7, 50), PutOf(7, 7, 50),
                                              PutOf(8, 7, 50), PutOf(8, 8, 50), PutOf(8, 8, 50)}));
  EXPECT_EQ(FirstDifference({{7, 8, 0}}), "");
}

TEST_F(CursorTest, KQuitsAtOnceKeepingRowAndFrame) {
  Start("right k enter", 3, 6);
  MoveCursor(cursorX, cursorY, saved);
  EXPECT_EQ(cursorX, 10);
  EXPECT_EQ(cursorY, 6);
  EXPECT_EQ(FirstDifference({{4, 6, 0}}), "");
  EXPECT_EQ(headless::KeysLeft(), 1u);
}

TEST_F(CursorTest, OtherPlainKeysAreIgnoredWithoutRedrawing) {
  Start("K a #27 space #8 #9 #72 #75 #77 #80 #255 enter", 2, 3);
  MoveCursor(cursorX, cursorY, saved);
  EXPECT_EQ(cursorX, 2);
  EXPECT_EQ(cursorY, 3);
  EXPECT_EQ(Puts(), std::vector<std::string>{});
  EXPECT_EQ(FirstDifference({{2, 3, 0}}), "");
  EXPECT_EQ(headless::KeysLeft(), 0u);
}

TEST_F(CursorTest, APressOnASquareTakesTheCursorThereAndPicksIt) {
  struct Case {
    const char* script;
    std::int16_t size;
    std::int16_t fromX, fromY;
    std::int16_t toX, toY;
    std::vector<std::string> puts;
  };
  const Case cases[] = {
      {"press:0,0", 25, 4, 4, 1, 1, {PutOf(4, 4)}},
      {"press:199,199", 25, 4, 4, 8, 8, {PutOf(4, 4)}},
      {"press:399,0", 50, 1, 1, 8, 1, {PutOf(1, 1, 50)}},
      {"press:200,399", 50, 1, 1, 5, 8, {PutOf(1, 1, 50)}},
      // The square under the cursor is picked without a redraw, as Enter picks it.
      {"press:99,75", 25, 4, 4, 4, 4, {}},
      // Off the board: right of it, below it, the message column, the screen's far corner.
      {"press:200,0 press:0,200 press:450,70 press:639,479 enter", 25, 2, 3, 2, 3, {}},
      {"press:400,0 press:0,400 enter", 50, 2, 3, 2, 3, {}},
      // Arrows and a press within one pick.
      {"right press:30,30", 25, 3, 4, 2, 2, {PutOf(3, 4), PutOf(4, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Start(c.script, c.fromX, c.fromY, c.size);
    MoveCursor(cursorX, cursorY, saved);
    EXPECT_EQ(cursorX, c.toX);
    EXPECT_EQ(cursorY, c.toY);
    EXPECT_EQ(Puts(), c.puts);
    EXPECT_EQ(FirstDifference({{c.toX, c.toY, 0}}), "");
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

TEST_F(CursorTest, APressKeepsTheMarkOfTheSquareItLeaves) {
  Start("press:130,80", 4, 4, 25, {{4, 4}});
  MoveCursor(cursorX, cursorY, saved);
  EXPECT_EQ(cursorX, 6);
  EXPECT_EQ(FirstDifference({{4, 4, 2}, {6, 4, 0}}), "");
}

TEST_F(CursorTest, MarkedSquareKeepsItsMarkWhenTheCursorPassesOverIt) {
  struct Case {
    const char* keys;
    std::int16_t fromX;
    std::int16_t toX;
  };
  // The mark on (4, 4): passed over from the left, and left and re-entered from the marked square
  // itself, as when the human turn has just marked the start square.
  for (const Case c : {Case{"right right enter", 3, 5}, Case{"right left right enter", 4, 5}}) {
    SCOPED_TRACE(c.keys);
    Start(std::string(c.keys), c.fromX, 4, 25, {{4, 4}});
    MoveCursor(cursorX, cursorY, saved);
    EXPECT_EQ(cursorX, c.toX);
    EXPECT_EQ(FirstDifference({{4, 4, 2}, {c.toX, 4, 0}}), "");
  }
}

}  // namespace
