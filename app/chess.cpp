// The game in a window.
#include "game/gameloop.h"
#include "platform/sdl/window.h"

int main() {
  return RunWindow(RunChess);
}
