// The game's own temporary files: a file being written beside the one it is to become (a save, a
// copied bitmap) or a test that a folder can be written. Each is named "." + the name of the file
// it stands for + "." + six letters or digits, unique in its folder, and is locked for as long as
// its maker holds it open, so that a later start can tell the leftovers of a killed program from
// the files of one still running.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace temporary {

// Creates a new, empty file for the name in the folder, with the mode 0666 less the umask, and
// returns its descriptor (the file stays locked until it is closed) and, in path, its path.
// Returns -1 with errno set when no file can be made.
int Create(const std::string& folder, std::string_view name, std::string& path);

// Removes the folder's temporary files for these names that no running program holds.
void RemoveLeftovers(const std::string& folder, std::span<const std::string_view> names);

// Whether path still names the open file fd (no other program has removed or replaced it).
bool StillNamed(int fd, const std::string& path);

// Removes the plain file at path unless a running program holds it locked.
void RemoveUnlessHeld(const std::string& path);

}  // namespace temporary
