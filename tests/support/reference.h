// A second, plain way to the computer's move, for the tests to hold the game's search against: the
// recursive search, the split search's streams of random numbers and the computer's turn, written
// the simple way, with no speed tricks. Each call of the search takes the moves one at a time from
// the six iterators, which put every candidate through the full check test; each ply works on its
// own copy of the Board; every random draw is taken where the rules take it, in their order.
#pragma once

#include <cstdint>
#include <vector>

#include "game/board.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "rules/validate.h"
#include "search/search.h"
#include "search/split.h"
#include "support/next_move.h"

namespace reference {

using Iterator = void (*)(PieceId, std::int16_t&, Side, std::int16_t&, std::int16_t&, std::int16_t&,
                          std::int16_t&, Board&);

// The iterator of the piece at offset 1 to 16 within its side.
inline Iterator IteratorOf(int offset) {
  if (offset <= 8) return NextPawnMove;
  if (offset <= 10) return NextRookMove;
  if (offset <= 12) return NextKnightMove;
  if (offset <= 14) return NextBishopMove;
  if (offset == 15) return NextQueenMove;
  return NextKingMove;
}

// What a move takes, by the PieceId on its target square.
inline int CaptureValue(PieceId id) {
  if (id == 0) return 0;
  const int offset = id > 16 ? id - 16 : id;
  if (offset <= 8) return 5;
  if (offset <= 10) return 14;
  if (offset <= 14) return 13;
  if (offset == 15) return 28;
  return 0;
}

// Whether a quiet move on a thinned ply goes on, for the piece at offset within its side.
inline bool Survives(int offset, int r) {
  if (r == 7) return true;
  if (offset == 15) return r == 4 || r == 5 || r == 6;
  if (offset >= 9 && offset <= 14) return r == 4 || r == 5;
  return false;
}

// The reply's score as the ply just above the thinned ones takes it.
inline int Clamped(int reply) {
  if (reply >= -19 && reply <= -6) return -5;
  if (reply < -30000) return -30000;
  return reply;
}

// Calls each(j, move) for every move of side's pieces on b, in the order of the pieces' offsets
// and of each piece's iterator. The moves are asked for one at a time, each after the one before
// has been handled, as the search does.
template <class Each>
void ForEachMove(Side side, Board& b, Each&& each) {
  for (int i = 1; i <= 16; ++i) {
    const auto j = static_cast<PieceId>(16 * side + i);
    if (pieceTable[j].x == 9) continue;
    std::int16_t moveState = 1;
    while (moveState < LastMoveState) {
      std::int16_t fromX = 0, fromY = 0, toX = 0, toY = 0;
      IteratorOf(i)(j, moveState, side, fromX, fromY, toX, toY, b);
      if (moveState >= NoMoveState) continue;
      each(j, Move{fromX, fromY, toX, toY});
    }
  }
}

// The own value of piece j's move: what it takes, or 10 for a pawn onto its last row.
inline int OwnValue(Side side, PieceId j, const Move& move, PieceId taken) {
  const int offset = j - 16 * side;
  const int lastRow = 7 * ((side + humanSide) % 2) + 1;
  if (offset <= 8 && move.toY == lastRow) return 10;
  return CaptureValue(taken);
}

// Whether the thinning drops a move of piece j on a ply of remaining depth, after its draw r.
inline bool Dropped(Side side, int depth, PieceId j, PieceId taken, int r) {
  return depth <= randomDepth && depth != 1 && taken == 0 && !Survives(j - 16 * side, r);
}

// Makes j's move on b and in pieceTable, calls reply(), and takes the move back.
template <class Reply>
void WithMoveMade(Board& b, PieceId j, const Move& move, Reply&& reply) {
  const PieceId taken = b[move.toX][move.toY];
  const Square takenSquare = pieceTable[taken];
  pieceTable.Place(taken, Square{9, 9});
  pieceTable.Place(j, Square{move.toX, move.toY});
  b[move.toX][move.toY] = j;
  b[move.fromX][move.fromY] = 0;
  reply();
  b[move.fromX][move.fromY] = j;
  b[move.toX][move.toY] = taken;
  pieceTable.Place(taken, takenSquare);
  pieceTable.Place(j, Square{move.fromX, move.fromY});
}

// Raises score to the best value of side's moves on b searched to depth plies, stores the move in
// bestLine[depth] and counts the moves examined in moves; draws from randSeed.
inline void Search(Side side, int depth, std::int16_t& score, Board b, MoveLine& bestLine,
                   std::int64_t& moves) {
  ForEachMove(side, b, [&](PieceId j, const Move& move) {
    const int r = Random(10);
    const PieceId taken = b[move.toX][move.toY];
    if (Dropped(side, depth, j, taken, r)) return;
    std::int16_t reply = 0;
    if (depth > 1) {
      WithMoveMade(b, j, move, [&] {
        reply = FreshScore;
        Search(static_cast<Side>(1 - side), depth - 1, reply, b, bestLine, moves);
      });
    }
    const int child = depth == randomDepth + 1 ? Clamped(reply) : reply;
    const int value = OwnValue(side, j, move, taken) - child;
    if (value > score) {
      score = static_cast<std::int16_t>(value);
      bestLine[depth] = Move{pieceTable[j].x, pieceTable[j].y, move.toX, move.toY};
    }
    if (value == score && Random(5) == 3) bestLine[depth] = move;
    ++moves;
  });
}

struct Result {
  std::int16_t score;
  Move move;
  std::int64_t moves;
};

// A node that the split search expands, with its generator at stream on entry: each yielded move
// takes its thinning draw and, when it goes on, a seed for its reply, which is searched on that
// seed; the tie-break draws of the node follow, in the order of its moves, once all the replies'
// scores are in. levels plies are expanded; below them the replies are searched plainly. Leaves
// randSeed where the node's own draws end.
inline Result SplitNode(Side side, int depth, int levels, Board b, std::uint32_t stream) {
  struct Branch {
    Move move;
    int own;
    int reply;
  };
  std::vector<Branch> branches;
  std::int64_t moves = 0;
  randSeed = stream;
  ForEachMove(side, b, [&](PieceId j, const Move& move) {
    const int r = Random(10);
    const PieceId taken = b[move.toX][move.toY];
    if (Dropped(side, depth, j, taken, r)) return;
    const std::uint32_t seed = search::DrawSeed();
    const std::uint32_t mine = randSeed;
    std::int16_t reply = FreshScore;
    WithMoveMade(b, j, move, [&] {
      const auto other = static_cast<Side>(1 - side);
      if (levels > 1) {
        const Result child = SplitNode(other, depth - 1, levels - 1, b, seed);
        reply = child.score;
        moves += child.moves;
      } else {
        randSeed = seed;
        MoveLine scratch{};
        Search(other, depth - 1, reply, b, scratch, moves);
      }
    });
    randSeed = mine;
    branches.push_back(Branch{move, OwnValue(side, j, move, taken), reply});
    ++moves;
  });
  Result result{FreshScore, Move{0, 0, 0, 0}, moves};
  for (const Branch& branch : branches) {
    const int child = depth == randomDepth + 1 ? Clamped(branch.reply) : branch.reply;
    const int value = branch.own - child;
    if (value > result.score) {
      result.score = static_cast<std::int16_t>(value);
      result.move = branch.move;
    }
    if (value == result.score && Random(5) == 3) result.move = branch.move;
  }
  return result;
}

// The split search of side's move on b to depth plies from this thread's generator, which it
// leaves where the root's draws end: two plies expanded where the depth allows, the root alone at
// depth 2, and at depth 1 the plain search.
inline Result SplitSearch(Side side, int depth, const Board& b) {
  if (depth == 1) {
    Result result{FreshScore, Move{0, 0, 0, 0}, 0};
    MoveLine line{};
    Search(side, 1, result.score, b, line, result.moves);
    result.move = line[1];
    return result;
  }
  return SplitNode(side, depth, depth >= 3 ? 2 : 1, b, randSeed);
}

// Turns side's pawn on its last row at (x, y) of b into the last piece of the list knight,
// knight, bishop, bishop, rook, rook, queen that is no longer on b.
inline void Promote(Side side, int x, int y, Board& b) {
  const PieceId pawn = b[x][y];
  const int lastRow = 7 * ((side + humanSide) % 2) + 1;
  if (pawn < 16 * side + 1 || pawn > 16 * side + 8 || y != lastRow) return;
  for (const int offset : {11, 12, 13, 14, 9, 10, 15}) {
    const auto id = static_cast<PieceId>(16 * side + offset);
    bool onBoard = false;
    for (int cx = 1; cx <= 8; ++cx) {
      for (int cy = 1; cy <= 8; ++cy) onBoard = onBoard || b[cx][cy] == id;
    }
    if (!onBoard) b[x][y] = id;
  }
}

// The computer's turn for side at depth on b, for a computer move (not the probe): the depth
// deepened by the pieces left, the random depth added and held to 1 to 20, the split search when
// nothing is shown, else the plain one, and the stored move played when it is legal, promotion
// included. Gives the score; nodeCount is set to the moves examined.
inline std::int16_t ComputerTurn(Side side, int depth, Board& b) {
  Board work = b;
  RebuildPieceTable(work);
  int pieces = 0;
  for (int id = 1; id <= 32; ++id) pieces += pieceTable[id].x != 9;
  const int added = pieces <= 6 ? 2 : pieces <= 11 ? 1 : 0;
  int total = depth + added + randomDepth;
  if (total < 1) total = 1;
  if (total > 20) total = 20;
  Result result{FreshScore, Move{0, 0, 0, 0}, 0};
  if (treeDisplay >= 3) {
    result = SplitSearch(side, total, work);
  } else {
    MoveLine line{};
    Search(side, total, result.score, work, line, result.moves);
    result.move = line[total];
  }
  nodeCount = static_cast<std::int32_t>(result.moves);
  const Move& m = result.move;
  std::int16_t legal = 0;
  ValidateMove(m.fromX, m.fromY, m.toX, m.toY, side, legal, work);
  if (legal == 1) {
    b[m.toX][m.toY] = b[m.fromX][m.fromY];
    b[m.fromX][m.fromY] = 0;
    Promote(side, m.toX, m.toY, b);
  }
  return result.score;
}

}  // namespace reference
