// The places of the game's texts beside the board: a column of lines at x 450, each erased by
// putting blankImage at its place, and the computer's no-move message below the board.
#pragma once

#include <cstdint>

constexpr std::int16_t MessageX = 450;
constexpr std::int16_t ReplayPromptY = 5;
constexpr std::int16_t CheckLineY = 50;
constexpr std::int16_t EndLineY = 60;  // mate or stalemate
constexpr std::int16_t RefusalY = 70;  // the human's refused move
constexpr std::int16_t ThinkingTimeLabelY = 120;
constexpr std::int16_t ThinkingTimeY = 130;
constexpr std::int16_t MoveCountLabelY = 150;
constexpr std::int16_t MoveCountY = 160;
constexpr std::int16_t QuitHintY = 250;

constexpr std::int16_t NoMoveMessageX = 20;
constexpr std::int16_t NoMoveMessageY = 80;
