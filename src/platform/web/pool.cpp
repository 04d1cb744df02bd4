// Both halves of the page's pool: the game's worker hands out the split search's pieces of work and
// gathers their results; each worker of the pool, an instance of the same program that does not
// start the game, searches the pieces that it is sent. The messages go between the workers in
// worker.js (Module.chess.pool and the pool's own handler); the pieces travel as the bytes of a
// search::Work, which both ends lay out alike, being the same program.
#include "platform/web/pool.h"

#include <emscripten.h>

#include <cstddef>

#include "game/board.h"

namespace {

// What next() gives the game's worker besides the index of a piece to search itself.
constexpr int PiecesCameIn = -1;
constexpr int AllPiecesDone = -2;

EM_JS(void, HandOutPieces,
      (search::Work * works, int count, int size, int scoreOffset, int movesOffset, int humanSide,
       int randomDepth),
      {
        Module.chess.pool.begin(works, count, size, scoreOffset, movesOffset, humanSide,
                                randomDepth);
      });
EM_ASYNC_JS(int, NextPieceEvent, (), { return await Module.chess.pool.next(); });
EM_JS(void, PieceDoneHere, (int index), { Module.chess.pool.doneHere(index); });
EM_JS(void, OpenPool, (), { Module.chess.pool.open(); });

std::int64_t DoneMoves(std::span<const search::Work> works) {
  std::int64_t moves = 0;
  for (const search::Work& work : works) moves += work.moves;
  return moves;
}

// The piece that a worker of the pool searches, as the game's worker sent it, and its result.
search::Work pooled{};

}  // namespace

void web::RunOnPool(std::span<search::Work> works,
                    const std::function<void(std::int64_t)>& progress) {
  HandOutPieces(works.data(), static_cast<int>(works.size()), sizeof(search::Work),
                offsetof(search::Work, score), offsetof(search::Work, moves), humanSide,
                randomDepth);
  for (int event = NextPieceEvent(); event != AllPiecesDone; event = NextPieceEvent()) {
    if (event != PiecesCameIn) {
      search::RunPieceOfWork(works[event]);
      PieceDoneHere(event);
    }
    progress(DoneMoves(works));
  }
  progress(DoneMoves(works));
}

void web::StartPool() {
  OpenPool();
}

// The pool's side, called from worker.js in a worker of the pool.
extern "C" {

// Where the piece's bytes go before PoolSearch.
EMSCRIPTEN_KEEPALIVE search::Work* PoolPiece() {
  return &pooled;
}

// Searches the piece at PoolPiece with the game's humanSide and randomDepth, and returns its score;
// PoolMoves gives its count.
EMSCRIPTEN_KEEPALIVE int PoolSearch(int gameHumanSide, int gameRandomDepth) {
  humanSide = static_cast<std::int16_t>(gameHumanSide);
  randomDepth = static_cast<std::int16_t>(gameRandomDepth);
  pooled.score = FreshScore;
  pooled.moves = 0;
  search::RunPieceOfWork(pooled);
  return pooled.score;
}

// The moves of the last piece, exact as a double up to 2^53.
EMSCRIPTEN_KEEPALIVE double PoolMoves() {
  return static_cast<double>(pooled.moves);
}

// One piece of the search from the start at the given depth and random depth, for a fresh worker
// whose code the browser has not yet compiled for speed.
EMSCRIPTEN_KEEPALIVE void PoolWarmUp(int depth, int thinned) {
  SetUpBoard(0);
  RebuildPieceTable(board);
  search::Work work{board, pieceTable, 1u, 0, static_cast<std::int16_t>(depth)};
  humanSide = 0;
  randomDepth = static_cast<std::int16_t>(thinned);
  search::RunPieceOfWork(work);
}

}  // extern "C"
