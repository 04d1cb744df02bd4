// Turns the text pictures of the pieces into the game's 24-bit piece bitmaps. Shared by the
// make_pieces tool, which writes the shipped files, and the test that checks them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace piece_art {

// One picture: S rows of S characters, '.' see-through, '#' outline, 'o' body, 'x' inner line.
using Grid = std::vector<std::string>;

struct PieceKind {
  std::string_view source;     // picture name under assets/pieces, without the size
  std::string_view whiteFile;  // bitmap names in the game's folders
  std::string_view blackFile;
};

// In the order the game opens the files.
constexpr std::array<PieceKind, 6> Kinds = {{
    {"rook", "vez.bmp", "vez_c.bmp"},
    {"knight", "kun.bmp", "kun_c.bmp"},
    {"bishop", "strelec.bmp", "strel_c.bmp"},
    {"king", "kral.bmp", "kral_cer.bmp"},
    {"queen", "kralovna.bmp", "kralov_c.bmp"},
    {"pawn", "pinda.bmp", "pinda_c.bmp"},
}};

struct PieceSet {
  int size;
  std::string_view folder;
};
constexpr std::array<PieceSet, 2> Sets = {{{25, "m_fig"}, {50, "v_fig"}}};

// Pixel values in blue, green, red order. The game reads only the red byte: 255 lets the square
// show through, 0 is black, anything else is white. White see-through pixels and a light grey
// body make a file look in an image viewer like the piece on a light square.
struct Bgr {
  std::uint8_t blue, green, red;
};
constexpr Bgr SeeThrough = {255, 255, 255};
constexpr Bgr Black = {0, 0, 0};
constexpr Bgr White = {230, 230, 230};

inline std::filesystem::path SourcePath(const std::filesystem::path& sourceDir,
                                        const PieceKind& kind, int size) {
  return sourceDir / (std::string(kind.source) + "-" + std::to_string(size) + ".txt");
}

// Reads a picture; returns false and sets error unless it is size rows of size known characters.
inline bool ReadGrid(const std::filesystem::path& path, int size, Grid& grid, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path.string();
    return false;
  }
  grid.clear();
  for (std::string line; std::getline(in, line);) grid.push_back(line);
  if (static_cast<int>(grid.size()) != size) {
    error = path.string() + ": expected " + std::to_string(size) + " rows";
    return false;
  }
  for (std::size_t row = 0; row < grid.size(); ++row) {
    if (static_cast<int>(grid[row].size()) != size ||
        grid[row].find_first_not_of(".#ox") != std::string::npos) {
      error = path.string() + ":" + std::to_string(row + 1) + ": expected " + std::to_string(size) +
              " of . # o x";
      return false;
    }
  }
  return true;
}

inline Bgr PixelOf(char cell, bool blackPiece) {
  switch (cell) {
    case '#':
      return Black;
    case 'o':
      return blackPiece ? Black : White;
    case 'x':
      return blackPiece ? White : Black;
    default:
      return SeeThrough;
  }
}

inline void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An uncompressed 24-bit bitmap of the picture: the 14-byte file header, the 40-byte information
// header, then the rows bottom first, each padded with zeros to a multiple of four bytes.
inline std::vector<std::uint8_t> EncodeBmp(const Grid& grid, bool blackPiece) {
  const auto size = static_cast<std::uint32_t>(grid.size());
  const std::uint32_t rowBytes = (3 * size + 3) / 4 * 4;
  const std::uint32_t pixelBytes = rowBytes * size;
  std::vector<std::uint8_t> bytes = {'B', 'M'};
  PutLittleEndian(bytes, 54 + pixelBytes, 4);  // file size
  PutLittleEndian(bytes, 0, 4);                // reserved
  PutLittleEndian(bytes, 54, 4);               // offset of the pixels
  PutLittleEndian(bytes, 40, 4);               // information header size
  PutLittleEndian(bytes, size, 4);             // width
  PutLittleEndian(bytes, size, 4);             // height, positive: bottom row first
  PutLittleEndian(bytes, 1, 2);                // planes
  PutLittleEndian(bytes, 24, 2);               // bits per pixel
  PutLittleEndian(bytes, 0, 4);                // no compression
  PutLittleEndian(bytes, pixelBytes, 4);
  PutLittleEndian(bytes, 2835, 4);  // 72 dots per inch, horizontally and vertically
  PutLittleEndian(bytes, 2835, 4);
  PutLittleEndian(bytes, 0, 4);  // no colour table
  PutLittleEndian(bytes, 0, 4);
  for (auto row = grid.rbegin(); row != grid.rend(); ++row) {
    for (char cell : *row) {
      const Bgr pixel = PixelOf(cell, blackPiece);
      bytes.insert(bytes.end(), {pixel.blue, pixel.green, pixel.red});
    }
    bytes.resize(bytes.size() + (rowBytes - 3 * size), 0);
  }
  return bytes;
}

// A bitmap to write: its path relative to the game's folder and its bytes.
struct OutputFile {
  std::filesystem::path relativePath;
  std::vector<std::uint8_t> bytes;
};

// All 24 bitmaps from the pictures in sourceDir; false with error when a picture is unreadable.
inline bool BuildAll(const std::filesystem::path& sourceDir, std::vector<OutputFile>& files,
                     std::string& error) {
  files.clear();
  for (const PieceSet& set : Sets) {
    for (const PieceKind& kind : Kinds) {
      Grid grid;
      if (!ReadGrid(SourcePath(sourceDir, kind, set.size), set.size, grid, error)) return false;
      files.push_back({std::filesystem::path(set.folder) / kind.whiteFile, EncodeBmp(grid, false)});
      files.push_back({std::filesystem::path(set.folder) / kind.blackFile, EncodeBmp(grid, true)});
    }
  }
  return true;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace piece_art
