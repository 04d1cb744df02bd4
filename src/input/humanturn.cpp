#include "input/humanturn.h"

#include <string_view>

#include "game/message_column.h"
#include "game/pieces.h"
#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "input/cursor.h"
#include "platform/platform.h"
#include "rules/validate.h"

namespace {

// The frame of the picked piece's square.
constexpr std::int16_t MarkColour = GreenColour;

constexpr std::string_view OwnKingAttackedMessage = "tam mas sach ty VOLE !!";

// The square-sized buffer that the cursor keeps the picture under its frame in; it is given back
// to the heap however the turn ends.
class SquareBuffer {
 public:
  explicit SquareBuffer(std::int32_t size) { GetMem(image_, size); }
  ~SquareBuffer() { FreeMem(image_); }
  SquareBuffer(const SquareBuffer&) = delete;
  SquareBuffer& operator=(const SquareBuffer&) = delete;

  Image& Get() { return image_; }

 private:
  Image image_;
};

// Captures square (x, y), the whole square and nothing more, into the buffer.
void CaptureSquare(std::int16_t x, std::int16_t y, Image& buffer) {
  const std::int16_t s = squareSize;
  const std::int16_t x0 = (x - 1) * s;
  const std::int16_t y0 = (y - 1) * s;
  GetImage(x0, y0, x0 + s - 1, y0 + s - 1, buffer);
}

}  // namespace

void HumanTurn(Side side, std::int16_t& turnResult) {
  const std::int16_t s = squareSize;
  std::int16_t x = 4;
  std::int16_t y = side == humanSide ? 8 : 1;

  // Sized for the square from its top-left pixel to one pixel beyond its bottom-right one.
  const std::int16_t x0 = (x - 1) * s;
  const std::int16_t y0 = (y - 1) * s;
  SquareBuffer buffer(ImageSize(x0, y0, x0 + s, y0 + s));
  CaptureSquare(x, y, buffer.Get());
  DrawSquareFrame(x, y, CursorColour);

  for (;;) {
    // Pick one of the side's pieces; anything else is ignored and the cursor stays.
    MoveCursor(x, y, buffer.Get());
    if (x == QuitColumn) {
      turnResult = QuitResult;
      return;
    }
    PutImage(MessageX, RefusalY, blankImage, 0);
    if (!IsOwnPiece(board[x][y], side)) continue;

    const std::int16_t fromX = x;
    const std::int16_t fromY = y;
    // The mark goes into the saved picture, so the cursor leaves it behind when it moves on.
    DrawSquareFrame(x, y, MarkColour);
    CaptureSquare(x, y, buffer.Get());

    // Pick the target.
    MoveCursor(x, y, buffer.Get());
    if (x == QuitColumn) {
      turnResult = QuitResult;
      return;
    }
    std::int16_t result = 0;
    ValidateMove(fromX, fromY, x, y, side, result, board);
    if (result == LegalMove) {
      board[x][y] = board[fromX][fromY];
      board[fromX][fromY] = 0;
      PromoteOnLastRow(side, x, y, board);
      return;
    }
    if (result == OwnKingAttacked) OutTextXY(MessageX, RefusalY, OwnKingAttackedMessage);
    // The redraw clears the mark; the player starts again from the refused square. Its picture
    // is taken afresh, so that a mark on it (the same square picked twice) does not come back
    // when the cursor leaves it.
    DrawBoard(board);
    CaptureSquare(x, y, buffer.Get());
    DrawSquareFrame(x, y, CursorColour);
  }
}
