// The typed files' part in the end of the program.
#pragma once

#include <mutex>
#include <string>

namespace files {

// Undoes every save in progress, so that the old file stays as it was and none of the save's new
// files is left, and holds back every file operation of another thread while the returned lock
// lives. Halt takes it just before the process ends.
std::unique_lock<std::mutex> EndSaves();

// The I/O error number of an errno left by opening, making or renaming the file at path.
int IoError(int error, const std::string& path);

}  // namespace files
