// How the window turns its events into presses on the screen: the screen's place in windows of
// several sizes, the pixels it gives for presses on and near its edges, and no press at all for
// presses on the bars around it or for other buttons.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/sdl/letterbox.h"

// A failed comparison names the press.
void PrintTo(const PlayerInput& input, std::ostream* out) {
  if (input.action == PlayerInput::Action::Press) {
    *out << "press at " << input.x << "," << input.y;
  } else {
    *out << "key " << int{input.key};
  }
}

namespace {

SDL_Event ButtonEvent(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event event{};
  event.button.type = type;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.button = button;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  return event;
}

std::optional<PlayerInput> LeftPress(const Letterbox& screen, int x, int y) {
  return PressOf(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y), screen);
}

struct WindowCase {
  int width, height;
  int scale, left, top;  // where the screen lies in it
};
constexpr WindowCase Windows[] = {
    {640, 480, 1, 0, 0},  {700, 600, 1, 30, 60},     {1280, 960, 2, 0, 0},  {1280, 1024, 2, 0, 32},
    {1292, 972, 2, 6, 6}, {1919, 1440, 2, 319, 240}, {1932, 1452, 3, 6, 6}, {2000, 1441, 3, 40, 0},
};

TEST(WindowPresses, TheScreenIsCentredAtTheLargestWholeScaleThatFits) {
  for (const WindowCase& w : Windows) {
    const Letterbox screen = LetterboxIn(w.width, w.height);
    EXPECT_EQ(screen.scale, w.scale) << w.width << "x" << w.height;
    EXPECT_EQ(screen.left, w.left) << w.width << "x" << w.height;
    EXPECT_EQ(screen.top, w.top) << w.width << "x" << w.height;
  }
}

// A press on the bars, however close to the screen, takes no place among the keys waiting: every
// pixel of the bars as far out as one pixel of the screen is wide, on all four sides, along the
// length of each side.
TEST(WindowPresses, APressOnTheBarsIsNone) {
  for (const WindowCase& w : Windows) {
    const Letterbox screen = LetterboxIn(w.width, w.height);
    const int s = screen.scale;
    const int right = screen.left + ScreenWidth * s;
    const int bottom = screen.top + ScreenHeight * s;
    for (int depth = 1; depth <= s; ++depth) {
      for (int along : {0, 1, 175, 375, 479}) {
        const int y = screen.top + along * s;
        EXPECT_EQ(LeftPress(screen, screen.left - depth, y), std::nullopt)
            << w.width << "x" << w.height << ": " << depth << " left of the screen, row " << along;
        EXPECT_EQ(LeftPress(screen, right - 1 + depth, y), std::nullopt)
            << w.width << "x" << w.height << ": " << depth << " right of the screen, row " << along;
      }
      for (int along : {0, 1, 25, 375, 639}) {
        const int x = screen.left + along * s;
        EXPECT_EQ(LeftPress(screen, x, screen.top - depth), std::nullopt)
            << w.width << "x" << w.height << ": " << depth << " above the screen, column " << along;
        EXPECT_EQ(LeftPress(screen, x, bottom - 1 + depth), std::nullopt)
            << w.width << "x" << w.height << ": " << depth << " below the screen, column " << along;
      }
      EXPECT_EQ(LeftPress(screen, screen.left - depth, screen.top - depth), std::nullopt);
      EXPECT_EQ(LeftPress(screen, right - 1 + depth, bottom - 1 + depth), std::nullopt);
    }
  }
}

// A press anywhere on one of the screen's pixels, as drawn at the scale, is a press on that pixel,
// the edges' too.
TEST(WindowPresses, APressOnTheScreenIsOnThePixelUnderIt) {
  struct Case {
    std::int16_t x, y;  // the screen's pixel
    bool lastPart;      // pressed on the last window pixel of it, right and down; else the first
  };
  const Case cases[] = {
      {0, 0, false},    {0, 0, true},   {1, 1, false},   {639, 479, false},
      {639, 479, true}, {0, 479, true}, {639, 0, false}, {175, 325, true},
  };
  for (const WindowCase& w : Windows) {
    const Letterbox screen = LetterboxIn(w.width, w.height);
    const int part = screen.scale - 1;
    for (const Case& c : cases) {
      const int x = screen.left + c.x * screen.scale + (c.lastPart ? part : 0);
      const int y = screen.top + c.y * screen.scale + (c.lastPart ? part : 0);
      EXPECT_EQ(LeftPress(screen, x, y), PressInput(c.x, c.y))
          << w.width << "x" << w.height << ": window pixel " << x << "," << y;
    }
  }
}

// Only the left button's going down presses (a touch comes as it too).
TEST(WindowPresses, OtherButtonsAndAButtonGoingUpAreNone) {
  const Letterbox screen = LetterboxIn(1280, 960);
  EXPECT_EQ(LeftPress(screen, 350, 650), PressInput(175, 325));
  const SDL_Event others[] = {
      ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 350, 650),
      ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 350, 650),
      ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 350, 650),
  };
  for (const SDL_Event& event : others) {
    EXPECT_EQ(PressOf(event, screen), std::nullopt)
        << "event " << event.type << ", button " << int{event.button.button};
  }
}

}  // namespace
