#include "gfx/drawboard.h"

#include <array>

#include "game/pieces.h"
#include "gfx/images.h"

namespace {

// The number of each kind's image (1 rook, 2 knight, 3 bishop, 4 king, 5 queen, 6 pawn), in the
// order of PieceKind.
constexpr std::array<int, 6> ImageOfKind = {6, 1, 2, 3, 5, 4};

// The image of a cell on a square of colour c (0 light, 1 dark), or none for a value that is not
// a piece.
const Image* ImageFor(std::int16_t cell, int c) {
  if (cell == 0) return c == 0 ? &lightSquareImage : &darkSquareImage;
  if (cell < 0 || cell > 32) return nullptr;
  return &pieceImages[ImageOfKind[static_cast<int>(KindOf(cell))] + 6 * c + 12 * SideOf(cell)];
}

}  // namespace

void DrawBoard(const Board& b) {
  const std::int16_t s = squareSize;
  for (std::int16_t y = 1; y <= 8; ++y) {
    for (std::int16_t x = 1; x <= 8; ++x) {
      const Image* image = ImageFor(b[x][y], (x + y) % 2);
      if (image != nullptr) {
        PutImage(static_cast<std::int16_t>((x - 1) * s), static_cast<std::int16_t>((y - 1) * s),
                 *image, 0);
      }
    }
  }
}
