// The piece images built from the bitmaps, and the board drawn from them, on the in-memory screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/board.h"
#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "platform/core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/harness.h"

namespace {

constexpr std::array<const char*, 12> FileNames = {
    "vez.bmp",   "kun.bmp",   "strelec.bmp", "kral.bmp",     "kralovna.bmp", "pinda.bmp",
    "vez_c.bmp", "kun_c.bmp", "strel_c.bmp", "kral_cer.bmp", "kralov_c.bmp", "pinda_c.bmp"};

struct Bgr {
  std::uint8_t blue, green, red;
};
constexpr Bgr SeeThrough = {255, 255, 255};

// A 24-bit bitmap of s x s see-through pixels; Set changes one pixel, counted from the top left.
struct Bitmap {
  int s;
  std::vector<std::uint8_t> bytes;

  explicit Bitmap(int size) : s(size), bytes(54 + size * RowBytes(size), 0) {
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int r = 0; r < s; ++r) {
      for (int c = 0; c < s; ++c) Set(c, r, SeeThrough);
    }
  }
  static int RowBytes(int size) { return (3 * size + 3) / 4 * 4; }
  void Set(int column, int row, Bgr pixel) {
    const std::size_t at = 54 + (s - 1 - row) * RowBytes(s) + 3 * column;
    bytes[at] = pixel.blue;
    bytes[at + 1] = pixel.green;
    bytes[at + 2] = pixel.red;
  }
};

// The palette index of an image's pixel, in the layout that GetImage writes.
int ImagePixel(const Image& image, int x, int y) {
  const int width = image.bytes[0] | image.bytes[1] << 8;
  return image.bytes[4 + y * width + x];
}
int ImageWidth(const Image& image) {
  return image.bytes[0] | image.bytes[1] << 8;
}
int ImageHeight(const Image& image) {
  return image.bytes[2] | image.bytes[3] << 8;
}

// Runs the game's routines in a folder of their own, on a fresh in-memory screen.
class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Configure({{}, 1u, false, headless::StopMode::Throw});
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    InitGraph(driver, mode, "bgi\\");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Writes all twelve files of a set; marked(i) may change the bitmap of file i (0 to 11).
  template <typename Mark>
  void WriteSet(const std::string& set, int s, Mark marked) const {
    for (int i = 0; i < 12; ++i) {
      Bitmap bitmap(s);
      marked(i, bitmap);
      folder_.WriteFile(set + "/" + FileNames[i], bitmap.bytes);
    }
  }

  // Loads the images with the game's settings for the piece size.
  static void Load(std::int16_t size) {
    pieceSize = size;
    squareSize = size == 1 ? 25 : 50;
    LoadPieceImages(size);
  }

  // The exit code with which LoadPieceImages ends the program, or -1 when it returns.
  static int ExitCodeOfLoad(std::int16_t size) {
    try {
      Load(size);
    } catch (const headless::Stopped& stopped) {
      return stopped.keysExhausted ? -2 : stopped.exitCode;
    }
    return -1;
  }

  harness::GameFolder folder_;
  std::filesystem::path previous_;
};

struct SetCase {
  std::int16_t pieceSize;
  int s;
  const char* folder;
};
void PrintTo(const SetCase& c, std::ostream* out) {
  *out << "piece size " << c.pieceSize;
}

class PieceSetTest : public GfxTest, public ::testing::WithParamInterface<SetCase> {};

