// What the screen shows, in words, for the page to show as text beside the keys and to a screen
// reader: the texts that are on the screen now and the pieces of the board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace described {

// The screen's drawing operations, as the backend sees them. A text stays on the screen until the
// screen is cleared or an image is put over the whole of it (as the blank image erases a line of
// the message column); the same text drawn again at its place is still one text.
void Cleared();
void TextDrawn(std::int16_t x, std::int16_t y, std::string_view text);
void ImagePut(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height);

// The texts on the screen, one a line: x, a blank, y, a blank and the text; or nothing when they
// are the ones taken last.
bool TakeTexts(std::string& lines);

// The board's squares as the screen shows them, from the top row down and each row from the left,
// one a line: the square's name, a tab and what stands on it; a move since the last board taken
// comes with its description and who made it. Nothing when the board is as it was taken last;
// no squares at all while the board is not on the screen.
struct BoardView {
  std::string squares;
  // The board's side in screen pixels, and the message column's box: from columnX to the screen's
  // right edge, from the top down to columnHeight; 0 while the board is not on the screen.
  int side = 0;
  int columnX = 0;
  int columnHeight = 0;
  std::string move;  // empty when the board changed by anything other than one move
  bool byComputer = false;
};
bool TakeBoard(BoardView& view);

}  // namespace described
