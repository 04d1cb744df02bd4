// The shared screen and the graphics operations that draw on it. Each operation holds the screen's
// lock once while it writes, then tells the backend what it did.
#include "platform/core/screen.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/core/font.h"

namespace {

constinit std::mutex screenMutex;
constinit screen::Pixels pixels{};
std::int16_t graphResult = 0;
std::uint8_t drawColour = WhiteColour;

// The widest and tallest image: its sides are stored as int16.
constexpr int MaxImageSide = 32767;

// The screen holds palette indices only.
std::uint8_t PaletteIndex(int colour) {
  return static_cast<std::uint8_t>(colour & 0x0F);
}

bool OnScreen(int x, int y) {
  return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

// One side of the rectangle between two corners, both included, whichever order they come in.
int SideLength(std::int16_t a, std::int16_t b) {
  return std::min(std::abs(int{b} - int{a}) + 1, MaxImageSide);
}

void StoreInt16(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

int LoadInt16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

std::uint8_t* Row(int y) {
  return pixels.data() + static_cast<std::size_t>(y) * ScreenWidth;
}

}  // namespace

namespace screen {

std::mutex& Mutex() {
  return screenMutex;
}

const Pixels& Read() {
  return pixels;
}

std::uint8_t PixelAt(int x, int y) {
  if (!OnScreen(x, y)) return 0;
  std::lock_guard lock(screenMutex);
  return Row(y)[x];
}

}  // namespace screen

// The platform's graphics always find the 640 x 480 VGA mode: it reports the VGA driver (9) in
// its high mode (2), as the hardware detection would.
void InitGraph(std::int16_t& graphDriver, std::int16_t& graphMode, std::string_view) {
  graphResult = backend::OpenDisplay();
  if (graphResult == 0) {
    graphDriver = 9;
    graphMode = 2;
  } else {
    graphDriver = graphResult;
  }
  {
    std::lock_guard lock(screenMutex);
    pixels.fill(0);
    drawColour = WhiteColour;
  }
  backend::ScreenChanged();
}

std::int16_t GraphResult() {
  return graphResult;
}

void ClearDevice() {
  {
    std::lock_guard lock(screenMutex);
    pixels.fill(0);
  }
  backend::OnClear();
  backend::ScreenChanged();
}

void CloseGraph() {
  backend::CloseDisplay();
}

void PutPixel(std::int16_t x, std::int16_t y, std::int16_t colour) {
  if (!OnScreen(x, y)) return;
  {
    std::lock_guard lock(screenMutex);
    Row(y)[x] = PaletteIndex(colour);
  }
  backend::ScreenChanged();
}

void SetColor(std::int16_t colour) {
  {
    std::lock_guard lock(screenMutex);
    drawColour = PaletteIndex(colour);
  }
  backend::OnColor(colour);
}

std::int16_t GetColor() {
  std::lock_guard lock(screenMutex);
  return drawColour;
}

void OutTextXY(std::int16_t x, std::int16_t y, std::string_view text) {
  {
    std::lock_guard lock(screenMutex);
    int cellX = x;
    for (const char c : text) {
      const bool cellVisible = cellX + font::GlyphSize > 0 && cellX < ScreenWidth &&
                               y + font::GlyphSize > 0 && y < ScreenHeight;
      if (cellVisible) {
        // The glyph's rows and columns on the screen; only their lit pixels are visited.
        const int firstRow = std::max(0, -y);
        const int endRow = std::min(font::GlyphSize, ScreenHeight - y);
        const int firstColumn = std::max(0, -cellX);
        const int endColumn = std::min(font::GlyphSize, ScreenWidth - cellX);
        const unsigned columns = (0xFFu >> firstColumn) & ~(0xFFu >> endColumn);
        const font::Glyph& glyph = font::GlyphOf(static_cast<unsigned char>(c));
        for (int row = firstRow; row < endRow; ++row) {
          std::uint8_t* out = Row(y + row);
          for (unsigned lit = glyph[row] & columns; lit != 0; lit &= lit - 1) {
            out[cellX + font::GlyphSize - 1 - std::countr_zero(lit)] = drawColour;
          }
        }
      }
      cellX += font::GlyphSize;
    }
  }
  backend::OnText(x, y, text);
  backend::ScreenChanged();
}

std::int32_t ImageSize(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  return 4 + SideLength(x1, x2) * SideLength(y1, y2);
}

// The rectangle may be given by any two opposite corners. A side longer than 32767 pixels is cut
// at its right or bottom end.
void GetImage(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, Image& buffer) {
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  const int width = SideLength(x1, x2);
  const int height = SideLength(y1, y2);
  const std::int32_t size = ImageSize(x1, y1, x2, y2);
  if (buffer.bytes.size() < static_cast<std::size_t>(size)) GetMem(buffer, size);

  std::uint8_t* out = buffer.bytes.data();
  StoreInt16(out, width);
  StoreInt16(out + 2, height);
  out += 4;
  // The columns of the rectangle that lie on the screen; the others read as colour 0.
  const int firstColumn = std::clamp(left, 0, ScreenWidth);
  const int endColumn = std::clamp(left + width, 0, ScreenWidth);
  std::lock_guard lock(screenMutex);
  for (int y = top; y < top + height; ++y, out += width) {
    if (y < 0 || y >= ScreenHeight || firstColumn >= endColumn) {
      std::memset(out, 0, width);
      continue;
    }
    std::memset(out, 0, firstColumn - left);
    std::memcpy(out + (firstColumn - left), Row(y) + firstColumn, endColumn - firstColumn);
    std::memset(out + (endColumn - left), 0, left + width - endColumn);
  }
}

// Only copy mode (0) is used; every mode draws as copy.
void PutImage(std::int16_t x, std::int16_t y, const Image& buffer, std::int16_t) {
  int width = 0;
  int height = 0;
  if (buffer.bytes.size() >= 4) {
    width = LoadInt16(buffer.bytes.data());
    height = LoadInt16(buffer.bytes.data() + 2);
  }
  if (width > 0 && height > 0) {
    // A buffer shorter than its header says draws the whole rows that it holds.
    const auto rowsHeld = static_cast<int>((buffer.bytes.size() - 4) / width);
    const int rows = std::min(height, rowsHeld);
    const int firstColumn = std::clamp(int{x}, 0, ScreenWidth);
    const int endColumn = std::clamp(x + width, 0, ScreenWidth);
    const std::uint8_t* in = buffer.bytes.data() + 4;
    std::lock_guard lock(screenMutex);
    for (int row = 0; row < rows; ++row, in += width) {
      const int screenY = y + row;
      if (screenY < 0 || screenY >= ScreenHeight) continue;
      std::uint8_t* out = Row(screenY);
      for (int column = firstColumn; column < endColumn; ++column) {
        out[column] = PaletteIndex(in[column - x]);
      }
    }
  }
  backend::OnPut(x, y, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  backend::ScreenChanged();
}
