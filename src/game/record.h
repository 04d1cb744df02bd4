// The record of a game in the portable game notation (PGN): the moves in standard algebraic
// notation, and the tags of the game around them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "game/board.h"

namespace record {

// The square's name in algebraic notation: files a to h from white's left, ranks 1 to 8 from
// white's side. Reads humanSide: with black at the bottom the board is turned round.
std::string SquareName(int x, int y);

// The moves of a game so far, as the record writes them ("1. e4 e5 2. Nf3"). The notation has
// no move for a pawn that stays a pawn on its last row, nor for a side that does not move: the
// record then says so in a comment and takes no further moves.
struct Moves {
  std::string text;
  std::int16_t plies = 0;  // the moves played, white's and black's
  bool ended = false;      // the record has stopped at a move that the notation cannot express
};

// Adds side's move, which took before to after, with its mark: check, or checkmate. Reads
// humanSide for the orientation of the board, and leaves pieceTable rebuilt from after.
void AddMove(Moves& moves, Side side, const Board& before, const Board& after, bool check,
             bool mate);

// How a game ended, for its result.
enum class Outcome { Unfinished, WhiteWins, BlackWins, Drawn };

// What the tags say of the game: when it started, and who played each side.
struct Game {
  std::time_t started = 0;
  std::int16_t humanSide = 0;
  std::int16_t playerCount = 1;
  std::int16_t searchDepth = 0;
  std::int16_t randomDepth = 0;
};

// The whole record of the game, its tags and its moves, and a blank line after it.
std::string Record(const Game& game, const Moves& moves, Outcome outcome);

}  // namespace record
