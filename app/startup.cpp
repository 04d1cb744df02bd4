#include "startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "game/kept_game.h"
#include "platform/core/temporary.h"
#include "platform/platform.h"

namespace startup {

namespace fs = std::filesystem;

namespace {

// The piece bitmap sets and the default settings, under the installed files and in the folder.
constexpr std::string_view BitmapSets[] = {"m_fig", "v_fig"};
constexpr std::string_view SettingsFile = "config.txt";
// The name of the game's test that the folder can be written.
constexpr std::string_view WriteTest = "write-test";
// The new file of a save in an earlier version of the game.
constexpr std::string_view EarlierSave = "config.txt.new";

[[noreturn]] void FailFolder(const Program& program, std::string_view what, const fs::path& path,
                             const std::error_code& error) {
  std::cerr << program.name << ": cannot " << what << " " << path.string() << ": "
            << error.message() << "\n";
  std::exit(GameFolderError);
}

std::error_code LastError() {
  return {errno, std::generic_category()};
}

// The installed copy of the game's files, found from the program's own place, so that the
// installed tree works under any prefix and an unpacked package runs where it lies. A program
// run from the build folder finds the build's copy beside it instead.
fs::path InstalledFiles(const Program& program) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) FailFolder(program, "find the program's own file", "/proc/self/exe", error);
  const fs::path installed = (self.parent_path() / CHESS_DATA_FROM_BIN).lexically_normal();
  if (fs::is_directory(installed, error)) return installed;
  const fs::path built = self.parent_path() / CHESS_DATA_DIR;
  if (fs::is_directory(built, error)) return built;
  FailFolder(program, "find the installed files in", installed,
             std::make_error_code(std::errc::no_such_file_or_directory));
}

// Copies source to a new file beside target with the source's time, so that the next start sees
// it as up to date, and returns the new file's path and, in held, its descriptor, which keeps it
// from being taken for a leftover until it is closed. The target itself is not touched.
fs::path CopyBeside(const Program& program, const fs::path& source, const fs::path& target,
                    int& held) {
  std::string temporary;
  held = temporary::Create(target.parent_path(), target.filename().string(), temporary);
  if (held < 0) FailFolder(program, "write in", target.parent_path(), LastError());
  std::error_code error;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
  fs::file_time_type sourceTime;
  if (!error) sourceTime = fs::last_write_time(source, error);
  if (!error) fs::last_write_time(temporary, sourceTime, error);
  if (!error) {
    fs::permissions(temporary,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    error);
  }
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    ::close(held);
    FailFolder(program, "copy the installed file", source, error);
  }
  return temporary;
}

// Puts in the files of one bitmap set that are missing or older than the installed ones. A new
// file replaces the old one in one step, so that an interrupted start leaves whole bitmaps only.
void FillBitmapSet(const Program& program, const fs::path& installedSet, const fs::path& set) {
  std::error_code error;
  fs::create_directories(set, error);
  if (error) FailFolder(program, "make the folder", set, error);
  fs::directory_iterator files(installedSet, error);
  if (error) FailFolder(program, "read the installed files in", installedSet, error);
  for (const fs::directory_entry& file : files) {
    const fs::path target = set / file.path().filename();
    const auto installedTime = fs::last_write_time(file.path(), error);
    if (error) FailFolder(program, "read the installed file", file.path(), error);
    // A missing file has no time and is copied.
    const auto ownTime = fs::last_write_time(target, error);
    if (!error && ownTime >= installedTime) continue;
    int held = -1;
    const fs::path copy = CopyBeside(program, file.path(), target, held);
    fs::rename(copy, target, error);
    if (error) {
      std::error_code ignored;
      fs::remove(copy, ignored);
    }
    ::close(held);
    if (error) FailFolder(program, "replace", target, error);
  }
}

// Puts in the default settings unless the folder has settings of its own. The copy is linked
// under the name, which fails when the name exists, so that even a second program starting at
// the same moment cannot overwrite saved settings.
void FillSettings(const Program& program, const fs::path& installedSettings,
                  const fs::path& settings) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(settings, error))) return;
  int held = -1;
  const fs::path copy = CopyBeside(program, installedSettings, settings, held);
  const std::error_code linkError =
      ::link(copy.c_str(), settings.c_str()) == 0 ? std::error_code{} : LastError();
  fs::remove(copy, error);
  ::close(held);
  if (linkError && linkError != std::errc::file_exists) {
    FailFolder(program, "write", settings, linkError);
  }
}

// Tries a new file in the folder, so that a folder the game could not save its settings in is
// told at once rather than after the player has answered the settings dialog.
void CheckWritable(const Program& program, const fs::path& gameDir) {
  std::string probe;
  const int handle = temporary::Create(gameDir, WriteTest, probe);
  if (handle < 0) FailFolder(program, "write in the game folder", gameDir, LastError());
  ::unlink(probe.c_str());
  ::close(handle);
}

