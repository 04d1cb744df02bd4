// Draws the program's icon, the white king of the large piece set, as PNG files of the sizes
// that desktops ask for:
//   make_icons PICTURE OUTPUT_DIR SIZE...
// reads the 50 x 50 picture and writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/chess.png for each size.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "piece_art.h"

namespace {

// The icon is drawn from a picture of the large set.
constexpr int PictureSize = piece_art::Sets.back().size;

// Straight (not premultiplied) colour with its opacity, 0 to 1.
struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 0;
};

Rgba ColourOf(char cell) {
  if (cell == '.') return {};
  const piece_art::Bgr pixel = piece_art::PixelOf(cell, false);
  return {pixel.red / 255.0, pixel.green / 255.0, pixel.blue / 255.0, 1};
}

// The smallest square around the piece's pixels, centred on them.
struct Square {
  double left, top, side;
};

Square PieceSquare(const piece_art::Grid& grid) {
  int left = PictureSize, right = -1, top = PictureSize, bottom = -1;
  for (int y = 0; y < PictureSize; ++y) {
    for (int x = 0; x < PictureSize; ++x) {
      if (grid[y][x] == '.') continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const double side = std::max(right - left + 1, bottom - top + 1);
  return {(left + right + 1 - side) / 2, (top + bottom + 1 - side) / 2, side};
}

// The picture's square resampled to size x size pixels with a margin, each pixel the average of
// the picture's area under it, so that small icons keep the outline's weight.
std::vector<png_byte> Render(const piece_art::Grid& grid, int size) {
  const Square square = PieceSquare(grid);
  const double margin = size / 16.0;
  const double scale = square.side / (size - 2 * margin);  // picture pixels per icon pixel
  std::vector<png_byte> pixels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double x0 = square.left + (x - margin) * scale, x1 = x0 + scale;
      const double y0 = square.top + (y - margin) * scale, y1 = y0 + scale;
      Rgba sum;
      for (int sy = std::max(0, int(y0)); sy < std::min(PictureSize, int(y1) + 1); ++sy) {
        for (int sx = std::max(0, int(x0)); sx < std::min(PictureSize, int(x1) + 1); ++sx) {
          const double cover =
              std::max(0.0, std::min<double>(x1, sx + 1) - std::max<double>(x0, sx)) *
              std::max(0.0, std::min<double>(y1, sy + 1) - std::max<double>(y0, sy));
          const Rgba colour = ColourOf(grid[sy][sx]);
          const double weight = cover * colour.alpha;
          sum.red += weight * colour.red;
          sum.green += weight * colour.green;
          sum.blue += weight * colour.blue;
          sum.alpha += weight;
        }
      }
      const double alpha = sum.alpha / (scale * scale);
      const auto byte = [](double value) {
        return static_cast<png_byte>(std::clamp(value, 0.0, 1.0) * 255 + 0.5);
      };
      const double divisor = sum.alpha > 0 ? sum.alpha : 1;
      pixels.insert(pixels.end(), {byte(sum.red / divisor), byte(sum.green / divisor),
                                   byte(sum.blue / divisor), byte(alpha)});
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icons PICTURE OUTPUT_DIR SIZE...\n");
    return 2;
  }
  piece_art::Grid grid;
  std::string error;
  if (!piece_art::ReadGrid(argv[1], PictureSize, grid, error)) {
    std::fprintf(stderr, "make_icons: %s\n", error.c_str());
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "make_icons: bad size '%s' (expected 8 to 1024)\n", argv[i]);
      return 2;
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const auto path = std::filesystem::path(argv[2]) / name / "apps" / "chess.png";
    std::filesystem::create_directories(path.parent_path());
    const std::vector<png_byte> pixels = Render(grid, size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
      std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), image.message);
      return 1;
    }
  }
  return 0;
}
