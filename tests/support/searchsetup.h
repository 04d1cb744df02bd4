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
#include "positions.h"
#include "support/position.h"

namespace searchsetup {

// Plays moves written as "e2e4" with white at the bottom (file a is column 1, rank 8 is row 1),
// each checked as legal.
inline Board AfterMoves(std::string_view moves) {
  Board b{};
  const std::size_t illegal = bench::PlayFromStart(moves, b);
  EXPECT_EQ(illegal, std::string_view::npos) << "illegal move " << moves.substr(illegal, 4);
  return b;
}

// Two middlegames, white to move in both.
using bench::ClosedGame;
using bench::OpenGame;

// The in-memory screen with the given keys, events kept rather than printed, plain piece and
// square images and the blank strip of the message column.
inline void StartScreen(const std::string& keys = {}) {
  headless::Options options;
  std::string error;
  EXPECT_TRUE(headless::ParseKeyScript(keys, options.inputs, error)) << error;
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
