// The positions that the benchmarks and the profile's training run search: the start and two
// middlegames, white to move in each; and the quiet screen that their searches run on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "game/board.h"
#include "gfx/images.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/validate.h"

namespace bench {

constexpr std::string_view OpenGame =
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d4 e5d4 c3d4 c5b4 b1c3 d7d5 e4d5 f6d5";
constexpr std::string_view ClosedGame =
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 b8d7 g1f3 c7c6 f1d3 d5c4 d3c4 b7b5";

// Plays moves written as "e2e4" on b from the start with white at the bottom: file a is column 1,
// rank 8 is row 1. Returns the offset in moves of the first illegal move, where b stops, or npos
// when all of them are legal.
inline std::size_t PlayFromStart(std::string_view moves, Board& b) {
  SetUpBoard(0);
  b = board;
  Side side = 0;
  for (std::size_t i = 0; i + 4 <= moves.size(); i += 5) {
    const auto x1 = static_cast<std::int16_t>(moves[i] - 'a' + 1);
    const auto y1 = static_cast<std::int16_t>(9 - (moves[i + 1] - '0'));
    const auto x2 = static_cast<std::int16_t>(moves[i + 2] - 'a' + 1);
    const auto y2 = static_cast<std::int16_t>(9 - (moves[i + 3] - '0'));
    std::int16_t result = 0;
    ValidateMove(x1, y1, x2, y2, side, result, b);
    if (result != LegalMove) return i;
    b[x2][y2] = b[x1][y1];
    b[x1][y1] = 0;
    side = static_cast<Side>(1 - side);
  }
  return std::string_view::npos;
}

// The position after moves, which must all be legal: the program stops otherwise.
inline Board AfterMoves(std::string_view moves) {
  Board b{};
  const std::size_t illegal = PlayFromStart(moves, b);
  if (illegal != std::string_view::npos) {
    std::fprintf(stderr, "illegal move %.4s\n", moves.data() + illegal);
    std::exit(1);
  }
  return b;
}

// The in-memory screen for searches that nobody watches: events kept rather than printed, the
// blank strip that the shown count is erased with, white at the bottom, the search display off.
inline void StartQuietSearch() {
  headless::Options options;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  GetMem(blankImage, ImageSize(0, 0, 180, 10));
  GetImage(0, 0, 180, 10, blankImage);
  humanSide = 0;
  treeDisplay = 3;
}

}  // namespace bench
