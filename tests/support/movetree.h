// The size of the move tree from the starting position, which the move-tree count, the search and
// the computer's turn must all reproduce.
#pragma once

#include <array>
#include <cstdint>

// The number of move sequences of each length from the start, in either orientation, without
// castling or en passant (which these rules do not have), by length: the empty one counts once.
inline constexpr std::array<std::int64_t, 7> StartSequences = {1,      20,      400,      8902,
                                                               197281, 4865351, 119048441};

// The moves that a full search of depth plies examines from the start: every move on every ply,
// so the sequences of each length up to depth, added up.
constexpr std::int64_t StartMovesSearched(int depth) {
  std::int64_t moves = 0;
  for (int d = 1; d <= depth; ++d) moves += StartSequences[d];
  return moves;
}
