// The game in a browser page: it runs in the page's Web Worker, with the web backend.
#include "game/gameloop.h"

int main() {
  RunChess();
}
