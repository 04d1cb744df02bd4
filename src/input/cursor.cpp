#include "input/cursor.h"

#include "game/board.h"

namespace {

constexpr unsigned char ExtendedKey = 0;
constexpr unsigned char UpKey = 72;
constexpr unsigned char LeftKey = 75;
constexpr unsigned char RightKey = 77;
constexpr unsigned char DownKey = 80;
constexpr unsigned char EnterKey = 13;
constexpr unsigned char QuitKey = 'k';

// Moves (x, y) one square in the direction of the arrow's scan code, staying on the board; any
// other code leaves the square as it is.
void Step(unsigned char scanCode, std::int16_t& x, std::int16_t& y) {
  switch (scanCode) {
    case UpKey:
      if (y > 1) --y;
      break;
    case LeftKey:
      if (x > 1) --x;
      break;
    case RightKey:
      if (x < 8) ++x;
      break;
    case DownKey:
      if (y < 8) ++y;
      break;
    default:
      break;
  }
}

}  // namespace

void DrawSquareFrame(std::int16_t x, std::int16_t y, std::int16_t colour) {
  const std::int16_t s = squareSize;
  const std::int16_t x0 = (x - 1) * s;
  const std::int16_t y0 = (y - 1) * s;
  // The top two and the bottom two pixel rows.
  for (std::int16_t i = 0; i <= 1; ++i) {
    for (std::int16_t j = 0; j <= s - 1; ++j) {
      PutPixel(x0 + j, y0 + i, colour);
      PutPixel(x0 + j, y0 + s - 1 - i, colour);
    }
  }
  // The left two and the right two pixel columns between those rows.
  for (std::int16_t i = 2; i <= s - 3; ++i) {
    for (std::int16_t j = 0; j <= 1; ++j) {
      PutPixel(x0 + j, y0 + i, colour);
      PutPixel(x0 + s - 1 - j, y0 + i, colour);
    }
  }
}

void MoveCursor(std::int16_t& x, std::int16_t& y, Image& saved) {
  const std::int16_t s = squareSize;
  for (;;) {
    const unsigned char key = ReadKey();
    if (key == ExtendedKey) {
      const unsigned char scanCode = ReadKey();
      // Every extended key redraws the cursor square, whether it moves or not: the saved picture
      // goes back first, which erases the frame and keeps any mark that was under it.
      PutImage((x - 1) * s, (y - 1) * s, saved, 0);
      Step(scanCode, x, y);
      const std::int16_t x0 = (x - 1) * s;
      const std::int16_t y0 = (y - 1) * s;
      GetImage(x0, y0, x0 + s - 1, y0 + s - 1, saved);
      DrawSquareFrame(x, y, CursorColour);
    } else if (key == EnterKey) {
      return;
    } else if (key == QuitKey) {
      x = QuitColumn;
      return;
    }
  }
}
