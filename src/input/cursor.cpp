#include "input/cursor.h"

#include "game/board.h"

namespace {

constexpr unsigned char QuitKey = 'k';

// What the cursor loop takes, as keys to tap show them; a press on a square needs no key.
constexpr OfferedKey CursorKeys[] = {
    {"\u2190", LeftScan, true},  {"\u2191", UpScan, true}, {"\u2193", DownScan, true},
    {"\u2192", RightScan, true}, {"Enter", EnterKey},      {"k pro konec", QuitKey},
};

// Moves (x, y) one square in the direction of the arrow's scan code, staying on the board; any
// other code leaves the square as it is.
void Step(unsigned char scanCode, std::int16_t& x, std::int16_t& y) {
  switch (scanCode) {
    case UpScan:
      if (y > 1) --y;
      break;
    case LeftScan:
      if (x > 1) --x;
      break;
    case RightScan:
      if (x < 8) ++x;
      break;
    case DownScan:
      if (y < 8) ++y;
      break;
    default:
      break;
  }
}

// The square under the screen pixel (px, py); false when the pixel is off the board.
bool SquareAt(std::int16_t px, std::int16_t py, std::int16_t& x, std::int16_t& y) {
  const std::int16_t s = squareSize;
  if (px < 0 || py < 0 || px >= 8 * s || py >= 8 * s) return false;
  x = static_cast<std::int16_t>(px / s + 1);
  y = static_cast<std::int16_t>(py / s + 1);
  return true;
}

// Takes the cursor from (x, y) to (toX, toY): the saved picture goes back first, which erases the
// frame and keeps any mark that was under it; then the new square's picture is saved and framed.
void Redraw(std::int16_t toX, std::int16_t toY, std::int16_t& x, std::int16_t& y, Image& saved) {
  const std::int16_t s = squareSize;
  PutImage((x - 1) * s, (y - 1) * s, saved, 0);
  x = toX;
  y = toY;
  const std::int16_t x0 = (x - 1) * s;
  const std::int16_t y0 = (y - 1) * s;
  GetImage(x0, y0, x0 + s - 1, y0 + s - 1, saved);
  DrawSquareFrame(x, y, CursorColour);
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
  OfferKeys(CursorKeys);
  for (;;) {
    const PlayerInput input = ReadKeyOrPress();
    if (input.action == PlayerInput::Action::Press) {
      // A press on a square takes the cursor there and picks it, as the arrows and Enter would;
      // a press off the board does nothing.
      std::int16_t toX = 0;
      std::int16_t toY = 0;
      if (!SquareAt(input.x, input.y, toX, toY)) continue;
      if (toX != x || toY != y) Redraw(toX, toY, x, y, saved);
      return;
    }
    if (input.key == ExtendedKey) {
      // Every extended key redraws the cursor square, whether it moves or not.
      std::int16_t toX = x;
      std::int16_t toY = y;
      Step(ReadKey(), toX, toY);
      Redraw(toX, toY, x, y, saved);
    } else if (input.key == EnterKey) {
      return;
    } else if (input.key == QuitKey) {
      x = QuitColumn;
      return;
    }
  }
}
