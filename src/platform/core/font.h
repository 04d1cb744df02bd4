// The 8 x 8 text font: one glyph per printable ASCII character (32 to 126), drawn for this game.
#pragma once

#include <array>
#include <cstdint>

namespace font {

constexpr int GlyphSize = 8;

// Eight rows from the top; in each row bit 7 is the leftmost pixel. Every glyph stays inside its
// 8 x 8 cell. Characters outside 32 to 126 get the blank glyph.
using Glyph = std::array<std::uint8_t, GlyphSize>;
const Glyph& GlyphOf(unsigned char c);

}  // namespace font
