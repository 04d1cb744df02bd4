// The screen that every backend shows: 640 x 480 palette indices, written by the graphics
// operations and read by a backend to present it, to save a screenshot or to probe pixels in tests.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/platform.h"

namespace screen {

using Pixels = std::array<std::uint8_t, ScreenWidth * ScreenHeight>;

// Held by every graphics operation while it writes, and by a reader that copies the pixels from
// another thread.
std::mutex& Mutex();

// The pixels, row by row from the top. Read them under Mutex() when the game runs on another
// thread.
const Pixels& Read();

// The palette index at (x, y), or 0 off the screen.
std::uint8_t PixelAt(int x, int y);

}  // namespace screen
