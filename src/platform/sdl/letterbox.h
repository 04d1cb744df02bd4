// Where the game's screen lies in the window, and which of its pixels a press in the window is on.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

// The screen is drawn at the largest whole-number scale that fits the window, at least 1, and
// centred; the rest of the window is black bars.
struct Letterbox {
  int scale = 1;
  int left = 0;  // the window's pixel column and row of the screen's top-left pixel
  int top = 0;
};

constexpr Letterbox LetterboxIn(int windowWidth, int windowHeight) {
  const int scale = std::max(1, std::min(windowWidth / ScreenWidth, windowHeight / ScreenHeight));
  return {scale, (windowWidth - ScreenWidth * scale) / 2,
          (windowHeight - ScreenHeight * scale) / 2};
}

// The press that a window event makes: a press of the left button (a touch comes as one too) on a
// pixel of the screen. Any other event, and a press on the bars, makes none. The test is made in
// the window's pixels, before they are divided by the scale: a press a pixel left of the screen
// is off it, though the division would round it to the screen's column 0.
inline std::optional<PlayerInput> PressOf(const SDL_Event& event, const Letterbox& screen) {
  if (event.type != SDL_MOUSEBUTTONDOWN || event.button.button != SDL_BUTTON_LEFT) {
    return std::nullopt;
  }
  const int x = event.button.x - screen.left;
  const int y = event.button.y - screen.top;
  if (x < 0 || x >= ScreenWidth * screen.scale || y < 0 || y >= ScreenHeight * screen.scale) {
    return std::nullopt;
  }
  return PressInput(static_cast<std::int16_t>(x / screen.scale),
                    static_cast<std::int16_t>(y / screen.scale));
}
