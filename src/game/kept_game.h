// The game in progress, kept in the game folder after every move, so that a game that was cut off
// (the window closed, the program killed, the machine gone down) goes on at the next start where
// it stopped; and the record of every game that ends.
//
// Each running game holds its kept game, so that two programs in one folder never go on with the
// same one: a start goes on with the most recently kept game that no running program holds.
#pragma once

#include <string_view>

#include "game/board.h"
#include "game/record.h"

namespace kept {

// The file of the records of the games, in the game folder.
constexpr std::string_view RecordName = "games.pgn";
// A kept game's file is the prefix, six letters or digits and the suffix; one that could not be
// read keeps its name with the other suffix.
constexpr std::string_view KeptPrefix = "game-";
constexpr std::string_view KeptSuffix = ".kept";
constexpr std::string_view UnreadableSuffix = ".unreadable";

// From now on the games are kept and recorded. With setAside, the game that the first start would
// go on with is recorded as unfinished and dropped, and a new game starts.
void KeepGames(bool setAside);

// At the start of a game: when a kept game can go on, puts it back as it was after its last move
// (its settings, board, random generator, screen and piece images) and returns true, with the side
// to move in next.
bool GoOn(Side& next);
// A new game has started: its board is set up and drawn.
void NewGame();
// Side has moved from before to the live board; the probe of the other side has found check, and
// whether the game is over.
void Moved(Side side, const Board& before, bool check, bool over);
// Keeps the game as it stands, next to move.
void Keep(Side next);
// The game has ended: its record is added to the others, and the kept game is gone.
void Ended(record::Outcome outcome);

}  // namespace kept
