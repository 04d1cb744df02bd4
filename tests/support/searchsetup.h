// Positions and a quiet screen for the tests of the computer's search and turn.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "game/board.h"
#include "gfx/images.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/validate.h"
#include "support/position.h"

namespace searchsetup {

// Plays moves written as "e2e4" with white at the bottom (file a is column 1, rank 8 is row 1),
// each checked as legal.
inline Board AfterMoves(std::string_view moves) {
  Board b = StartingPosition(0);
  Side side = 0;
  for (std::size_t i = 0; i + 4 <= moves.size(); i += 5) {
    const auto x1 = static_cast<std::int16_t>(moves[i] - 'a' + 1);
    const auto y1 = static_cast<std::int16_t>(9 - (moves[i + 1] - '0'));
    const auto x2 = static_cast<std::int16_t>(moves[i + 2] - 'a' + 1);
    const auto y2 = static_cast<std::int16_t>(9 - (moves[i + 3] - '0'));
    std::int16_t result = 0;
    ValidateMove(x1, y1, x2, y2, side, result, b);
    EXPECT_EQ(result, 1) << moves.substr(i, 4);
    b[x2][y2] = b[x1][y1];
    b[x1][y1] = 0;
    side = static_cast<Side>(1 - side);
  }
  return b;
}

// Two middlegames, white to move in both.
constexpr std::string_view OpenGame =
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d4 e5d4 c3d4 c5b4 b1c3 d7d5 e4d5 f6d5";
constexpr std::string_view ClosedGame =
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 b8d7 g1f3 c7c6 f1d3 d5c4 d3c4 b7b5";

// The in-memory screen with the given keys, events kept rather than printed, plain piece and
// square images and the blank strip of the message column.
inline void StartScreen(const std::string& keys = {}) {
  headless::Options options;
  std::string error;
  EXPECT_TRUE(headless::ParseKeyScript(keys, options.keys, error)) << error;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  squareSize = 25;
  SetColor(15);
  ClearDevice();
  for (Image* image : {&lightSquareImage, &darkSquareImage}) {
    GetMem(*image, ImageSize(0, 0, 24, 24));
    GetImage(0, 0, 24, 24, *image);
  }
  for (int i = 1; i <= 24; ++i) {
    GetMem(pieceImages[i], ImageSize(0, 0, 24, 24));
    GetImage(0, 0, 24, 24, pieceImages[i]);
  }
  GetMem(blankImage, ImageSize(0, 0, 180, 10));
  GetImage(0, 0, 180, 10, blankImage);
  headless::ClearEvents();
}

inline int CountEvents(std::string_view prefix) {
  int n = 0;
  for (const std::string& e : headless::Events()) {
    if (e.starts_with(prefix)) ++n;
  }
  return n;
}

}  // namespace searchsetup
