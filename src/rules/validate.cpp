#include "rules/validate.h"

#include <cstdlib>

#include "game/pieces.h"

namespace {

// Holds 0 or a piece of the side's enemy.
bool IsOpen(std::int16_t value, Side side) {
  return value == 0 || IsEnemy(value, FirstEnemy(side));
}

constexpr bool OnBoard(int x, int y) {
  return x >= 1 && x <= 8 && y >= 1 && y <= 8;
}

// The number of steps from (x, y) in direction (dx, dy) up to the first occupied square, or up to
// the edge cell (coordinate 0 or 9) when the walk meets no piece.
int StepsToStop(const Board& b, int x, int y, int dx, int dy) {
  int k = 1;
  while (OnBoard(x + k * dx, y + k * dy) && b[x + k * dx][y + k * dy] == 0) ++k;
  return k;
}

// The first piece from (x, y) in direction (dx, dy), or 0 when the walk reaches the edge.
std::int16_t FirstPiece(const Board& b, int x, int y, int dx, int dy) {
  for (x += dx, y += dy; OnBoard(x, y); x += dx, y += dy) {
    if (b[x][y] != 0) return b[x][y];
  }
  return 0;
}

// The rook's rule: along its column or row to an empty square before the first piece, or onto
// that piece when it is an enemy.
bool RookMayMove(const Board& b, int fromX, int fromY, int toX, int toY, Side side) {
  const int dx = toX - fromX;
  const int dy = toY - fromY;
  if ((dx == 0) == (dy == 0)) return false;
  const int sx = (dx > 0) - (dx < 0);
  const int sy = (dy > 0) - (dy < 0);
  const int distance = std::abs(dx + dy);
  const int stop = StepsToStop(b, fromX, fromY, sx, sy);
  return distance < stop || (distance == stop && IsEnemy(b[toX][toY], FirstEnemy(side)));
}

// The bishop's rule, the same along the two diagonals.
bool BishopMayMove(const Board& b, int fromX, int fromY, int toX, int toY, Side side) {
  const int dx = toX - fromX;
  const int dy = toY - fromY;
  if (dx == 0 || dy == 0 || std::abs(dx) != std::abs(dy)) return false;
  const int stop = StepsToStop(b, fromX, fromY, dx > 0 ? 1 : -1, dy > 0 ? 1 : -1);
  return std::abs(dx) <= stop && IsOpen(b[toX][toY], side);
}

bool PawnMayMove(const Board& b, std::int16_t pawn, int fromX, int fromY, int toX, int toY) {
  const bool white = SideOf(pawn) == 0;
  const int forward = white ? 2 * humanSide - 1 : 1 - 2 * humanSide;
  const int startRow = white ? 7 - 5 * humanSide : 2 + 5 * humanSide;
  const std::int16_t target = b[toX][toY];
  const int dx = toX - fromX;
  const int dy = toY - fromY;
  if (dx == 0 && dy == forward && target == 0) return true;
  if (dx == 0 && dy == 2 * forward && target == 0 && fromY == startRow &&
      b[fromX][fromY + forward] == 0) {
    return true;
  }
  const bool takesOtherColour = IsEnemy(target, FirstEnemy(SideOf(pawn)));
  return std::abs(dx) == 1 && dy == forward && takesOtherColour;
}

bool MovementRuleAccepts(const Board& b, int fromX, int fromY, int toX, int toY, Side side) {
  const std::int16_t piece = b[fromX][fromY];
  const int dx = std::abs(toX - fromX);
  const int dy = std::abs(toY - fromY);
  const std::int16_t target = b[toX][toY];
  if (piece < 1 || piece > 32) return false;
  switch (KindOf(piece)) {
    case PieceKind::Pawn:
      return PawnMayMove(b, piece, fromX, fromY, toX, toY);
    case PieceKind::Rook:
      return RookMayMove(b, fromX, fromY, toX, toY, side);
    case PieceKind::Knight:
      return dx * dy == 2 && IsOpen(target, side);
    case PieceKind::Bishop:
      return BishopMayMove(b, fromX, fromY, toX, toY, side);
    case PieceKind::Queen:
      return BishopMayMove(b, fromX, fromY, toX, toY, side) ||
             RookMayMove(b, fromX, fromY, toX, toY, side);
    case PieceKind::King:
      return (dx == 1 || dy == 1) && dx + dy <= 2 && IsOpen(target, side);
  }
  return false;
}

}  // namespace

