// The game in a browser page: it runs in the page's Web Worker, with the web backend, and the
// computer's silent search runs its pieces of work on the page's pool of workers.
#include <emscripten.h>

#include "game/gameloop.h"
#include "game/kept_game.h"
#include "platform/web/pool.h"

// Whether the page's "Start again" asks for a new game, with the kept game set aside.
EM_JS(bool, SetsKeptGameAside, (), { return Module.chess.setAside; });

int main() {
  search::pieceRunner = web::RunOnPool;
  kept::KeepGames(SetsKeptGameAside());
  RunChess();
}
