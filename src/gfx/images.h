// The screen images of the pieces and squares, built from the piece bitmaps at every game start.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

// Entry kind + 6 c + 12 side, for kind 1 rook, 2 knight, 3 bishop, 4 king, 5 queen, 6 pawn, c 0 on
// a light square and 1 on a dark one, side 0 white and 1 black. Entry 0 is not used.
extern std::array<Image, 25> pieceImages;
extern Image lightSquareImage;
extern Image darkSquareImage;
// 181 x 11 pixels of background, put at (450, y) to erase a line of text there.
extern Image blankImage;

// Reads the twelve bitmaps of the set ("m_fig\" for size 1, "v_fig\" otherwise) and builds the
// images on the screen. squareSize must match the set.
void LoadPieceImages(std::int16_t size);
