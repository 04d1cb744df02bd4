// The game in a browser page: it runs in the page's Web Worker, with the web backend, and the
// computer's silent search runs its pieces of work on the page's pool of workers.
#include "game/gameloop.h"
#include "platform/web/pool.h"

int main() {
  search::pieceRunner = web::RunOnPool;
  RunChess();
}