void ValidateMove(std::int16_t fromX, std::int16_t fromY, std::int16_t toX, std::int16_t toY,
                  Side side, std::int16_t& result, Board& b) {
  // The own king comes first: a move that leaves it attacked is refused as such, whatever the
  // piece's own rules say.
  const std::int16_t target = b[toX][toY];
  b[toX][toY] = b[fromX][fromY];
  b[fromX][fromY] = 0;
  std::int16_t attacked = 0;
  KingAttacked(side, attacked, b);
  b[fromX][fromY] = b[toX][toY];
  b[toX][toY] = target;
  if (attacked == 1) {
    result = OwnKingAttacked;
    return;
  }
  result = MovementRuleAccepts(b, fromX, fromY, toX, toY, side) ? LegalMove : NotAMove;
}

void KingAttacked(Side side, std::int16_t& attacked, const Board& b) {
  attacked = 0;
  const PieceId king = KingOf(side);
  int kx = 0;
  int ky = 0;
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      if (b[x][y] == king) {
        kx = x;
        ky = y;
      }
    }
  }
  // A side whose king is not on the board (taken, or lifted for a move onto its own square) has
  // nothing to be attacked.
  if (kx == 0) return;

  const PieceId firstRook = EnemyPiece(side, FirstRookOffset);
  const PieceId firstKnight = EnemyPiece(side, FirstKnightOffset);
  const PieceId firstBishop = EnemyPiece(side, FirstBishopOffset);
  const PieceId queen = EnemyPiece(side, QueenOffset);
  const auto isLineAttacker = [&](std::int16_t v) {
    return v == firstRook || v == firstRook + 1 || v == queen;
  };
  const auto isDiagonalAttacker = [&](std::int16_t v) {
    return v == firstBishop || v == firstBishop + 1 || v == queen;
  };
  const auto attackedBy = [&](bool found) {
    if (found) attacked = 1;
    return found;
  };

  // Up, down, left, right.
  if (attackedBy(isLineAttacker(FirstPiece(b, kx, ky, 0, -1)) ||
                 isLineAttacker(FirstPiece(b, kx, ky, 0, 1)) ||
                 isLineAttacker(FirstPiece(b, kx, ky, -1, 0)) ||
                 isLineAttacker(FirstPiece(b, kx, ky, 1, 0)))) {
    return;
  }
  if (attackedBy(isDiagonalAttacker(FirstPiece(b, kx, ky, -1, -1)) ||
                 isDiagonalAttacker(FirstPiece(b, kx, ky, 1, 1)) ||
                 isDiagonalAttacker(FirstPiece(b, kx, ky, 1, -1)) ||
                 isDiagonalAttacker(FirstPiece(b, kx, ky, -1, 1)))) {
    return;
  }

  // The knight squares; a coordinate off the board reads the empty edge cell 0 instead.
  constexpr int knightSteps[8][2] = {{2, -1}, {-2, -1}, {-2, 1}, {2, 1},
                                     {1, -2}, {-1, -2}, {-1, 2}, {1, 2}};
  const auto inRange = [](int v) { return v >= 1 && v <= 8 ? v : 0; };
  for (const auto& step : knightSteps) {
    const std::int16_t v = b[inRange(kx + step[0])][inRange(ky + step[1])];
    if (attackedBy(v == firstKnight || v == firstKnight + 1)) return;
  }

  const int pawnRow = side == humanSide ? ky - 1 : ky + 1;
  const auto isPawn = [&](std::int16_t v) { return IsPawnOf(1 - side, v); };
  if (attackedBy(isPawn(b[kx + 1][pawnRow]) || isPawn(b[kx - 1][pawnRow]))) return;

  constexpr int kingSteps[8][2] = {{1, 1},  {1, 0},  {1, -1}, {0, 1},
                                   {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};
  for (const auto& step : kingSteps) {
    if (attackedBy(b[kx + step[0]][ky + step[1]] == EnemyPiece(side, KingOffset))) return;
  }
}
