// The split search's pieces of work on the page's pool of workers (pool.cpp, worker.js).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "search/split.h"

namespace web {

// The page's search::PieceRunner: hands the pieces to the pool's workers and waits for their
// results, running a piece on the game's own worker when no worker of the pool can take it, or
// when no piece is done in time (see worker.js).
void RunOnPool(std::span<search::Work> works, const std::function<void(std::int64_t)>& progress);

// Starts the pool's workers now, if they have not started: the game's worker starts them at the
// game's first wait for a key or at its first search, and a program that neither waits for keys
// nor searches at once starts them here.
void StartPool();

}  // namespace web