// The half-written saves of kept games, and the claims on kept games that were never saved, which
// no running game holds.
void RemoveKeptGameLeftovers(const fs::path& gameDir) {
  const std::string lockSuffix = std::string(kept::KeptSuffix) + ".lock";
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& file : fs::directory_iterator(gameDir, error)) {
    const std::string name = file.path().filename().string();
    const std::size_t kept = name.rfind(kept::KeptSuffix);
    if (name.starts_with('.') && kept != std::string::npos) {
      names.push_back(name.substr(1, kept - 1 + kept::KeptSuffix.size()));
    } else if (name.ends_with(lockSuffix) &&
               !fs::exists(gameDir / name.substr(0, name.size() - 5), error)) {
      temporary::RemoveUnlessHeld(file.path());
    }
  }
  const std::vector<std::string_view> views(names.begin(), names.end());
  temporary::RemoveLeftovers(gameDir, views);
}

// Removes what a game killed at the wrong moment has left of its own: a half-written save, a
// half-copied bitmap, a test of the folder, and the save of an earlier version of the game, which
// had one fixed name. The files of a game that still runs stay.
void RemoveLeftovers(const fs::path& gameDir, const fs::path& installed) {
  const std::string_view ownNames[] = {SettingsFile, WriteTest};
  temporary::RemoveLeftovers(gameDir, ownNames);
  RemoveKeptGameLeftovers(gameDir);
  temporary::RemoveUnlessHeld(gameDir / EarlierSave);
  for (const std::string_view set : BitmapSets) {
    std::vector<std::string> bitmaps;
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(installed / set, error)) {
      bitmaps.push_back(file.path().filename().string());
    }
    const std::vector<std::string_view> names(bitmaps.begin(), bitmaps.end());
    temporary::RemoveLeftovers(gameDir / set, names);
  }
}

void PrintHelp(const Program& program) {
  std::cout << "usage: " << program.name << " " << program.synopsis << "\n\n"
            << "Options:\n"
            << program.options
            << "  --game-dir DIR  play in the folder DIR, made and filled when needed\n"
               "  --help          show this help and end\n"
               "  --version       show the version and end\n\n"
               "The game folder holds the settings (config.txt) and the piece bitmaps (m_fig/,\n"
               "v_fig/). Missing or older bitmaps are copied in from the installed files at\n"
               "every start, the default settings only when the folder has none.\n"
               "The game in progress is kept there after every move (game-*.kept), and an\n"
               "interrupted game goes on at the next start; every game that ends, or is set\n"
               "aside, is added to the record games.pgn there (by chess-headless only with\n"
               "--resume).\n"
            << "Without --game-dir the game plays in\n  " << program.folder << ".\n\n"
            << "Exit status:\n";
  const auto status = [](int code, std::string_view meaning) {
    std::cout << "  " << std::left << std::setw(6) << code << meaning << "\n";
  };
  status(0, "normal end");
  for (const ExitStatus& own : program.statuses) status(own.code, own.meaning);
  status(UsageError, "bad command line");
  status(GameFolderError, "the game folder cannot be made or written");
  std::cout << "  other the game's I/O error number (";
  const char* separator = "";
  for (const RunErrorMeaning& e : RunErrorMeanings) {
    if (e.number == HeapOverflow) continue;
    std::cout << separator << e.number;
    separator = ", ";
  }
  std::cout << "), or " << HeapOverflow << " when the\n"
            << "        memory is exhausted\n";
}

}  // namespace

bool TakeSharedOption(const Program& program, int argc, char** argv, int& i,
                      std::optional<fs::path>& gameDir) {
  const std::string_view argument = argv[i];
  if (argument == "--help") {
    PrintHelp(program);
    std::exit(0);
  }
  if (argument == "--version") {
    std::cout << program.name << " " << CHESS_VERSION << "\n";
    std::exit(0);
  }
  if (argument != "--game-dir") return false;
  if (i + 1 >= argc || *argv[i + 1] == '\0') FailUsage(program, "--game-dir needs a folder");
  gameDir = argv[++i];
  return true;
}

void FailUsage(const Program& program, std::string_view problem) {
  std::cerr << program.name << ": " << problem << "\n";
  std::exit(UsageError);
}

fs::path UserGameFolder(const Program& program) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "chess";
  const char* home = std::getenv("HOME");
  // A relative path would put the folder wherever the program happens to be started.
  if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / ".local/share/chess";
  std::cerr << program.name << ": cannot find the game folder: neither XDG_DATA_HOME nor HOME is"
            << " set to an absolute path\n";
  std::exit(GameFolderError);
}

void EnterGameFolder(const Program& program, const fs::path& gameDir) {
  std::error_code error;
  fs::create_directories(gameDir, error);
  if (error) FailFolder(program, "make the game folder", gameDir, error);
  CheckWritable(program, gameDir);
  const fs::path installed = InstalledFiles(program);
  RemoveLeftovers(gameDir, installed);
  for (const std::string_view set : BitmapSets) {
    FillBitmapSet(program, installed / set, gameDir / set);
  }
  FillSettings(program, installed / SettingsFile, gameDir / SettingsFile);
  fs::current_path(gameDir, error);
  if (error) FailFolder(program, "enter the game folder", gameDir, error);
}

void EndOnSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, signal);
  // Threads started from now on hold them back too, so that only the waiting thread takes them
  // and ends the program at a moment when any thread may be anywhere, as closing the window does.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int taken = 0;
    sigwait(&signals, &taken);
    Halt(0);
  }).detach();
}

}  // namespace startup
