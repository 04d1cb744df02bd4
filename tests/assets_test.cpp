// The shipped piece bitmaps are exactly what make_pieces writes from the text pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../tools/piece_art.h"

namespace {

const std::filesystem::path Assets = std::filesystem::path(CHESS_SOURCE_DIR) / "assets";

// Compares in both directions: each generated file must match its shipped copy byte for byte, and
// each entry found in the two folders must be among the generated paths.
TEST(AssetsTest, ShippedBitmapsAreWhatTheToolWrites) {
  std::vector<piece_art::OutputFile> files;
  std::string error;
  ASSERT_TRUE(piece_art::BuildAll(Assets / "pieces", files, error)) << error;
  ASSERT_EQ(files.size(), 24u);
  std::set<std::filesystem::path> built;
  for (const auto& file : files) {
    SCOPED_TRACE(file.relativePath.string());
    built.insert(file.relativePath);
    const int size = file.relativePath.parent_path() == "m_fig" ? 25 : 50;
    // Bitmap rows of 3-byte pixels are padded to a multiple of 4: 25 * 3 = 75 becomes 76, and 50 *
    // 3 = 150 becomes 152. With the 54 header bytes the files are 1954 and 7654 bytes long.
    const int rowBytes = size == 25 ? 76 : 152;
    EXPECT_EQ(file.bytes.size(), 54u + static_cast<std::size_t>(size * rowBytes));
    EXPECT_EQ(piece_art::ReadBytes(Assets / file.relativePath), file.bytes)
        << "run: make_pieces assets/pieces assets";
  }
  // Nothing else lies in the two folders.
  for (const char* folder : {"m_fig", "v_fig"}) {
    for (const auto& entry : std::filesystem::directory_iterator(Assets / folder)) {
      // The key is rebuilt as folder/filename because the entry's own path starts with Assets,
      // while the set holds relative paths.
      EXPECT_TRUE(built.count(std::filesystem::path(folder) / entry.path().filename()))
          << entry.path();
    }
  }
}

// The headers that an image viewer reads, for one bitmap of each size.
TEST(AssetsTest, BitmapsCarryStandardHeaders) {
  for (const char* name : {"m_fig/kun.bmp", "v_fig/kral_cer.bmp"}) {
    SCOPED_TRACE(name);
    const auto bytes = piece_art::ReadBytes(Assets / name);
    // Must stop the test when it fails, since the reads below index up to byte 37 unchecked.
    ASSERT_GE(bytes.size(), 54u);
    // Reads a little-endian field from its highest byte down, so 54, 0, 0, 0 gives 54.
    const auto at = [&](int offset, int width) {
      std::uint32_t value = 0;
      for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
      return value;
    };
    const std::uint32_t size = name[0] == 'm' ? 25 : 50;
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(at(2, 4), bytes.size());
    EXPECT_EQ(at(10, 4), 54u);
    EXPECT_EQ(at(14, 4), 40u);
    EXPECT_EQ(at(18, 4), size);
    EXPECT_EQ(at(22, 4), size);
    EXPECT_EQ(at(26, 2), 1u);
    EXPECT_EQ(at(28, 2), 24u);
    EXPECT_EQ(at(30, 4), 0u);
    EXPECT_EQ(at(34, 4), bytes.size() - 54);
  }
}

TEST(AssetsTest, DefaultSettingsAreLargePiecesDepthFourNoDisplayNoRandom) {
  // Whole-file comparison: an extra byte, even a trailing newline, fails.
  EXPECT_EQ(piece_art::ReadBytes(Assets / "config.txt"),
            (std::vector<std::uint8_t>{2, 0, 4, 0, 3, 0, 0, 0}));
}

}  // namespace
