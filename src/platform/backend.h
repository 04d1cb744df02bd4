// What a backend supplies to the shared platform code in core/: the display, the keys, the end of
// the process, and a look at every drawing operation. Exactly one backend is linked into a program.
// The game's code never includes this header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace backend {

// Called by InitGraph: makes the screen visible. Returns 0 when a display is there, a negative
// graphics result when none can be opened.
std::int16_t OpenDisplay();
// Called by CloseGraph.
void CloseDisplay();

// Blocks until the next key code or press is there and returns it. Extended keys arrive as two
// codes, with no press between them.
PlayerInput NextInput();
// The keys that the game's question takes from now on (OfferKeys), for a backend that shows them.
void KeysOffered(std::span<const OfferedKey> keys);

// The screen's pixels have changed (the shared screen in core/ is already updated).
void ScreenChanged();

// Each drawing operation, after the screen has been updated, for backends that record them.
void OnClear();
void OnColor(std::int16_t colour);
void OnText(std::int16_t x, std::int16_t y, std::string_view text);
void OnPut(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height);

// Called by Close once a file written through RewriteReplacing stands complete under its own name
// (path is the host path), for a backend that keeps the player's files in a store of its own.
void FileReplaced(std::string_view path);
// Called by Reset before it opens a file (path is the host path), for such a backend: it brings
// the file up to date from its store, where another run of the game may have saved it since.
void FileToBeRead(std::string_view path);

// Called once a file of the game's folder has been removed or renamed away (path is the host
// path), for a backend that keeps the player's files in a store of its own.
void FileRemoved(std::string_view path);
// Called by Notice after the line has gone to standard error, for a backend that shows it.
void Noticed(std::string_view text);

// Called by ClaimFile once it holds the lock of the name, for a backend whose programs do not see
// each other's locks of files (the page's tabs, each with a folder in memory of its own): whether
// no other program holds the name. ClaimReleased gives such a claim up again.
bool NameClaimed(std::string_view name);
void ClaimReleased(std::string_view name);

// The seed that Randomize takes instead of the clock, when the backend fixes one.
std::optional<std::uint32_t> FixedSeed();

// Ends the process with the exit code; Halt has already run the exit chain.
[[noreturn]] void Terminate(int exitCode);

}  // namespace backend
