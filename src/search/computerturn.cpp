#include "search/computerturn.h"

#include <algorithm>
#include <string>

#include "gfx/images.h"
#include "platform/platform.h"
#include "rules/validate.h"
#include "search/search.h"
#include "timer/stopwatch.h"

int searchThreads = 0;

namespace {

constexpr std::int16_t ProbeMark = 20000;

// Plies added to the depth of a computer move when few pieces are left.
int DepthExtension(int pieces) {
  if (pieces <= 6) return 2;
  if (pieces <= 11) return 1;
  return 0;
}

// A pawn of side on its last row at (x, y) becomes the last of these pieces that side has lost; it
// stays a pawn when none of them has gone.
void Promote(Side side, std::int16_t x, std::int16_t y, Board& b) {
  RebuildPieceTable(b);
  for (const int offset : {11, 12, 13, 14, 9, 10, 15}) {
    const auto id = static_cast<PieceId>(16 * side + offset);
    if (pieceTable[id].x == 9) b[x][y] = id;
  }
}

}  // namespace

void ComputerTurn(Side side, std::int16_t depth, Board& b, std::int16_t& score) {
  const bool probe = score == ProbeMark;
  Board work = b;
  RebuildPieceTable(work);
  int pieces = 0;
  for (PieceId id = 1; id <= 32; ++id) {
    if (pieceTable[id].x != 9) ++pieces;
  }
  MoveLine line{};
  std::int16_t rootScore = -32000;
  nodeCount = 0;
  RestartSearchDisplay();
  Stopwatch watch{};
  StartStopwatch(watch);
  if (!probe) OutTextXY(450, 150, "projitejch tahu:");

  int plies = depth;
  if (!probe) plies += DepthExtension(pieces);
  // The search needs 1 to 20 plies, the size of the best-line table: a setting that gives fewer
  // searches one ply, one that gives more searches twenty.
  const auto total = static_cast<std::int16_t>(std::clamp(plies + randomDepth, 1, 20));

  std::int64_t moves = 0;
  if (!probe && treeDisplay >= 3) {
    const SplitResult result = SplitSearch(side, total, work, searchThreads);
    rootScore = result.score;
    line[total] = result.move;
    moves = result.moves;
    nodeCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(moves));
  } else {
    Search(side, total, rootScore, work, line);
    moves = nodeCount;
  }

  if (!probe) {
    const Move move = line[total];
    std::int16_t result = 0;
    ValidateMove(move.fromX, move.fromY, move.toX, move.toY, side, result, work);
    if (result == 1) {
      const PieceId moved = b[move.fromX][move.fromY];
      b[move.toX][move.toY] = moved;
      b[move.fromX][move.fromY] = 0;
      const bool ownPawn = moved >= 16 * side + 1 && moved <= 16 * side + 8;
      if (ownPawn && move.toY == 7 * ((side + humanSide) % 2) + 1) {
        Promote(side, move.toX, move.toY, b);
      }
    } else if (result == 0 && rootScore == -32000) {
      SetColor(2);
      OutTextXY(20, 80, "Budto si mi dal na prdel nebo je to remiza nebo v tom mam chybu");
      static_cast<void>(ReadKey());
    }
  }

  const std::int32_t elapsedMs = ElapsedMs(watch);
  if (!probe) {
    PutImage(450, 160, blankImage, 0);
    PutImage(450, 130, blankImage, 0);
    OutTextXY(450, 160, std::to_string(moves));
    OutTextXY(450, 120, "trvalo to (milisec)");
    OutTextXY(450, 130, std::to_string(elapsedMs));
  }
  score = rootScore;
}
