// What both programs do before the game starts: the options they share (--help, --version,
// --game-dir) and the game folder, which is made, filled from the installed files and entered.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace startup {

// Exit status of a bad command line.
constexpr int UsageError = 2;
// Exit status when the game folder cannot be made, filled or written (sysexits' "cannot create").
constexpr int GameFolderError = 73;

// An exit status of the program and what it means, for --help.
struct ExitStatus {
  int code;
  std::string_view meaning;
};

// How a program names itself and its own options in --help.
struct Program {
  std::string_view name;
  std::string_view synopsis;             // the usage line after the name
  std::string_view options;              // lines that describe the program's own options
  std::string_view folder;               // where the program plays without --game-dir
  std::span<const ExitStatus> statuses;  // the program's own exit statuses
};

// Takes argv[i] when it is one of the shared options, and its value; i then names the last
// argument taken. --help and --version print their text and end the program with status 0.
// Returns false for any other argument.
bool TakeSharedOption(const Program& program, int argc, char** argv, int& i,
                      std::optional<std::filesystem::path>& gameDir);

// Tells the problem on one line of standard error and ends the program with UsageError.
[[noreturn]] void FailUsage(const Program& program, std::string_view problem);

// $XDG_DATA_HOME/chess, or ~/.local/share/chess when the variable is unset, empty or not an
// absolute path. Ends the program with GameFolderError when neither variable gives a place: HOME
// too counts only when it is an absolute path.
std::filesystem::path UserGameFolder(const Program& program);

// Makes the folder when missing, puts in the bitmap sets that are missing or older than the
// installed ones and the default settings when it has none, removes what a killed game left of
// its temporary files, and makes it the current folder.
// Saved settings are never overwritten. Whatever fails is reported with the path and the error,
// and the program ends with GameFolderError; nothing that was in the folder is lost.
void EnterGameFolder(const Program& program, const std::filesystem::path& gameDir);

// From now on a hang-up, a request to terminate or an interrupt (SIGHUP, SIGTERM, SIGINT) ends
// the program as closing its window does, through Halt with exit code 0: a save under way is
// finished or undone, and no new file is left. To be called before any other thread starts, as
// the signals are held back in every thread but one of the program's own.
void EndOnSignals();

}  // namespace startup
