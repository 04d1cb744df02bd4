#include "search/computerturn.h"

#include <algorithm>
#include <string>

#include "game/message_column.h"
#include "gfx/images.h"
#include "platform/platform.h"
#include "rules/validate.h"
#include "search/search.h"
#include "search/split.h"
#include "timer/stopwatch.h"

int searchThreads = 0;

namespace {

// After the message that the computer has no move, any key goes on.
constexpr OfferedKey GoOnKeys[] = {{"dal", SpaceKey}};

// Plies added to the depth of a computer move when few pieces are left.
int DepthExtension(int pieces) {
  if (pieces <= 6) return 2;
  if (pieces <= 11) return 1;
  return 0;
}

}  // namespace

void ComputerTurn(Side side, std::int16_t depth, Board& b, std::int16_t& score) {
  const bool probe = score == ProbeMark;
  Board work = b;
  RebuildPieceTable(work);
  int pieces = 0;
  for (PieceId id = 1; id <= 32; ++id) {
    if (!IsOffBoard(pieceTable[id])) ++pieces;
  }
  MoveLine line{};
  std::int16_t bestScore = FreshScore;
  nodeCount = 0;
  RestartSearchDisplay();
  Stopwatch watch{};
  StartStopwatch(watch);
  if (!probe) OutTextXY(MessageX, MoveCountLabelY, "projitejch tahu:");

  int plies = depth;
  if (!probe) plies += DepthExtension(pieces);
  // The search needs 1 to 20 plies, the size of the best-line table: a setting that gives fewer
  // searches one ply, one that gives more searches twenty.
  const auto total = static_cast<std::int16_t>(std::clamp(plies + randomDepth, 1, 20));

  std::int64_t moves = 0;
  if (!probe && treeDisplay >= NoDisplay) {
    const SplitResult result = SplitSearch(side, total, work, searchThreads);
    bestScore = result.score;
    line[total] = result.move;
    moves = result.moves;
    nodeCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(moves));
  } else {
    Search(side, total, bestScore, work, line);
    moves = CountedMoves();
  }

  if (!probe) {
    const Move move = line[total];
    std::int16_t result = 0;
    ValidateMove(move.fromX, move.fromY, move.toX, move.toY, side, result, work);
    if (result == LegalMove) {
      b[move.toX][move.toY] = b[move.fromX][move.fromY];
      b[move.fromX][move.fromY] = 0;
      PromoteOnLastRow(side, move.toX, move.toY, b);
    } else if (result == NotAMove && bestScore == FreshScore) {
      SetColor(GreenColour);
      OutTextXY(NoMoveMessageX, NoMoveMessageY,
                "Budto si mi dal na prdel nebo je to remiza nebo v tom mam chybu");
      OfferKeys(GoOnKeys);
      static_cast<void>(ReadKey());
    }
  }

  const std::int32_t elapsedMs = ElapsedMs(watch);
  if (!probe) {
    PutImage(MessageX, MoveCountY, blankImage, 0);
    PutImage(MessageX, ThinkingTimeY, blankImage, 0);
    OutTextXY(MessageX, MoveCountY, std::to_string(moves));
    OutTextXY(MessageX, ThinkingTimeLabelY, "trvalo to (milisec)");
    OutTextXY(MessageX, ThinkingTimeY, std::to_string(elapsedMs));
  }
  score = bestScore;
}
