#include "gfx/images.h"

#include <string>
#include <string_view>

#include "game/board.h"

std::array<Image, 25> pieceImages;
Image lightSquareImage;
Image darkSquareImage;
Image blankImage;

namespace {

// The bitmaps in the order they are opened: the six white kinds (rook, knight, bishop, king,
// queen, pawn), then the six black ones.
constexpr std::array<std::string_view, 12> PieceFileNames = {
    "vez.bmp",   "kun.bmp",   "strelec.bmp", "kral.bmp",     "kralovna.bmp", "pinda.bmp",
    "vez_c.bmp", "kun_c.bmp", "strel_c.bmp", "kral_cer.bmp", "kralov_c.bmp", "pinda_c.bmp"};

constexpr std::int16_t LightColour = WhiteColour;
constexpr std::int16_t DarkColour = BrownColour;
constexpr std::int16_t OutlineColour = BlackColour;
constexpr std::int16_t BodyColour = WhiteColour;

// The red byte of a pixel that lets the square show through.
constexpr std::uint8_t SeeThroughRed = 255;

// Takes the storage for the image from the heap, then copies the rectangle into it.
void Capture(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, Image& image) {
  GetMem(image, ImageSize(x1, y1, x2, y2));
  GetImage(x1, y1, x2, y2, image);
}

// The light band (y 1 to s) and the dark band (y s + 1 to 2s), six cells wide.
void PaintComposingArea(std::int16_t s) {
  for (std::int16_t x = 1; x <= 6 * s; ++x) {
    for (std::int16_t y = 1; y <= s; ++y) PutPixel(x, y, LightColour);
  }
  for (std::int16_t x = 1; x <= 6 * s; ++x) {
    for (std::int16_t y = s + 1; y <= 2 * s; ++y) PutPixel(x, y, DarkColour);
  }
}

// Reads the pixel rows of the six bitmaps of one colour, files[first] to files[first + 5], and
// draws each kind into its cell of both bands. The rows come bottom first, each padded to a
// multiple of four bytes; only the red byte of a pixel decides what is drawn.
void ComposePieces(std::array<TypedFile, 12>& files, int first, std::int16_t s) {
  const int fillBytes = (4 - (3 * s) % 4) % 4;
  for (std::int16_t kind = 1; kind <= 6; ++kind) {
    TypedFile& file = files[first + kind - 1];
    for (std::int16_t r = s; r >= 1; --r) {
      for (std::int16_t c = 1; c <= s; ++c) {
        std::uint8_t blue = 0;
        std::uint8_t green = 0;
        std::uint8_t red = 0;
        ReadByte(file, blue);
        ReadByte(file, green);
        ReadByte(file, red);
        if (red == SeeThroughRed) continue;
        const std::int16_t colour = red == 0 ? OutlineColour : BodyColour;
        const auto x = static_cast<std::int16_t>((kind - 1) * s + c);
        PutPixel(x, r, colour);
        PutPixel(x, static_cast<std::int16_t>(r + s), colour);
      }
      for (int i = 0; i < fillBytes; ++i) {
        std::uint8_t fill = 0;
        ReadByte(file, fill);
      }
    }
  }
}

// Captures the six cells of both bands as the images of one colour: entry base + kind + 6 c.
void CapturePieces(int base, std::int16_t s) {
  for (std::int16_t c = 0; c <= 1; ++c) {
    for (std::int16_t kind = 1; kind <= 6; ++kind) {
      Capture(static_cast<std::int16_t>((kind - 1) * s + 1), static_cast<std::int16_t>(c * s + 1),
              static_cast<std::int16_t>(kind * s), static_cast<std::int16_t>(c * s + s),
              pieceImages[base + kind + 6 * c]);
    }
  }
}

}  // namespace

void LoadPieceImages(std::int16_t size) {
  const std::int16_t s = squareSize;
  const std::string folder = size == 1 ? "m_fig\\" : "v_fig\\";

  std::array<TypedFile, 12> files;
  for (std::size_t i = 0; i < files.size(); ++i) {
    Assign(files[i], folder + std::string(PieceFileNames[i]));
    Reset(files[i]);
  }
  // The file and information headers are taken for granted.
  for (TypedFile& file : files) {
    for (int i = 0; i < 54; ++i) {
      std::uint8_t header = 0;
      ReadByte(file, header);
    }
  }

  ClearDevice();
  PaintComposingArea(s);
  Capture(1, 1, s, s, lightSquareImage);
  Capture(1, static_cast<std::int16_t>(s + 1), s, static_cast<std::int16_t>(2 * s),
          darkSquareImage);

  ComposePieces(files, 0, s);
  CapturePieces(0, s);
  PaintComposingArea(s);
  ComposePieces(files, 6, s);
  CapturePieces(12, s);

  for (TypedFile& file : files) Close(file);

  Capture(0, static_cast<std::int16_t>(5 * s), 180, static_cast<std::int16_t>(5 * s + 10),
          blankImage);
}
