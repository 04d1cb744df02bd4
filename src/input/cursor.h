// The square cursor with which a human picks squares of the board.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The column that MoveCursor gives back when the player asks to end the game.
constexpr std::int16_t QuitColumn = 10;
// The colour of the cursor's frame; the human turn frames the picked square in another.
constexpr std::int16_t CursorColour = BlackColour;

// Draws a frame two pixels wide along the inner edge of square (x, y) in the colour.
void DrawSquareFrame(std::int16_t x, std::int16_t y, std::int16_t colour);

// Moves the cursor with the arrow keys until Enter picks a square or k asks to quit (x becomes
// QuitColumn); a press on a square of the board takes the cursor there and picks it. On entry
// saved holds the picture of square (x, y) without the cursor frame, which is drawn.
void MoveCursor(std::int16_t& x, std::int16_t& y, Image& saved);
