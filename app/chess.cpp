// The game in a window, in the player's own game folder:
//
//   chess [--game-dir DIR] [--new-game] [--help] [--version]
#include <string>
#include <string_view>

#include "game/gameloop.h"
#include "game/kept_game.h"
#include "platform/platform.h"
#include "platform/sdl/window.h"
#include "startup.h"

namespace {

// Shown by --help between the normal end and the shared statuses. The constexpr program in main
// holds a span over this array, so it must keep static storage.
constexpr startup::ExitStatus Statuses[] = {
    {NoDisplayExitCode, "no display could be opened, it was lost, or the window was destroyed"}};

}  // namespace

int main(int argc, char** argv) {
  constexpr startup::Program program{
      "chess", "[--game-dir DIR] [--new-game] [--help] [--version]",
      "  --new-game      put the interrupted game into the record, unfinished, and start\n"
      "                  anew with the settings dialog\n",
      "$XDG_DATA_HOME/chess, or ~/.local/share/chess when XDG_DATA_HOME is unset, empty or\n  "
      "relative (a relative HOME counts as unset too)",
      Statuses};
  std::optional<std::filesystem::path> gameDir;
  bool newGame = false;
  // TakeSharedOption moves i onto the folder it takes, so in "--game-dir --new-game" the second
  // word is a folder name, not the option.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--new-game") {
      newGame = true;
    } else if (!startup::TakeSharedOption(program, argc, argv, i, gameDir)) {
      startup::FailUsage(program, "unknown option '" + std::string(argv[i]) + "'");
    }
  }
  // UserGameFolder runs only without --game-dir, so a missing HOME does not matter when a folder
  // is given.
  startup::EnterGameFolder(program, gameDir ? *gameDir : startup::UserGameFolder(program));
  // Until here a signal ends the program in the default way, and the next start clears half-copied
  // files.
  startup::EndOnSignals();
  kept::KeepGames(newGame);
  return RunWindow(RunChess);
}