// File i gets an outline pixel in its top row at column i and a body pixel in its bottom row at
// column s - 1 - i. Each image must show exactly these two pixels of its own file, over the colour
// of its square: this pins the file of every entry, the row order and the fill bytes of a row.
TEST_P(PieceSetTest, EveryImageShowsItsOwnFileOverItsSquare) {
  const auto [size, s, set] = GetParam();
  WriteSet(set, s, [last = s - 1](int i, Bitmap& bitmap) {
    bitmap.Set(i, 0, {0, 0, 0});
    bitmap.Set(last - i, last, {0, 0, 100});
  });
  Load(size);

  for (int side = 0; side <= 1; ++side) {
    for (int c = 0; c <= 1; ++c) {
      for (int kind = 1; kind <= 6; ++kind) {
        const Image& image = pieceImages[kind + 6 * c + 12 * side];
        const int file = kind - 1 + 6 * side;
        SCOPED_TRACE("side " + std::to_string(side) + " c " + std::to_string(c) + " kind " +
                     std::to_string(kind));
        ASSERT_EQ(ImageWidth(image), s);
        ASSERT_EQ(ImageHeight(image), s);
        int wrong = 0;
        for (int y = 0; y < s; ++y) {
          for (int x = 0; x < s; ++x) {
            int expected = c == 0 ? 15 : 6;
            if (y == 0 && x == file) expected = 0;
            if (y == s - 1 && x == s - 1 - file) expected = 15;
            if (ImagePixel(image, x, y) != expected) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

TEST_P(PieceSetTest, SquareImagesAndBlankStripCoverTheirRectangles) {
  const auto [size, s, set] = GetParam();
  WriteSet(set, s, [](int, Bitmap&) {});
  Load(size);

  struct Expected {
    const Image& image;
    int width, height, colour;
  };
  for (const Expected& e : {Expected{lightSquareImage, s, s, 15},
                            Expected{darkSquareImage, s, s, 6}, Expected{blankImage, 181, 11, 0}}) {
    ASSERT_EQ(ImageWidth(e.image), e.width);
    ASSERT_EQ(ImageHeight(e.image), e.height);
    int wrong = 0;
    for (int y = 0; y < e.height; ++y) {
      for (int x = 0; x < e.width; ++x) wrong += ImagePixel(e.image, x, y) != e.colour;
    }
    EXPECT_EQ(wrong, 0);
  }
  // The composing area is all that is left on the screen: two bands, six cells wide.
  EXPECT_EQ(screen::PixelAt(0, 1), 0);
  EXPECT_EQ(screen::PixelAt(1, 0), 0);
  EXPECT_EQ(screen::PixelAt(6 * s, 2 * s), 6);
  EXPECT_EQ(screen::PixelAt(6 * s + 1, 1), 0);
  EXPECT_EQ(screen::PixelAt(1, 2 * s + 1), 0);
}

INSTANTIATE_TEST_SUITE_P(BothSets, PieceSetTest,
                         ::testing::Values(SetCase{1, 25, "m_fig"}, SetCase{2, 50, "v_fig"},
                                           SetCase{7, 50, "v_fig"}),
                         [](const auto& info) {
                           return "size" + std::to_string(info.param.pieceSize);
                         });

// Only the third byte of a pixel counts: 0 is outline, 255 see-through, anything else body.
TEST_F(GfxTest, ThirdByteDecidesThePixel) {
  struct Case {
    Bgr pixel;
    int onLight, onDark;
  };
  constexpr std::array<Case, 9> cases = {{
      {{0, 0, 0}, 0, 0},
      {{255, 0, 0}, 0, 0},  // pure blue
      {{255, 255, 0}, 0, 0},
      {{0, 0, 1}, 15, 15},
      {{0, 0, 128}, 15, 15},
      {{255, 255, 254}, 15, 15},
      {{0, 0, 254}, 15, 15},
      {{255, 255, 255}, 15, 6},
      {{0, 0, 255}, 15, 6},
  }};
  WriteSet("m_fig", 25, [&](int i, Bitmap& bitmap) {
    if (i != 0 && i != 6) return;
    for (std::size_t k = 0; k < cases.size(); ++k)
      bitmap.Set(static_cast<int>(k), 5, cases[k].pixel);
  });
  Load(1);
  for (int side = 0; side <= 1; ++side) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE("side " + std::to_string(side) + " case " + std::to_string(k));
      EXPECT_EQ(ImagePixel(pieceImages[1 + 12 * side], static_cast<int>(k), 5), cases[k].onLight);
      EXPECT_EQ(ImagePixel(pieceImages[7 + 12 * side], static_cast<int>(k), 5), cases[k].onDark);
    }
  }
}

// A new game builds its images in the storage of the last one.
TEST_F(GfxTest, LaterGamesReuseTheImageStorage) {
  WriteSet("v_fig", 50, [](int, Bitmap&) {});
  Load(2);
  std::vector<const std::uint8_t*> first;
  for (int i = 1; i <= 24; ++i) first.push_back(pieceImages[i].bytes.data());
  first.push_back(lightSquareImage.bytes.data());
  first.push_back(darkSquareImage.bytes.data());
  first.push_back(blankImage.bytes.data());
  for (int game = 0; game < 100; ++game) Load(2);
  std::vector<const std::uint8_t*> later;
  for (int i = 1; i <= 24; ++i) later.push_back(pieceImages[i].bytes.data());
  later.push_back(lightSquareImage.bytes.data());
  later.push_back(darkSquareImage.bytes.data());
  later.push_back(blankImage.bytes.data());
  EXPECT_EQ(later, first);
}

TEST_F(GfxTest, FileFaultsEndTheProgramWithTheirErrorNumber) {
  struct Case {
    const char* what;
    std::filesystem::path file;  // removed, or cut to length
    int length;                  // -1: remove the file
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"last file missing", "m_fig/pinda_c.bmp", -1, 2},
      {"folder missing", "m_fig", -1, 3},
      {"first file ends in its header", "m_fig/vez.bmp", 40, 100},
      {"last file one byte short", "m_fig/pinda_c.bmp", 1953, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Configure({{}, 1u, false, headless::StopMode::Throw});
    std::filesystem::remove_all("m_fig");
    WriteSet("m_fig", 25, [](int, Bitmap&) {});
    if (c.length < 0) {
      std::filesystem::remove_all(c.file);
    } else {
      std::filesystem::resize_file(c.file, static_cast<std::uintmax_t>(c.length));
    }
    EXPECT_EQ(ExitCodeOfLoad(1), c.exitCode);
  }
}

// The highest file handle limit that leaves exactly `free` handles unused.
rlim_t LimitWithFreeHandles(int free) {
  std::vector<int> listed;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    listed.push_back(std::stoi(fd.path().filename().string()));
  }
  std::set<int> open;
  for (int fd : listed) {
    if (fcntl(fd, F_GETFD) != -1) open.insert(fd);
  }
  int limit = 0;
  for (int unused = 0;; ++limit) {
    if (open.count(limit) == 0) {
      if (unused == free) return static_cast<rlim_t>(limit);
      ++unused;
    }
  }
}

// All twelve files are open at the same time: with room for only eleven, the twelfth fails.
TEST_F(GfxTest, TooFewFileHandlesEndTheProgramWithError4) {
  WriteSet("m_fig", 25, [](int, Bitmap&) {});
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const auto loadWithFreeHandles = [&](int free) {
    rlimit tight = saved;
    tight.rlim_cur = LimitWithFreeHandles(free);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int exitCode = ExitCodeOfLoad(1);
    setrlimit(RLIMIT_NOFILE, &saved);
    return exitCode;
  };
  EXPECT_EQ(loadWithFreeHandles(11), 4);
  EXPECT_EQ(loadWithFreeHandles(12), -1);
}

// ---------------------------------------------------------------------------------------------
// The board

// The image entry that the drawing of a cell on a square of colour c must use: 0 for the empty
// light square, -1 for the empty dark one.
int ExpectedImage(std::int16_t cell, int c) {
  if (cell == 0) return c == 0 ? 0 : -1;
  struct Row {
    int first, last, light, dark;
  };
  constexpr std::array<Row, 12> table = {{
      {1, 8, 6, 12},
      {9, 10, 1, 7},
      {11, 12, 2, 8},
      {13, 14, 3, 9},
      {15, 15, 5, 11},
      {16, 16, 4, 10},
      {17, 24, 18, 24},
      {25, 26, 13, 19},
      {27, 28, 14, 20},
      {29, 30, 15, 21},
      {31, 31, 17, 23},
      {32, 32, 16, 22},
  }};
  for (const Row& row : table) {
    if (cell >= row.first && cell <= row.last) return c == 0 ? row.light : row.dark;
  }
  return -2;
}

class DrawBoardTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    folder_.AddPieces();
  }

  static const Image& ImageOf(int entry) {
    if (entry == 0) return lightSquareImage;
    if (entry == -1) return darkSquareImage;
    return pieceImages[entry];
  }

  // Whether the screen shows the image at the square (x, y).
  static bool Shows(int x, int y, const Image& image) {
    const int s = squareSize;
    for (int row = 0; row < s; ++row) {
      for (int column = 0; column < s; ++column) {
        if (screen::PixelAt((x - 1) * s + column, (y - 1) * s + row) !=
            ImagePixel(image, column, row)) {
          return false;
        }
      }
    }
    return true;
  }

  // The entry (-1 to 24) of the image that the screen shows at (x, y), or -2 for none.
  static int ShownImage(int x, int y) {
    for (int entry = -1; entry <= 24; ++entry) {
      if (Shows(x, y, ImageOf(entry))) return entry;
    }
    return -2;
  }
};

// The shipped art tells all 26 images apart, so the image on each square can be recognised.
TEST_F(DrawBoardTest, StartingPositionUsesTheImageOfEveryPieceAndSquare) {
  for (std::int16_t size : {1, 2}) {
    Load(size);
    for (int i = -1; i <= 24; ++i) {
      for (int j = i + 1; j <= 24; ++j)
        ASSERT_NE(ImageOf(i).bytes, ImageOf(j).bytes) << i << " " << j;
    }
    for (Side bottom : {0, 1}) {
      SCOPED_TRACE("size " + std::to_string(size) + " bottom " + std::to_string(bottom));
      SetUpBoard(bottom);
      headless::ClearEvents();
      DrawBoard(board);
      for (std::int16_t y = 1; y <= 8; ++y) {
        for (std::int16_t x = 1; x <= 8; ++x) {
          EXPECT_EQ(ShownImage(x, y), ExpectedImage(board[x][y], (x + y) % 2))
              << "square " << x << "," << y;
        }
      }
      // 64 puts, row by row, each exactly one square.
      std::vector<std::string> expected;
      for (int y = 1; y <= 8; ++y) {
        for (int x = 1; x <= 8; ++x) {
          expected.push_back("put " + std::to_string((x - 1) * squareSize) + " " +
                             std::to_string((y - 1) * squareSize) + " " +
                             std::to_string(squareSize) + " " + std::to_string(squareSize));
        }
      }
      EXPECT_EQ(headless::Events(), expected);
    }
  }
  // With white at the bottom: the king on a dark square, the queen on a light one.
  SetUpBoard(0);
  DrawBoard(board);
  EXPECT_EQ(ShownImage(5, 8), 10);
  EXPECT_EQ(ShownImage(4, 8), 5);
}

TEST_F(DrawBoardTest, EmptyBoardIsTheBareCheckerboard) {
  Load(1);
  Board empty{};
  DrawBoard(empty);
  for (int y = 1; y <= 8; ++y) {
    for (int x = 1; x <= 8; ++x) EXPECT_EQ(ShownImage(x, y), (x + y) % 2 == 0 ? 0 : -1);
  }
  EXPECT_EQ(screen::PixelAt(0, 0), 15);      // (1, 1) is light
  EXPECT_EQ(screen::PixelAt(7 * 25, 0), 6);  // (8, 1) is dark
  EXPECT_EQ(screen::PixelAt(200, 0), 0);     // nothing beyond the board
  EXPECT_EQ(screen::PixelAt(0, 200), 0);
}

TEST_F(DrawBoardTest, CellsThatHoldNoPieceLeaveTheirSquare) {
  Load(2);
  SetUpBoard(0);
  DrawBoard(board);
  Board odd{};
  odd[1][1] = 33;
  odd[5][8] = -1;
  odd[4][8] = 1000;
  headless::ClearEvents();
  DrawBoard(odd);
  EXPECT_EQ(headless::Events().size(), 61u);
  EXPECT_EQ(ShownImage(1, 1), 13);  // the black rook stays
  EXPECT_EQ(ShownImage(5, 8), 10);  // the white king
  EXPECT_EQ(ShownImage(4, 8), 5);   // the white queen
  EXPECT_EQ(ShownImage(2, 1), -1);  // emptied: a dark square
}

}  // namespace
