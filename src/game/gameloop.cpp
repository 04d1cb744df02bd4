#include "game/gameloop.h"

#include <string_view>

#include "game/kept_game.h"
#include "game/message_column.h"
#include "game/settings.h"
#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "input/humanturn.h"
#include "platform/platform.h"
#include "rules/check.h"
#include "search/computerturn.h"
#include "timer/stopwatch.h"

namespace {

// The replay prompt's keys: a plays again, any other key ends the program.
constexpr OfferedKey ReplayKeys[] = {{"a", 'a', false, "a=hrat znova"},
                                     {"n", 'n', false, "n=konec"}};

// A probe score below this: the probed side has no move at all.
constexpr std::int16_t NoMoveScore = -31000;

// What the probe of a side reports, by that side.
struct ProbeTexts {
  std::string_view check;
  std::string_view mate;
};
constexpr ProbeTexts probeTexts[2] = {
    {"bilej ma sach !!!", "bilej ma mat !!!!"},
    {"cernej ma sach !!!!", "cernej ma mat !!!!"},
};

// One move of side, by a human or the computer, then the probe of the other side and its texts.
// Returns false when the game is over: the player quit, or the other side is mated or stalemated.
// The game is kept after every move that leaves it going on.
bool PlayMove(Side side) {
  const Board before = board;
  if (side == humanSide || playerCount == 2) {
    HumanTurn(side, turnResult);
  } else {
    ComputerTurn(side, searchDepth, board, rootScore);
  }
  if (turnResult == QuitResult) {
    kept::Ended(record::Outcome::Unfinished);
    return false;
  }

  DrawBoard(board);
  const Side next = 1 - side;
  ProbeSide(next);
  // The line is erased first, so that a check answering a check does not write over the other.
  PutImage(MessageX, CheckLineY, blankImage, 0);
  if (inCheck == 1) OutTextXY(MessageX, CheckLineY, probeTexts[next].check);
  const bool over = rootScore < NoMoveScore;
  kept::Moved(side, before, inCheck == 1, over);
  if (over) {
    OutTextXY(MessageX, EndLineY, inCheck == 1 ? probeTexts[next].mate : "at zije pat !!!!");
    using record::Outcome;
    kept::Ended(inCheck != 1 ? Outcome::Drawn
                : side == 0  ? Outcome::WhiteWins
                             : Outcome::BlackWins);
    return false;
  }
  kept::Keep(next);
  return true;
}

// A new game from the settings dialog; white moves first.
void StartGame() {
  ClearDevice();
  Randomize();
  EditSettings(humanSide, playerCount, searchDepth, pieceSize);
  squareSize = pieceSize == 1 ? 25 : 50;
  LoadPieceImages(pieceSize);
  SetUpBoard(humanSide);
  DrawBoard(board);
  OutTextXY(MessageX, QuitHintY, "k pro konec");
  turnResult = 0;
  kept::NewGame();
}

// A kept game that was cut off goes on where it stopped, else a new one starts.
void PlayGame() {
  Side side = 0;
  if (!kept::GoOn(side)) StartGame();
  while (PlayMove(side)) side = 1 - side;
}

}  // namespace

void ProbeSide(Side side) {
  RebuildPieceTable(board);
  CheckAfterMove(side, inCheck, board, 0, pieceTable[0].x, pieceTable[0].y);
  rootScore = ProbeMark;
  // The probe searches one ply in silence, whatever the settings say.
  const std::int16_t savedTreeDisplay = treeDisplay;
  const std::int16_t savedRandomDepth = randomDepth;
  treeDisplay = NoDisplay;
  randomDepth = 0;
  ComputerTurn(side, 1, board, rootScore);
  treeDisplay = savedTreeDisplay;
  randomDepth = savedRandomDepth;
}

void RunChess() {
  InitTimer();
  std::int16_t graphDriver = 0;
  std::int16_t graphMode = 0;
  InitGraph(graphDriver, graphMode, "bgi\\");
  if (GraphResult() != 0) Halt(NoDisplayExitCode);

  do {
    PlayGame();
    OutTextXY(MessageX, ReplayPromptY, "chces hrat znova ? a/n");
    OfferKeys(ReplayKeys);
  } while (ReadKey() == 'a');

  ClearDevice();
  CloseGraph();
  Halt(0);
}
