// The cost of keeping the game in progress after a move, which the game loop pays between two
// turns: the state put together (the piece images and the screen beside the board in runs), and
// its save in a fresh folder, written beside the old file, synced and renamed over it.
//
//   keep_bench [FOLDER]   (default: a new folder under the system's temporary folder)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/board.h"
#include "game/kept_game.h"
#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path assets = fs::path(CHESS_SOURCE_DIR) / "assets";
  const fs::path folder =
      argc > 1 ? fs::path(argv[1])
               : fs::temp_directory_path() / ("chess-keep-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* set : {"m_fig", "v_fig"}) {
    fs::copy(assets / set, folder / set,
             fs::copy_options::recursive | fs::copy_options::skip_existing);
  }
  fs::current_path(folder);

  headless::Options options;
  options.printEvents = false;
  options.stopMode = headless::StopMode::Throw;
  headless::Configure(options);
  for (const std::int16_t size : {2, 1}) {
    pieceSize = size;
    squareSize = size == 1 ? 25 : 50;
    humanSide = 0;
    playerCount = 1;
    LoadPieceImages(pieceSize);
    SetUpBoard(humanSide);
    DrawBoard(board);
    OutTextXY(450, 250, "k pro konec");
    OutTextXY(450, 150, "projitejch tahu:");
    OutTextXY(450, 160, "1234567");
    OutTextXY(450, 120, "trvalo to (milisec)");
    OutTextXY(450, 130, "345");
    kept::KeepGames(false);
    kept::NewGame();

    constexpr int Saves = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Saves; ++i) kept::Keep(0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::uintmax_t bytes = 0;
    for (const auto& file : fs::directory_iterator(".")) {
      if (file.path().extension() == kept::KeptSuffix) bytes = file.file_size();
    }
    std::printf("%s pieces: %.3f ms per kept move, %ju bytes (%d saves in %s)\n",
                size == 1 ? "small" : "large",
                std::chrono::duration<double, std::milli>(elapsed).count() / Saves, bytes, Saves,
                folder.c_str());
    kept::Ended(record::Outcome::Unfinished);
  }
  if (argc <= 1) fs::remove_all(folder);
}
